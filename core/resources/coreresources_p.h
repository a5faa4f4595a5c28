#ifndef AMITY_CORERESOURCES_P_H
#define AMITY_CORERESOURCES_P_H

#include <QString>

namespace Amity
{

/**
 * Registers the library's compiled-in resources. They are registered when the
 * library is loaded already; calling this again is harmless and guards against
 * a static build in which the load-time registration was dropped by the linker.
 */
void registerCoreResources();

/** The resource path of the 300 x 300 placeholder avatar. */
QString placeholderAvatarPath();

} // namespace Amity

#endif
