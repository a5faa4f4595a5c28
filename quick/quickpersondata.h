#ifndef AMITY_QUICKPERSONDATA_H
#define AMITY_QUICKPERSONDATA_H

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace Amity
{

class PersonData;

/**
 * The QML type PersonData: one person, by URI, with its properties.
 *
 * Set uri to a person URI or a contact URI. The properties follow every
 * change of the person's contacts, and, unlike the C++ PersonData, also
 * merges and unmerges announced by any process. Set by a contact URI, the
 * object shows whichever person holds that contact now. Set by a person URI,
 * it follows the person's contacts when they join another person, and reads
 * the person again when contacts join or leave it; a dissolved person keeps
 * its URI and has no contacts. dataChanged() is emitted after every
 * change, personUriChanged() when the person URI changed.
 *
 * avatarSource is an "image://amity-avatar/" URL of the person, fresh after
 * every change so that an Image reloads.
 */
class QuickPersonData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString uri READ uri WRITE setUri NOTIFY uriChanged)
    Q_PROPERTY(QString personUri READ personUri NOTIFY personUriChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY dataChanged)
    Q_PROPERTY(QStringList contactUris READ contactUris NOTIFY dataChanged)
    Q_PROPERTY(QString name READ name NOTIFY dataChanged)
    Q_PROPERTY(QString email READ email NOTIFY dataChanged)
    Q_PROPERTY(QStringList allEmails READ allEmails NOTIFY dataChanged)
    Q_PROPERTY(QStringList phoneNumbers READ phoneNumbers NOTIFY dataChanged)
    Q_PROPERTY(QStringList groups READ groups NOTIFY dataChanged)
    Q_PROPERTY(QString presence READ presence NOTIFY dataChanged)
    Q_PROPERTY(QString presenceIconName READ presenceIconName NOTIFY dataChanged)
    Q_PROPERTY(QUrl pictureUrl READ pictureUrl NOTIFY dataChanged)
    Q_PROPERTY(QUrl avatarSource READ avatarSource NOTIFY dataChanged)
    Q_PROPERTY(bool editable READ isEditable NOTIFY dataChanged)
public:
    explicit QuickPersonData(QObject *parent = nullptr);
    ~QuickPersonData() override;

    QString uri() const;
    void setUri(const QString &uri);

    QString personUri() const;
    bool isValid() const;
    QStringList contactUris() const;
    QString name() const;
    QString email() const;
    QStringList allEmails() const;
    QStringList phoneNumbers() const;
    QStringList groups() const;
    QString presence() const;
    QString presenceIconName() const;
    QUrl pictureUrl() const;
    QUrl avatarSource() const;
    bool isEditable() const;

    /** The merged value of @p key, unconverted. */
    Q_INVOKABLE QVariant contactCustomProperty(const QString &key) const;
    /** Stores @p value under @p key when the person is editable; false otherwise. */
    Q_INVOKABLE bool setContactCustomProperty(const QString &key, const QVariant &value);

Q_SIGNALS:
    void uriChanged();
    void personUriChanged();
    void dataChanged();

private:
    bool followsPersonUri() const;
    void load(const QString &id);
    void onContactAddedToPerson(const QString &contactUri, const QString &personUri);
    void onContactRemovedFromPerson(const QString &contactUri);
    void scheduleReload();
    void reload();

    QString m_uri;
    // For a person URI: where the object follows the person to, the URI set
    // or the person that its contacts joined.
    QString m_followed;
    std::unique_ptr<PersonData> m_person;
    QSet<QString> m_contacts;
    QUrl m_avatarSource;
    bool m_reloadPending = false;
};

} // namespace Amity

#endif
