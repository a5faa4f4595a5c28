#include "coreresources_p.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the rcc function in the enclosing scope, which has to
// be the global one.
static void initAmityCoreResources()
{
    Q_INIT_RESOURCE(amitycore);
}

namespace Amity
{

void registerCoreResources()
{
    initAmityCoreResources();
}

QString placeholderAvatarPath()
{
    return QStringLiteral(":/amity/pixmaps/dummy_avatar.png");
}

} // namespace Amity
