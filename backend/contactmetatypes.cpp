/*
 * Registers the contact handle and list types with Qt's meta-type system.
 */
#include "contactmetatypes_p.h"

#include "abstractcontact.h"

namespace Amity
{

void registerContactMetaTypes()
{
    // A static local is initialised once, even with concurrent callers, so later calls skip the
    // registration.
    static const bool registered = [] {
        qRegisterMetaType<AbstractContact::Ptr>("Amity::AbstractContact::Ptr");
        qRegisterMetaType<AbstractContact::List>("Amity::AbstractContact::List");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace Amity
