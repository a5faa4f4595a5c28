#ifndef AMITY_ABSTRACTCONTACT_H
#define AMITY_ABSTRACTCONTACT_H

#include <amity/amitybackend_export.h>

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace Amity
{

/**
 * One contact of one data source, seen through its properties.
 *
 * A contact is created by its data source and from then on held only through
 * Ptr handles; the last handle deletes it through the virtual destructor.
 * Nobody deletes a contact directly.
 *
 * Threads: a contact is read and changed on the thread of its data source (the
 * thread of the persons model, normally the main thread); work on other threads
 * reads it through the functions propertyReader() hands out, never the contact.
 */
class AMITYBACKEND_EXPORT AbstractContact : public QSharedData
{
public:
    /** Reference-counted handle; copying never detaches. A null Ptr means "no such contact". */
    typedef QExplicitlySharedDataPointer<AbstractContact> Ptr;
    /** A list of contact handles, as data sources and persons hand them out. */
    typedef QList<Ptr> List;

    AbstractContact();
    virtual ~AbstractContact();

    /** The value stored under @p key, or an invalid QVariant when the contact has none. */
    virtual QVariant customProperty(const QString &key) const = 0;

    /** A function that gives the values of several properties at once; see propertyReader(). */
    typedef std::function<QVariantList()> PropertyReader;

    /**
     * A function that gives the values of @p keys, in their order, as
     * customProperty() gives them now: for reading many contacts on several
     * threads while the contacts themselves stay on their own.
     *
     * Only this call touches the contact. The function works on copies: it
     * may be called on any thread, once, also after the contact has changed or
     * gone, and gives the values of the moment of this call. The default reads
     * the values here, on the calling thread; a contact whose values are
     * parsed from a text of its own hands out a copy of that text to parse.
     */
    virtual PropertyReader propertyReader(const QStringList &keys) const;

    /** "name": display name (string). */
    static const QString NameProperty;
    /** "email": preferred e-mail address (string). */
    static const QString EmailProperty;
    /** "phoneNumber": preferred phone number (string). */
    static const QString PhoneNumberProperty;
    /** "all-phoneNumber": every phone number (list of strings). */
    static const QString AllPhoneNumbersProperty;
    /** "presence": presence state name (string). */
    static const QString PresenceProperty;
    /** "all-email": every e-mail address (list of strings). */
    static const QString AllEmailsProperty;
    /** "picture": the photo (QImage, QPixmap or QUrl of a local file). */
    static const QString PictureProperty;
    /** "all-groups": names of the contact's groups (list of strings). */
    static const QString GroupsProperty;
    /** "vcard": free for the data source. */
    static const QString VCardProperty;

private:
    Q_DISABLE_COPY(AbstractContact)
};

/**
 * A contact whose properties can be changed. Whether a contact is editable is
 * decided by its dynamic type alone.
 *
 * Threads: as every contact, on the thread of its data source only.
 */
class AMITYBACKEND_EXPORT AbstractEditableContact : public AbstractContact
{
public:
    AbstractEditableContact();
    ~AbstractEditableContact() override;

    /** Stores @p value under @p key; returns true when the data source accepted it. */
    virtual bool setCustomProperty(const QString &key, const QVariant &value) = 0;

private:
    Q_DISABLE_COPY(AbstractEditableContact)
};

} // namespace Amity

Q_DECLARE_METATYPE(Amity::AbstractContact::Ptr)
Q_DECLARE_METATYPE(Amity::AbstractContact::List)

#endif
