#ifndef AMITY_METACONTACT_P_H
#define AMITY_METACONTACT_P_H

#include "metacontact.h"

#include <QSharedData>

namespace Amity
{

class MetaContactData : public QSharedData
{
public:
    QString personUri;
    // Parallel lists: contacts[i] is the contact of contactUris[i].
    QStringList contactUris;
    AbstractContact::List contacts;
    AbstractContact::Ptr personAddressee;
};

} // namespace Amity

#endif
