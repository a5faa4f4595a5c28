#ifndef AMITY_METACONTACT_P_H
#define AMITY_METACONTACT_P_H

#include "metacontact.h"

#include <QSharedData>

namespace Amity
{

// A person of exactly one contact, nearly every person of an address book,
// keeps that contact's URI in soleContactUri and the contact itself as the
// person addressee, and leaves both lists empty: so such a person is one heap
// block, not three (the record and two one-element lists), which a persons
// model of 100,000 contacts pays for every row. A person of none or several
// contacts keeps them in the two lists and a merged view as person addressee.
class MetaContactData : public QSharedData
{
public:
    // Positions and counts are ints: a contact's position is the row of its
    // index below its person's in the persons model.
    int contactCount() const
    {
        return sole ? 1 : int(contacts.size());
    }
    const QString &contactUriAt(int position) const
    {
        return sole ? soleContactUri : contactUris.at(position);
    }
    const AbstractContact::Ptr &contactAt(int position) const
    {
        return sole ? personAddressee : contacts.at(position);
    }
    // The position of @p contactUri, or -1.
    int positionOf(const QString &contactUri) const
    {
        if (sole) {
            return soleContactUri == contactUri ? 0 : -1;
        }
        return int(contactUris.indexOf(contactUri));
    }

    QString personUri;
    // Parallel lists: contacts[i] is the contact of contactUris[i]. Empty while sole.
    QStringList contactUris;
    AbstractContact::List contacts;
    AbstractContact::Ptr personAddressee;
    QString soleContactUri;
    bool sole = false;
};

} // namespace Amity

#endif
