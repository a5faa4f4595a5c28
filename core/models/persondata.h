#ifndef AMITY_PERSONDATA_H
#define AMITY_PERSONDATA_H

#include <amity/amitycore_export.h>

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace Amity
{

class PersonDataPrivate;

/**
 * A live object for one person, without any item model.
 *
 * Built from a person URI ("amity://" and a number) or from a contact URI, it
 * looks up the person's contacts in the store, follows one contact monitor per
 * contact and emits dataChanged() whenever one of them changes, arrives or
 * goes away. Every property is read through the person's merged contact view
 * on each call, so a person of several contacts answers with merged values.
 *
 * The composition of the person is read once, at construction: a later merge
 * or unmerge is not followed; create a new object for the new person.
 *
 * Threads: used on the thread it lives on, that of the persons model and the data
 * sources.
 */
class AMITYCORE_EXPORT PersonData : public QObject
{
    Q_OBJECT
    /** The person's name, see name(). */
    Q_PROPERTY(QString name READ name NOTIFY dataChanged)
    /** The person's picture or the placeholder avatar, see photo(). */
    Q_PROPERTY(QPixmap photo READ photo NOTIFY dataChanged)
    /** The themed icon name of the person's presence, see presenceIconName(). */
    Q_PROPERTY(QString presenceIconName READ presenceIconName NOTIFY dataChanged)
    /** Whether the person can be changed, see isEditable(). */
    Q_PROPERTY(bool isEditable READ isEditable CONSTANT)
public:
    /**
     * Looks up the person @p id, a person URI or a contact URI. A contact that
     * belongs to no stored person is a person of its own, whose URI is the
     * contact URI once its data source has loaded it.
     */
    explicit PersonData(const QString &id, QObject *parent = nullptr);
    ~PersonData() override;

    /** The person URI; empty for an invalid object. */
    QString personUri() const;
    /** The URIs of the contacts the person holds now. */
    QStringList contactUris() const;
    /** True when the person URI is not empty. */
    bool isValid() const;

    /** The merged "name" property. */
    QString name() const;
    /** The merged "email" property, the preferred e-mail address. */
    QString email() const;
    /** Every e-mail address of every contact, each once, in order of first occurrence. */
    QStringList allEmails() const;
    /** Every group of every contact, each once, in order of first occurrence. */
    QStringList groups() const;
    /** The merged "presence" property. */
    QString presence() const;
    /** The themed icon of the "telepathy-presence" state. */
    QString presenceIconName() const;
    /** The merged "picture" property as a URL; empty when the picture is no URL. */
    QUrl pictureUrl() const;
    /**
     * The person's picture, or the placeholder avatar when there is no usable
     * one. A picture given as a URL is read only from a regular local file of
     * at most 20 MiB (never from a FIFO or a device), decoded down to at most
     * 8 megapixels (larger ones only where the format decodes scaled, or up to
     * 32 megapixels), and kept until the file changes.
     */
    QPixmap photo() const;
    /** True for a person of exactly one contact whose data source lets it be changed. */
    bool isEditable() const;

    /** The merged value of @p key, unconverted. */
    Q_SCRIPTABLE Q_INVOKABLE QVariant contactCustomProperty(const QString &key) const;
    /**
     * Asks the data source to store @p value under @p key. False, and nothing
     * changed, when the person is not editable. The change shows, and
     * dataChanged() is emitted, once the data source reports it.
     */
    Q_SCRIPTABLE Q_INVOKABLE bool setContactCustomProperty(const QString &key,
                                                           const QVariant &value);

Q_SIGNALS:
    /** A contact of the person changed, arrived or went away. */
    void dataChanged();

private Q_SLOTS:
    void onContactChanged();

private:
    Q_DISABLE_COPY(PersonData)
    Q_DECLARE_PRIVATE(PersonData)
    const std::unique_ptr<PersonDataPrivate> d_ptr;
};

} // namespace Amity

#endif
