// The Amity People window, driven in-process over an in-memory source: the
// list, the search, the details, the context menu, live changes, merging and
// unmerging.

#include "mainwindow.h"
#include "../common/fakecontactsource.h"

#include <amity/mergedialog.h>
#include <amity/personactions.h>
#include <amity/persondetailsview.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>
#include <amity/personssortfilterproxymodel.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QtTest>

class PeopleWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsPersonsSortedByName();
    void searchFiltersTheList_data();
    void searchFiltersTheList();
    void selectionShowsDetails();
    void contextMenuOffersActions();
    void followsContactChanges();
    void mergeAndUnmerge();
    void findDuplicatesOpensTheMergeDialog();
    void mergeThroughTheDuplicatesManager();

private:
    QStringList listedNames() const;
    QString headerName() const;

    AmityTest::FakeContactSource *m_source = nullptr;
    std::unique_ptr<AmityPeople::MainWindow> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;
};

void PeopleWindowTest::initTestCase()
{
    // The tree's action and field plug-ins; data sources only by hand.
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    m_source = new AmityTest::FakeContactSource(QStringLiteral("mem"), AmityTest::FakeContactSource::Fetch::CompleteLater);
    Amity::PersonPluginManager::addDataSource(QStringLiteral("mem"), m_source);
    m_source->insertContact(QStringLiteral("mem:alice"),
                            {{QStringLiteral("name"), QStringLiteral("Alice Archer")},
                             {QStringLiteral("email"), QStringLiteral("alice@example.org")},
                             {QStringLiteral("all-email"), QStringList{QStringLiteral("alice@example.org")}},
                             {QStringLiteral("phoneNumber"), QStringLiteral("+1 555 0100")},
                             {QStringLiteral("all-phoneNumber"), QStringList{QStringLiteral("+1 555 0100")}}});
    m_source->insertContact(QStringLiteral("mem:bob"), {{QStringLiteral("name"), QStringLiteral("bob baker")}});
    m_source->insertContact(QStringLiteral("mem:carol1"),
                            {{QStringLiteral("name"), QStringLiteral("Carol Clark")},
                             {QStringLiteral("all-email"), QStringList{QStringLiteral("carol@home.example")}}});
    m_source->insertContact(QStringLiteral("mem:carol2"),
                            {{QStringLiteral("name"), QStringLiteral("Carol Clark")},
                             {QStringLiteral("all-email"), QStringList{QStringLiteral("carol@work.example")}}});
}

void PeopleWindowTest::init()
{
    m_window = std::make_unique<AmityPeople::MainWindow>();
    m_proxyTester = std::make_unique<QAbstractItemModelTester>(m_window->filterModel(),
                                                               QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->isLoaded());
    QVERIFY(m_window->personsModel()->isInitialized());
    m_modelTester = std::make_unique<QAbstractItemModelTester>(m_window->personsModel(),
                                                               QAbstractItemModelTester::FailureReportingMode::Fatal);
}

void PeopleWindowTest::cleanup()
{
    m_proxyTester.reset();
    m_modelTester.reset();
    m_window.reset();
}

QStringList PeopleWindowTest::listedNames() const
{
    QStringList names;
    const QAbstractItemModel *model = m_window->personList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data().toString());
    }
    return names;
}

QString PeopleWindowTest::headerName() const
{
    const QLabel *label = m_window->detailsView()->findChild<QLabel *>(QStringLiteral("nameLabel"));
    return label ? label->text() : QString();
}

void PeopleWindowTest::listsPersonsSortedByName()
{
    // Sorted without regard to case: "bob" between "Alice" and "Carol".
    QCOMPARE(listedNames(), (QStringList{QStringLiteral("Alice Archer"), QStringLiteral("bob baker"),
                                         QStringLiteral("Carol Clark"), QStringLiteral("Carol Clark")}));
    QVERIFY(m_window->currentPersonUri().isEmpty());
}

