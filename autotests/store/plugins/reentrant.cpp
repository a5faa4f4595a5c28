/*
 * Builds a plug-in whose constructor queries the plug-in registry and leaves what it saw in
 * application properties, where code outside the plug-in can read it.
 */
#include "countedsource.h"

#include <amity/personpluginmanager.h>
#include <amity/pluginfactory.h>

// Uses the registry from its constructor, while the registry is discovering it.
class ReentrantSource : public CountedSource
{
public:
    ReentrantSource(QObject *parent, const QVariantList &args)
        : CountedSource(QStringLiteral("storereentrant"), "reentrant")
    {
        Q_UNUSED(parent)
        Q_UNUSED(args)
        const bool sawManual =
            Amity::PersonPluginManager::dataSource(QStringLiteral("storemanual")) != nullptr;
        const int seen = Amity::PersonPluginManager::dataSourcePlugins().size();
        // Needs a live application object, which bump() in the base class can do without.
        QCoreApplication::instance()->setProperty("reentrant.sawManual", sawManual);
        QCoreApplication::instance()->setProperty("reentrant.seen", seen);
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(ReentrantSource, "reentrant.json")

#include "reentrant.moc"
