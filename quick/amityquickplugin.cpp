/*
 * Connects the module to QML in two steps. Type registration comes first and holds for the whole
 * process; engine setup follows for each engine that loads the module, because image providers
 * belong to a single engine. The types registered here then work without further help from the
 * plugin.
 */
#include "amityquickplugin.h"

#include "avatarimageprovider.h"
#include "quickduplicatesfinder.h"
#include "quickpersonactions.h"
#include "quickpersondata.h"
#include "quickpersonsfiltermodel.h"
#include "quickpersonstore.h"

#include <amity/personsmodel.h>

#include <QQmlEngine>

namespace
{
const QString avatarProviderName = QStringLiteral("amity-avatar");
}

AmityQuickPlugin::AmityQuickPlugin(QObject *parent)
    : QQmlExtensionPlugin(parent)
{
}

void AmityQuickPlugin::registerTypes(const char *uri)
{
    Q_ASSERT(QLatin1String(uri) == QLatin1String("org.amity.people"));
    qmlRegisterType<Amity::PersonsModel>(uri, 1, 0, "PersonsModel");
    qmlRegisterType<Amity::QuickPersonsFilterModel>(uri, 1, 0, "PersonsSortFilterProxyModel");
    qmlRegisterType<Amity::QuickPersonData>(uri, 1, 0, "PersonData");
    qmlRegisterType<Amity::QuickDuplicatesFinder>(uri, 1, 0, "DuplicatesFinder");
    qmlRegisterType<Amity::QuickPersonActions>(uri, 1, 0, "PersonActions");
    // The lambda runs when an engine first needs the singleton, and that engine then owns the
    // returned object.
    qmlRegisterSingletonType<Amity::QuickPersonStore>(
        uri, 1, 0, "PersonStore",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new Amity::QuickPersonStore; });
}

void AmityQuickPlugin::initializeEngine(QQmlEngine *engine, const char *uri)
{
    Q_UNUSED(uri)
    // An engine that registered a provider of that name itself keeps its own.
    if (!engine->imageProvider(avatarProviderName)) {
        // The engine takes ownership of the provider and deletes it.
        engine->addImageProvider(avatarProviderName, new Amity::AvatarImageProvider);
    }
}
