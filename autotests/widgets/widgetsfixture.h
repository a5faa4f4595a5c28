#ifndef AMITY_WIDGETSFIXTURE_H
#define AMITY_WIDGETSFIXTURE_H

// Shared set-up of the widget tests: one in-memory data source "fake" in the
// registry, and the test plug-ins of these tests.

#include "fakecontactsource.h"

#include <amity/personpluginmanager.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMap>
#include <QVariantMap>

namespace WidgetsTest
{

using Contacts = QMap<QString, QVariantMap>;

inline QImage picture(const QColor &colour, const QSize &size = QSize(60, 60))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Call first, before anything reads the registry: no installed data source is
// loaded, and the test plug-ins are found. Qt's own plug-in folder stays on the
// path for the SQL driver of the store.
inline void useTestPlugins()
{
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_TEST_PLUGINDIR "/widgets"));
}

// Replaces the registry's data sources with a new "fake" source holding @p contacts.
inline AmityTest::FakeContactSource *
installSource(const Contacts &contacts,
              AmityTest::FakeContactSource::Fetch fetch = AmityTest::FakeContactSource::Fetch::CompleteAtOnce)
{
    auto *source = new AmityTest::FakeContactSource(QStringLiteral("fake"), fetch);
    for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
        source->insertContact(it.key(), it.value());
    }
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    return source;
}

} // namespace WidgetsTest

#endif
