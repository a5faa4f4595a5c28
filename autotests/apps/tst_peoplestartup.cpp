// Amity People while its data source is still reading: the window is there
// before any contact, lists and searches the persons reported so far, says
// that it is loading, and ends up with every contact the source holds, also
// those it filled in without reporting each.

#include "fakecontactsource.h"
#include "mainwindow.h"

#include "personlistproxymodel.h"
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QtTest>

class PeopleStartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void fillsWhileTheSourceReads();
    void listsContactsFilledInQuietly();
    void staysAtTheTopWhileBatchesArrive();
    void keepsItsPlaceWhileBatchesArrive();

private:
    QStringList listedNames() const;
    void openWindow();

    AmityTest::FakeContactSource *m_source = nullptr;
    std::unique_ptr<AmityPeople::MainWindow> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
};

void PeopleStartupTest::initTestCase()
{
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    m_source = new AmityTest::FakeContactSource(QStringLiteral("slow"),
                                                AmityTest::FakeContactSource::Fetch::Pending);
    Amity::PersonPluginManager::addDataSource(QStringLiteral("slow"), m_source);
}

void PeopleStartupTest::cleanup()
{
    m_proxyTester.reset();
    m_modelTester.reset();
    m_window.reset();
}

QStringList PeopleStartupTest::listedNames() const
{
    QStringList names;
    const QAbstractItemModel *model = m_window->personList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data().toString());
    }
    return names;
}