void PeopleWindowTest::searchFiltersTheList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("part of a name, other case") << QStringLiteral("CLARK")
                                                << QStringList{QStringLiteral("Carol Clark"), QStringLiteral("Carol Clark")};
    QTest::newRow("no match") << QStringLiteral("zz") << QStringList{};
    QTest::newRow("cleared") << QString()
                             << QStringList{QStringLiteral("Alice Archer"), QStringLiteral("bob baker"),
                                            QStringLiteral("Carol Clark"), QStringLiteral("Carol Clark")};
}

void PeopleWindowTest::searchFiltersTheList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    m_window->searchField()->setText(text);
    QCOMPARE(listedNames(), names);
}

void PeopleWindowTest::selectionShowsDetails()
{
    QSignalSpy changed(m_window.get(), &AmityPeople::MainWindow::currentPersonChanged);
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:alice")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:alice"));
    QCOMPARE(headerName(), QStringLiteral("Alice Archer"));
    // The phone field plug-in contributes its row.
    QTRY_VERIFY(m_window->detailsView()->findChild<QLabel *>(QStringLiteral("phoneNumberLabel")));

    // Clicking another row shows that person.
    const QModelIndex bob = m_window->filterModel()->index(1, 0);
    QListView *list = m_window->personList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(bob).center());
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:bob"));
    QCOMPARE(headerName(), QStringLiteral("bob baker"));

    QVERIFY(!m_window->selectPerson(QStringLiteral("mem:nobody")));
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:bob"));
}

void PeopleWindowTest::contextMenuOffersActions()
{
    const QModelIndex alice = m_window->filterModel()->index(0, 0);
    std::unique_ptr<QMenu> menu(m_window->createContextMenu(alice, nullptr));
    QStringList urls;
    QList<int> types;
    bool canUnmerge = false;
    for (QAction *action : menu->actions()) {
        if (action->property("actionType").isValid()) {
            types.append(action->property("actionType").toInt());
            urls.append(action->data().toUrl().toString());
        }
        canUnmerge = canUnmerge || action->objectName() == QLatin1String("unmerge");
    }
    QCOMPARE(types, (QList<int>{Amity::SendEmailAction, Amity::AudioCallAction}));
    QCOMPARE(urls, (QStringList{QStringLiteral("mailto:alice@example.org"), QStringLiteral("tel:+15550100")}));
    QVERIFY(!canUnmerge);
}

void PeopleWindowTest::followsContactChanges()
{
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:bob")));
    m_source->setContactProperty(QStringLiteral("mem:bob"), QStringLiteral("name"), QStringLiteral("Bobby Baker"));
    QTRY_COMPARE(headerName(), QStringLiteral("Bobby Baker"));
    QVERIFY(listedNames().contains(QStringLiteral("Bobby Baker")));

    const QString dave = QStringLiteral("mem:dave");
    m_source->insertContact(dave, {{QStringLiteral("name"), QStringLiteral("Dave Dunn")}});
    QTRY_VERIFY(listedNames().contains(QStringLiteral("Dave Dunn")));
    m_source->removeContact(dave);
    QTRY_VERIFY(!listedNames().contains(QStringLiteral("Dave Dunn")));
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:bob"));

    m_source->setContactProperty(QStringLiteral("mem:bob"), QStringLiteral("name"), QStringLiteral("bob baker"));
    QTRY_COMPARE(headerName(), QStringLiteral("bob baker"));
}

