#include "personactions.h"

#include "amitywidgets_debug.h"

#include <amity/abstractpersonaction.h>
#include <amity/persondata.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

#include <QAction>

namespace Amity
{

namespace
{
QList<AbstractPersonAction *> loadActionPlugins()
{
    QList<AbstractPersonAction *> plugins;
    const QVector<PluginMetaData> records =
        PluginMetaData::findPlugins(QStringLiteral("amity/actions"));
    for (const PluginMetaData &record : records) {
        const auto result = PluginFactory::instantiatePlugin<AbstractPersonAction>(record);
        if (result) {
            qCDebug(AMITY_WIDGETS_LOG) << "found plugin" << record.fileName();
            plugins.append(result.plugin);
        } else {
            qCDebug(AMITY_WIDGETS_LOG)
                << "could not load plugin" << record.fileName() << result.errorString;
        }
    }
    return plugins;
}

// The plug-in objects live for the rest of the process, since the actions
// they made may refer to them. Listing them in a never-destroyed list keeps
// them reachable, so leak checkers do not mistake them for lost memory.
void keepForTheProcess(const QList<AbstractPersonAction *> &plugins)
{
    static QList<AbstractPersonAction *> *const kept = new QList<AbstractPersonAction *>;
    *kept += plugins;
}
} // namespace

QList<QAction *> actionsForPerson(const QString &personUri, QObject *parent)
{
    const PersonData person(personUri);
    QList<QAction *> actions;
    const QList<AbstractPersonAction *> plugins = loadActionPlugins();
    keepForTheProcess(plugins);
    for (const AbstractPersonAction *plugin : plugins) {
        actions += plugin->actionsForPerson(person, parent);
    }
    return actions;
}

} // namespace Amity