void PeopleStartupTest::openWindow()
{
    m_window = std::make_unique<AmityPeople::MainWindow>();
    m_proxyTester = std::make_unique<QAbstractItemModelTester>(
        m_window->filterModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Nothing is read before the window is shown.
    QVERIFY(!m_window->personsModel());
    QVERIFY(!m_source->liveMonitor());
    QCOMPARE(m_window->statusText(), QStringLiteral("Loading contacts…"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_source->liveMonitor());
    QVERIFY(m_window->personsModel());
    m_modelTester = std::make_unique<QAbstractItemModelTester>(
        m_window->personsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
}

void PeopleStartupTest::fillsWhileTheSourceReads()
{
    openWindow();
    QSignalSpy loaded(m_window.get(), &AmityPeople::MainWindow::loaded);
    m_source->insertContact(QStringLiteral("slow:b"),
                            {{QStringLiteral("name"), QStringLiteral("Bea Brandt")}});
    m_source->insertContact(QStringLiteral("slow:a"),
                            {{QStringLiteral("name"), QStringLiteral("Abe Adler")}});
    // Handed on in batches through the event loop.
    QTRY_COMPARE(listedNames(),
                 (QStringList{QStringLiteral("Abe Adler"), QStringLiteral("Bea Brandt")}));
    QTRY_COMPARE(m_window->statusText(), QStringLiteral("Loading contacts… 2 persons so far"));
    QVERIFY(!m_window->isLoaded());

    // Usable meanwhile: a person can be selected and the list searched.
    QVERIFY(m_window->selectPerson(QStringLiteral("slow:b")));
    m_window->searchField()->setText(QStringLiteral("abe"));
    QCOMPARE(listedNames(), QStringList{QStringLiteral("Abe Adler")});
    QCOMPARE(m_window->statusText(), QStringLiteral("1 of 2 persons"));
    m_source->insertContact(QStringLiteral("slow:c"),
                            {{QStringLiteral("name"), QStringLiteral("Abel Cruz")}});
    QTRY_COMPARE(listedNames(),
                 (QStringList{QStringLiteral("Abe Adler"), QStringLiteral("Abel Cruz")}));
    m_window->searchField()->clear();
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("slow:b"));

    m_source->finishInitialFetch(true);
    QTRY_COMPARE(loaded.count(), 1);
    QVERIFY(m_window->isLoaded());
    QTRY_COMPARE(m_window->statusText(), QStringLiteral("3 persons from 3 contacts"));
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("slow:b"));
}

void PeopleStartupTest::listsContactsFilledInQuietly()
{
    openWindow();
    QSignalSpy loaded(m_window.get(), &AmityPeople::MainWindow::loaded);
    // The source fills its set during the first fetch and reports only the end of it.
    m_source->liveMonitor()->setContactQuietly(
        QStringLiteral("slow:d"),
        Amity::AbstractContact::Ptr(
            new AmityTest::FakeContact({{QStringLiteral("name"), QStringLiteral("Dora Diaz")}})));
    m_source->finishInitialFetch(true);
    QTRY_COMPARE(loaded.count(), 1);
    const int contacts = m_source->liveMonitor()->contacts().size();
    QVERIFY(listedNames().contains(QStringLiteral("Dora Diaz")));
    QCOMPARE(listedNames().size(), contacts);
    QTRY_COMPARE(m_window->statusText(),
                 QStringLiteral("%1 persons from %1 contacts").arg(contacts));
    // The rebuilt model is the one the window offers.
    m_modelTester = std::make_unique<QAbstractItemModelTester>(
        m_window->personsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(m_window->personsModel()->rowCount(), contacts);
}

void PeopleStartupTest::staysAtTheTopWhileBatchesArrive()
{
    openWindow();
    const auto add = [this](const QString &name, int first, int count) {
        for (int i = first; i < first + count; ++i) {
            m_source->insertContact(
                QStringLiteral("slow:%1%2").arg(name).arg(i, 3, 10, QLatin1Char('0')),
                {{QStringLiteral("name"),
                  QStringLiteral("%1 %2").arg(name).arg(i, 3, 10, QLatin1Char('0'))}});
        }
    };
    QListView *list = m_window->personList();
    const QAbstractItemModel *shown = m_window->filterModel();
    const auto topUri = [list] {
        return list->indexAt(QPoint(1, 1)).data(Amity::PersonsModel::PersonUriRole).toString();
    };
    const int before = shown->rowCount();
    add(QStringLiteral("Zora"), 0, 60);
    QTRY_COMPARE(shown->rowCount(), before + 60);
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);

    // A large batch of persons who sort before every shown one, inserted
    // where they belong (the list is never reset): nobody scrolled or chose
    // anyone, so the list shows its first rows.
    QSignalSpy resets(shown, &QAbstractItemModel::modelReset);
    add(QStringLiteral("Aaron"), 0, 400);
    QTRY_COMPARE(shown->rowCount(), before + 460);
    QCOMPARE(resets.count(), 0);
    // The status follows the reset once the window has placed the list.
    QTRY_COMPARE(m_window->statusText(),
                 QStringLiteral("Loading contacts… %1 persons so far").arg(before + 460));
    QTRY_COMPARE(topUri(), QStringLiteral("slow:Aaron000"));
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QCOMPARE(shown->index(0, 0).data(Amity::PersonsModel::PersonUriRole).toString(),
             QStringLiteral("slow:Aaron000"));
}

void PeopleStartupTest::keepsItsPlaceWhileBatchesArrive()
{
    openWindow();
    const auto add = [this](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            m_source->insertContact(
                QStringLiteral("slow:p%1").arg(i, 3, 10, QLatin1Char('0')),
                {{QStringLiteral("name"),
                  QStringLiteral("Person %1").arg(i, 3, 10, QLatin1Char('0'))}});
        }
    };
    const int before = m_window->filterModel()->rowCount();
    add(0, 60);
    QTRY_COMPARE(m_window->filterModel()->rowCount(), before + 60);
    QListView *list = m_window->personList();
    const QModelIndex middle = m_window->indexForPerson(QStringLiteral("slow:p030"));
    QVERIFY(middle.isValid());
    list->scrollTo(middle, QAbstractItemView::PositionAtTop);
    QVERIFY(m_window->selectPerson(QStringLiteral("slow:p040")));
    list->scrollTo(middle, QAbstractItemView::PositionAtTop);
    // The list lays its rows out from the event loop.
    QTRY_COMPARE(list->indexAt(QPoint(1, 1)).data(Amity::PersonsModel::PersonUriRole).toString(),
                 QStringLiteral("slow:p030"));

    // Large batches sorted in after them and before them, inserted where they
    // belong: the list still starts at the same person, the same one is selected.
    QSignalSpy resets(m_window->filterModel(), &QAbstractItemModel::modelReset);
    const auto placeKept = [&] {
        QTRY_COMPARE(
            list->indexAt(QPoint(1, 1)).data(Amity::PersonsModel::PersonUriRole).toString(),
            QStringLiteral("slow:p030"));
        QCOMPARE(list->currentIndex().data(Amity::PersonsModel::PersonUriRole).toString(),
                 QStringLiteral("slow:p040"));
        QCOMPARE(m_window->currentPersonUri(), QStringLiteral("slow:p040"));
    };
    add(100, 400);
    QTRY_COMPARE(m_window->filterModel()->rowCount(), before + 460);
    placeKept();
    for (int i = 0; i < 600; ++i) {
        m_source->insertContact(
            QStringLiteral("slow:a%1").arg(i, 3, 10, QLatin1Char('0')),
            {{QStringLiteral("name"), QStringLiteral("Aaron %1").arg(i, 3, 10, QLatin1Char('0'))}});
    }
    QTRY_COMPARE(m_window->filterModel()->rowCount(), before + 1060);
    placeKept();
    QCOMPARE(resets.count(), 0);

    // A search that hid the chosen person, cleared: the list shows the
    // chosen person again, wherever the search had left it.
    m_window->searchField()->setText(QStringLiteral("aaron 599"));
    QTRY_COMPARE(m_window->filterModel()->rowCount(), 1);
    m_window->searchField()->clear();
    QTRY_VERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
    QCOMPARE(list->currentIndex().data(Amity::PersonsModel::PersonUriRole).toString(),
             QStringLiteral("slow:p040"));
    m_source->finishInitialFetch(true);
    QTRY_VERIFY(m_window->isLoaded());
}

QTEST_MAIN(PeopleStartupTest)
#include "tst_peoplestartup.moc"
