#ifndef AMITY_METACONTACT_H
#define AMITY_METACONTACT_H

#include <amity/abstractcontact.h>
#include <amity/amitycore_export.h>

#include <QMap>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

namespace Amity
{

class MetaContactData;

/**
 * One person in memory: the person URI, the person's contacts in order, and the
 * person addressee, the contact through which the person's properties are read.
 *
 * With exactly one contact the person addressee is that contact itself; with
 * none or several it is a merged view that answers a key starting with "all-"
 * with the concatenation of every contact's list, and any other key with the
 * first valid answer in contact order.
 *
 * MetaContact is implicitly shared: copies share their data until one of them
 * is changed. Contacts are never copied; every MetaContact that holds a contact
 * sees the changes its data source makes to it in place.
 *
 * Threads: used on the thread of its contacts' data sources, since its properties
 * are read from the contacts themselves.
 */
class AMITYCORE_EXPORT MetaContact
{
public:
    /** An empty person: no URI, no contacts. */
    MetaContact();
    /** The person @p personUri made of @p contacts, in ascending URI order. */
    MetaContact(const QString &personUri, const QMap<QString, AbstractContact::Ptr> &contacts);
    /** A person of the one contact @p contact whose URI is its contact URI @p contactUri. */
    MetaContact(const QString &contactUri, const AbstractContact::Ptr &contact);
    /** Shares the person of @p other; a change to either copy detaches it. */
    MetaContact(const MetaContact &other);
    /** Shares the person of @p other. */
    MetaContact &operator=(const MetaContact &other);
    /** Takes the person of @p other, which may only be assigned to or destroyed afterwards. */
    MetaContact(MetaContact &&other) noexcept;
    /** Takes the person of @p other, which may only be assigned to or destroyed afterwards. */
    MetaContact &operator=(MetaContact &&other) noexcept;
    ~MetaContact();

    /** The person URI. */
    QString id() const;
    /** True when the person has at least one contact. */
    bool isValid() const;

    /** The URIs of the contacts, in contact order. */
    QStringList contactUris() const;
    /** The contacts, in the order of contactUris(). */
    AbstractContact::List contacts() const;
    /** The contact stored under @p contactUri, or null. Detaches a shared value. */
    AbstractContact::Ptr contact(const QString &contactUri);

    /** The merged view of the person; never null for a person of non-null contacts. */
    const AbstractContact::Ptr &personAddressee() const;

    /**
     * Appends @p contact under @p contactUri and returns its position, or -1
     * (with a warning) when the URI is present already.
     */
    int insertContact(const QString &contactUri, const AbstractContact::Ptr &contact);

    /**
     * Returns the position of @p contactUri, or -1 (with a warning) when the
     * person does not hold it. The person keeps the contact object it holds:
     * a change shows through that object, which the data source changes in place.
     */
    int updateContact(const QString &contactUri, const AbstractContact::Ptr &contact);

    /** Removes @p contactUri and returns the position it had, or -1 when absent. */
    int removeContact(const QString &contactUri);

private:
    // The persons model reads a row's contacts through the record, without
    // copying its lists, and builds the persons of its load from records.
    friend class PersonsModelPrivate;
    explicit MetaContact(MetaContactData *data);

    int insertContactInternal(const QString &contactUri, const AbstractContact::Ptr &contact);
    void reload();
    void unpackSoleContact();

    QSharedDataPointer<MetaContactData> d;
};

} // namespace Amity

Q_DECLARE_TYPEINFO(Amity::MetaContact, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(Amity::MetaContact)

#endif
