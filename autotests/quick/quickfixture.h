#ifndef AMITY_QUICKFIXTURE_H
#define AMITY_QUICKFIXTURE_H

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace AmityTest
{
class FakeContactSource;
}

// What the QML tests reach as "fixture": the in-memory contacts, a second
// process that changes the store, and item-model checks.
//
// Contacts of the source "fake" (no person is stored at the start):
//   fake://alice  Alice Archer, two e-mail addresses, a phone number, a 400 x 200 red picture
//   fake://bob    Bob Baker, one e-mail address, no picture
//   fake://bob2   Bob Baker, another e-mail address
//   fake://carol  Carol Clark, editable, a phone number
class QuickFixture : public QObject
{
    Q_OBJECT
public:
    explicit QuickFixture(QObject *parent = nullptr);

    // Fills the registry; call once, before any model or person exists.
    static void installContacts();

    // Merges or unmerges through the store helper program, on this process's bus.
    Q_INVOKABLE bool mergeElsewhere(const QStringList &uris);
    Q_INVOKABLE bool unmergeElsewhere(const QString &uri);

    Q_INVOKABLE void setContactProperty(const QString &uri, const QString &key,
                                        const QVariant &value);
    // Gives the contact @p uri a blue picture of @p side x @p side pixels.
    Q_INVOKABLE void setBlueSquarePicture(const QString &uri, int side);
    Q_INVOKABLE void addContact(const QString &uri, const QString &name);
    Q_INVOKABLE void removeContact(const QString &uri);

    // "image://amity-avatar/" and the Base64 form of @p text's UTF-8 bytes.
    Q_INVOKABLE QString avatarUri(const QString &text) const;
    // The same for raw bytes given as hexadecimal digits (for malformed UTF-8).
    Q_INVOKABLE QString avatarUriOfHexBytes(const QString &hex) const;

    // Checks @p model with QAbstractItemModelTester for the rest of the test.
    Q_INVOKABLE void checkModel(QAbstractItemModel *model);

private:
    static bool runStoreHelper(const QStringList &command);
};

#endif