void PeopleWindowTest::mergeAndUnmerge()
{
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:carol2")));
    QAction *unmerge = m_window->findChild<QAction *>(QStringLiteral("unmerge"));
    QVERIFY(unmerge);
    QVERIFY(!unmerge->isEnabled());

    // Merged elsewhere (here: by a direct store call); the window learns of it
    // from the bus broadcast and follows the selected contact into the new person.
    const QString personUri = Amity::mergeContacts({QStringLiteral("mem:carol1"), QStringLiteral("mem:carol2")});
    QVERIFY(!personUri.isEmpty());
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 1);
    QTRY_COMPARE(m_window->currentPersonUri(), personUri);
    QVERIFY(unmerge->isEnabled());
    // The details list the contacts the person is made of.
    const QLabel *origins = m_window->findChild<QLabel *>(QStringLiteral("contactOrigins"));
    QVERIFY(origins);
    QCOMPARE(origins->text().split(QLatin1Char('\n')).size(), 2);

    const QModelIndex merged = m_window->filterModel()->mapFromSource(m_window->personsModel()->indexForPersonUri(personUri));
    std::unique_ptr<QMenu> menu(m_window->createContextMenu(merged, nullptr));
    QStringList urls;
    QAction *menuUnmerge = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->property("actionType").isValid()) {
            urls.append(action->data().toUrl().toString());
        }
        if (action->objectName() == QLatin1String("unmerge")) {
            menuUnmerge = action;
        }
    }
    QCOMPARE(urls, (QStringList{QStringLiteral("mailto:carol@home.example"), QStringLiteral("mailto:carol@work.example")}));
    QVERIFY(menuUnmerge);

    unmerge->trigger();
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 2);
    QVERIFY(!m_window->personsModel()->indexForPersonUri(personUri).isValid());
    // The selection went with the person's contacts.
    QTRY_VERIFY(m_window->currentPersonUri().startsWith(QLatin1String("mem:carol")));
    QVERIFY(!unmerge->isEnabled());
    // Unmerged means different people; the tests that follow start without that decision.
    const QStringList carols{QStringLiteral("mem:carol1"), QStringLiteral("mem:carol2")};
    QVERIFY(PersonManager::instance()->isKeptApart(carols.at(0), carols.at(1)));
    QVERIFY(PersonManager::instance()->clearKeptApart(carols));
}

void PeopleWindowTest::findDuplicatesOpensTheMergeDialog()
{
    QAction *find = m_window->findChild<QAction *>(QStringLiteral("findDuplicates"));
    QVERIFY(find);
    find->trigger();
    Amity::MergeDialog *dialog = m_window->findChild<Amity::MergeDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The duplicate suggestion (the two Carols) is listed once the search finished.
    QListView *suggestions = dialog->findChild<QListView *>();
    QVERIFY(suggestions);
    QAbstractItemModelTester suggestionsTester(suggestions->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE(suggestions->model()->rowCount(), 1);
    QCOMPARE(suggestions->model()->index(0, 0).data().toString(), QStringLiteral("Carol Clark"));
    dialog->reject();
    QTRY_VERIFY(!m_window->findChild<Amity::MergeDialog *>());
}

void PeopleWindowTest::mergeThroughTheDuplicatesManager()
{
    m_window->findChild<QAction *>(QStringLiteral("findDuplicates"))->trigger();
    Amity::MergeDialog *dialog = m_window->findChild<Amity::MergeDialog *>();
    QVERIFY(dialog);
    QListView *suggestions = dialog->findChild<QListView *>();
    QVERIFY(suggestions);
    QAbstractItemModelTester suggestionsTester(suggestions->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE(suggestions->model()->rowCount(), 1);

    QVERIFY(suggestions->model()->setData(suggestions->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    buttons->button(QDialogButtonBox::Ok)->click();

    // The list follows the merge as the store announces it.
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 1);
    const QModelIndex carol = m_window->filterModel()->index(listedNames().indexOf(QStringLiteral("Carol Clark")), 0);
    const QString personUri = carol.data(Amity::PersonsModel::PersonUriRole).toString();
    QVERIFY(personUri.startsWith(QLatin1String("amity://")));
    QCOMPARE(m_window->personList()->model()->rowCount(carol), 2);

    QVERIFY(Amity::unmergeContact(personUri));
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 2);
}

QTEST_MAIN(PeopleWindowTest)
#include "tst_peoplewindow.moc"
