#include "metacontact.h"
#include "metacontact_p.h"
#include "metacontactproxy_p.h"

#include "amitycore_debug.h"

namespace Amity
{

MetaContact::MetaContact()
    : d(new MetaContactData)
{
    reload();
}

MetaContact::MetaContact(const QString &personUri,
                         const QMap<QString, AbstractContact::Ptr> &contacts)
    : d(new MetaContactData)
{
    d->personUri = personUri;
    // Sized exactly: a persons model holds one of these per person, and a
    // list grown by appending reserves room that a person rarely needs.
    d->contactUris.reserve(contacts.size());
    d->contacts.reserve(contacts.size());
    for (auto it = contacts.constBegin(); it != contacts.constEnd(); ++it) {
        insertContactInternal(it.key(), it.value());
    }
    reload();
}

MetaContact::MetaContact(const QString &contactUri, const AbstractContact::Ptr &contact)
    : d(new MetaContactData)
{
    d->personUri = contactUri;
    d->contactUris.reserve(1);
    d->contacts.reserve(1);
    insertContactInternal(contactUri, contact);
    reload();
}

MetaContact::MetaContact(const MetaContact &other) = default;

MetaContact &MetaContact::operator=(const MetaContact &other) = default;

MetaContact::~MetaContact() = default;

QString MetaContact::id() const
{
    return d->personUri;
}

bool MetaContact::isValid() const
{
    return !d->contacts.isEmpty();
}

QStringList MetaContact::contactUris() const
{
    return d->contactUris;
}

AbstractContact::List MetaContact::contacts() const
{
    return d->contacts;
}

AbstractContact::Ptr MetaContact::contact(const QString &contactUri)
{
    const int position = d->contactUris.indexOf(contactUri);
    if (position < 0) {
        return AbstractContact::Ptr();
    }
    return d->contacts.at(position);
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
    reload();
    return position;
}

int MetaContact::updateContact(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    Q_UNUSED(contact)
    const int position = d->contactUris.indexOf(contactUri);
    if (position < 0) {
        qCWarning(AMITY_LOG) << "contact not part of the metacontact";
    }
    return position;
}

int MetaContact::removeContact(const QString &contactUri)
{
    // Look the URI up before detaching: a miss must leave a shared value shared.
    const int position = d.constData()->contactUris.indexOf(contactUri);
    if (position < 0) {
        return -1;
    }
    d->contactUris.removeAt(position);
    d->contacts.removeAt(position);
    reload();
    return position;
}

int MetaContact::insertContactInternal(const QString &contactUri,
                                       const AbstractContact::Ptr &contact)
{
    if (d.constData()->contactUris.contains(contactUri)) {
        return -1;
    }
    const int position = d->contacts.size();
    d->contacts.append(contact);
    d->contactUris.append(contactUri);
    return position;
}

void MetaContact::reload()
{
    if (d->contacts.size() == 1) {
        d->personAddressee = d->contacts.first();
    } else {
        d->personAddressee = AbstractContact::Ptr(new MetaContactProxy(d->contacts));
    }
}

} // namespace Amity
