#ifndef AMITY_CONTACTMETATYPES_P_H
#define AMITY_CONTACTMETATYPES_P_H

namespace Amity
{

// Registers the contact handle types under their names, so that signals that
// carry them work with queued and name-based connections. Cheap after the first call.
void registerContactMetaTypes();

} // namespace Amity

#endif
