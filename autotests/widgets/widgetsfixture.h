#ifndef AMITY_WIDGETSFIXTURE_H
#define AMITY_WIDGETSFIXTURE_H

// Shared set-up of the widget tests: one in-memory data source "fake" in the
// registry, and the test plug-ins of these tests.

#include "fakecontactsource.h"

#include <amity/mergedialog.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QStandardItemModel>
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
inline AmityTest::FakeContactSource *installSource(
    const Contacts &contacts,
    AmityTest::FakeContactSource::Fetch fetch = AmityTest::FakeContactSource::Fetch::CompleteAtOnce)
{
    auto *source = new AmityTest::FakeContactSource(QStringLiteral("fake"), fetch);
    for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
        source->insertContact(it.key(), it.value());
    }
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    return source;
}

// A merge dialog over a persons model of the registry's sources, both watched by
// model testers, as are the dialog's suggestions.
class MergeDialogFixture
{
public:
    MergeDialogFixture()
        : personsTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
        , view(dialog.findChild<QListView *>())
        , suggestions(qobject_cast<QStandardItemModel *>(view->model()))
        , suggestionsTester(suggestions, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
    }

    QPushButton *button(QDialogButtonBox::StandardButton which) const
    {
        return dialog.findChild<QDialogButtonBox *>()->button(which);
    }

    Amity::PersonsModel model;
    QAbstractItemModelTester personsTester;
    Amity::MergeDialog dialog;
    QListView *const view;
    QStandardItemModel *const suggestions;
    QAbstractItemModelTester suggestionsTester;
};

} // namespace WidgetsTest

#endif
