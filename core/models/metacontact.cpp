/*
 * Holds a person's contacts in one of two layouts and keeps the contact through which its
 * properties are read in step with them. A single contact is stored directly, with both lists
 * empty; none or several sit in two parallel lists behind a MetaContactProxy. A change unpacks a
 * sole contact if it has to, edits the lists and ends with reload(), which packs a lone contact
 * again or builds a new proxy.
 */
#include "metacontact.h"
#include "metacontact_p.h"
#include "metacontactproxy_p.h"

#include "amitycore_debug.h"

namespace Amity
{

MetaContact::MetaContact()
    : d(new MetaContactData)
{
    // With no contacts this installs a proxy over an empty list, so personAddressee() is not null
    // for the empty person.
    reload();
}

MetaContact::MetaContact(const QString &personUri,
                         const QMap<QString, AbstractContact::Ptr> &contacts)
    : d(new MetaContactData)
{
    d->personUri = personUri;
    // The record is filled in its packed form here, so this branch needs no reload().
    if (contacts.size() == 1) {
        d->soleContactUri = contacts.firstKey();
        d->personAddressee = contacts.first();
        d->sole = true;
        return;
    }
    // Sized exactly: a persons model holds one of these per person, and a
    // list grown by appending reserves room that a person rarely needs.
    d->contactUris.reserve(contacts.size());
    d->contacts.reserve(contacts.size());
    for (auto it = contacts.constBegin(); it != contacts.constEnd(); ++it) {
        // Map keys are unique, so no insertion can fail and the result is ignored. Their ascending
        // order becomes the contact order.
        insertContactInternal(it.key(), it.value());
    }
    reload();
}

MetaContact::MetaContact(const QString &contactUri, const AbstractContact::Ptr &contact)
    : d(new MetaContactData)
{
    d->personUri = contactUri;
    d->soleContactUri = contactUri;
    d->personAddressee = contact;
    d->sole = true;
}

MetaContact::MetaContact(MetaContactData *data)
    : d(data)
{
}

// The copy, move and destroy members are defined here because they need the complete
// MetaContactData, which the public header only declares.
MetaContact::MetaContact(const MetaContact &other) = default;

MetaContact &MetaContact::operator=(const MetaContact &other) = default;

MetaContact::MetaContact(MetaContact &&other) noexcept = default;

MetaContact &MetaContact::operator=(MetaContact &&other) noexcept = default;

MetaContact::~MetaContact() = default;

QString MetaContact::id() const
{
    return d->personUri;
}

bool MetaContact::isValid() const
{
    return d->contactCount() > 0;
}

QStringList MetaContact::contactUris() const
{
    return d->sole ? QStringList{d->soleContactUri} : d->contactUris;
}

AbstractContact::List MetaContact::contacts() const
{
    return d->sole ? AbstractContact::List{d->personAddressee} : d->contacts;
}

AbstractContact::Ptr MetaContact::contact(const QString &contactUri)
{
    const int position = d->positionOf(contactUri);
    if (position < 0) {
        return AbstractContact::Ptr();
    }
    return d->contactAt(position);
}

const AbstractContact::Ptr &MetaContact::personAddressee() const
{
    return d->personAddressee;
}

int MetaContact::insertContact(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    const int position = insertContactInternal(contactUri, contact);
    if (position < 0) {
        qCWarning(AMITY_LOG) << "Inserting an already-present contact" << contactUri;
        return -1;
    }
    // The insertion leaves personAddressee as it was, so reload() has to follow. Adding B to a
    // person of A alone unpacks A to position 0, appends B, returns 1 and puts a proxy over both.
    reload();
    return position;
}

int MetaContact::updateContact(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    Q_UNUSED(contact)
    const int position = d->positionOf(contactUri);
    if (position < 0) {
        qCWarning(AMITY_LOG) << "contact not part of the metacontact";
    }
    return position;
}

int MetaContact::removeContact(const QString &contactUri)
{
    // Look the URI up before detaching: a miss must leave a shared value shared.
    const int position = d.constData()->positionOf(contactUri);
    if (position < 0) {
        return -1;
    }
    if (d.constData()->sole) {
        // Straight to the empty person, without lists of one on the way.
        d->soleContactUri.clear();
        d->sole = false;
        // Both lists are empty and sole is false now, so reload() replaces the removed contact,
        // still held as personAddressee, with an empty proxy.
        reload();
        return position;
    }
    d->contactUris.removeAt(position);
    d->contacts.removeAt(position);
    // Removing A from a person of A and B returns 0 and leaves one entry, which reload() packs.
    reload();
    return position;
}

int MetaContact::insertContactInternal(const QString &contactUri,
                                       const AbstractContact::Ptr &contact)
{
    // Checked before unpacking, so a duplicate URI leaves the layout as it is.
    if (d.constData()->positionOf(contactUri) >= 0) {
        return -1;
    }
    unpackSoleContact();
    const auto position = int(d->contacts.size()); // a row, as every position
    d->contacts.append(contact);
    d->contactUris.append(contactUri);
    return position;
}

// Moves the sole contact into the lists before they change; reload() packs a
// person that ends with one contact again.
void MetaContact::unpackSoleContact()
{
    if (!d.constData()->sole) {
        return;
    }
    MetaContactData *data = d.data();
    data->contactUris.append(data->soleContactUri);
    // While sole, the record holds the contact only as personAddressee, so it must reach the list
    // before reload() overwrites that.
    data->contacts.append(data->personAddressee);
    data->soleContactUri.clear();
    data->sole = false;
}

void MetaContact::reload()
{
    // The lists of a packed person are empty; going on would replace its contact with an empty
    // proxy.
    if (d.constData()->sole) {
        return;
    }
    if (d->contacts.size() == 1) {
        d->soleContactUri = d->contactUris.first();
        d->personAddressee = d->contacts.first();
        d->contactUris.clear();
        d->contacts.clear();
        d->sole = true;
    } else {
        d->personAddressee = AbstractContact::Ptr(new MetaContactProxy(d->contacts));
    }
}

} // namespace Amity
