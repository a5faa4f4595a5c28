// The Amity People window, driven in-process over an in-memory source: the
// list, the search, the details, the context menu, live changes, merging and
// unmerging, editing and creating contacts, the saved window layout.

#include "contacteditor.h"
#include "contactsimport.h"
#include "fakecontactsource.h"
#include "mainwindow.h"
#include "persondetailspane.h"

#include "personlistproxymodel.h"
#include <amity/historydialog.h>
#include <amity/mergedialog.h>
#include <amity/personactions.h>
#include <amity/persondetailsview.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace
{

// Keeps every contact it is asked to create, under a URI of its own making.
class CreatingSource : public AmityTest::FakeContactSource
{
public:
    using AmityTest::FakeContactSource::FakeContactSource;

    // Stores the request before a URI is added, so a test can compare the whole map with what the
    // editor or the import asked for. What is inserted is a copy that carries the URI as well, and
    // the result is whatever the base class answers.
    bool addContact(const QVariantMap &properties) override
    {
        // Appending comes first because the URI below is numbered by the size of the list: the
        // first request gives "mem:new1", the second "mem:new2".
        requests.append(properties);
        QVariantMap withUri = properties;
        withUri.insert(QStringLiteral("uri"), QStringLiteral("mem:new%1").arg(requests.size()));
        return AmityTest::FakeContactSource::addContact(withUri);
    }

    // In order of arrival. Tests clear it before they count, which also starts the numbering of
    // new URIs at "mem:new1" again, the names removeExtraContacts() looks for.
    QList<QVariantMap> requests;
};

// Takes the links the desktop would open.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public Q_SLOTS:
    // Has to be an invokable slot taking one QUrl: QDesktopServices::setUrlHandler() is given the
    // name "open" as a string and finds the method through the meta-object. Nothing is opened; the
    // URL is only kept.
    void open(const QUrl &url)
    {
        urls.append(url);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase() once, then init()
// and cleanup() around every test function and every data row. The window is new each time, but
// the source and the person store live on through the whole run. So a test that renames, merges or
// deletes has to put the four basic contacts back, or the exact lists compared in later tests no
// longer match.
class PeopleWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsPersonsSortedByName();
    void sortFollowsChanges();
    void searchFiltersTheList_data();
    void searchFiltersTheList();
    void selectionShowsDetails();
    void contextMenuOffersActions();
    void followsContactChanges();
    void mergeAndUnmerge();
    void findDuplicatesOpensTheMergeDialog();
    void mergeThroughTheDuplicatesManager();
    void searchKeepsTheSelection_data();
    void searchKeepsTheSelection();
    void statusCountsPersons();
    void namelessContactsAreNeverBlank_data();
    void namelessContactsAreNeverBlank();
    void detailsShowEveryFieldOnce();
    void screenshotShowsTheSelectedName();
    void longValuesWrapAndScroll();
    void longAddressIsNotCut();
    void windowLayoutIsRestored();
    void startsScrolledToTheTop();
    void editsTheSelectedContact();
    void editorNamesContactsByNameAndBook();
    void deleteAsksFirst();
    void emailAddressesAreLinks();
    void deletedCardsLeaveTheirPerson();
    void badEditLosesNothing();
    void createsContactInABook_data();
    void createsContactInABook();
    void importsAnExport();
    void importAsksBeforeALargeChange();
    void undoTakesBackTheLastChange();

private:
    // Used by init() and also by tests that close the window and open another; unlike init() it
    // leaves the saved settings as they are.
    void openWindow();
    QStringList listedNames() const;
    QString headerName() const;
    QLabel *rowValue(const QString &key) const;
    void removeExtraContacts();

    // Set once in initTestCase() and handed to the plug-in manager there. The tests keep using
    // this pointer to change contacts behind the window's back.
    CreatingSource *m_source = nullptr;
    // Declared before the testers, so that members destroyed in reverse order let go of the
    // testers first, the same order cleanup() follows.
    std::unique_ptr<AmityPeople::MainWindow> m_window;
    // Watches the model of all persons with their contacts; m_proxyTester watches the filtered and
    // sorted model on top of it.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;
};

// Sets up what all tests share: the plug-in path, one hand-made source and its four contacts.
// Turning off autoloading has to happen before the first window opens, because contacts from any
// other source would show up in the lists and counts that the tests compare exactly.
void PeopleWindowTest::initTestCase()
{
    // The tree's action and field plug-ins; data sources only by hand.
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    // With this fetch mode the contacts are not expected to be there as soon as the window is
    // built, which is why openWindow() waits for isLoaded() instead of checking it once.
    m_source = new CreatingSource(QStringLiteral("mem"),
                                  AmityTest::FakeContactSource::Fetch::CompleteLater);
    // The same "mem" starts the contact URIs below, and it is the book name the window shows, as
    // in "Carol Clark, in mem".
    Amity::PersonPluginManager::addDataSource(QStringLiteral("mem"), m_source);
    // Alice has each address both as a single value and in the "all-" list. The context menu test
    // relies on this: it expects one e-mail and one call action, not two of each.
    m_source->insertContact(
        QStringLiteral("mem:alice"),
        {{QStringLiteral("name"), QStringLiteral("Alice Archer")},
         {QStringLiteral("email"), QStringLiteral("alice@example.org")},
         {QStringLiteral("all-email"), QStringList{QStringLiteral("alice@example.org")}},
         {QStringLiteral("phoneNumber"), QStringLiteral("+1 555 0100")},
         {QStringLiteral("all-phoneNumber"), QStringList{QStringLiteral("+1 555 0100")}}});
    // The small letter matters. Compared by character code, "b" comes after "C" and bob would be
    // last; only a sort that ignores case puts him second. He also has no address and is not
    // marked editable, which badEditLosesNothing() uses as its read-only contact.
    m_source->insertContact(QStringLiteral("mem:bob"),
                            {{QStringLiteral("name"), QStringLiteral("bob baker")}});
    // The two Carols share a name but no address. They start as two persons, and they are the one
    // pair the duplicate search is expected to suggest.
    m_source->insertContact(
        QStringLiteral("mem:carol1"),
        {{QStringLiteral("name"), QStringLiteral("Carol Clark")},
         {QStringLiteral("all-email"), QStringList{QStringLiteral("carol@home.example")}}});
    m_source->insertContact(
        QStringLiteral("mem:carol2"),
        {{QStringLiteral("name"), QStringLiteral("Carol Clark")},
         {QStringLiteral("all-email"), QStringList{QStringLiteral("carol@work.example")}}});
}

void PeopleWindowTest::init()
{
    // Every test starts from the default window layout, not the one the
    // last test's window saved.
    QSettings(QStringLiteral("amity"), QStringLiteral("people")).clear();
    openWindow();
}

// Builds the window, shows it and waits until the persons are loaded. A test that calls this a
// second time calls cleanup() first: assigning over a live window would destroy its models while
// the old testers still watch them.
void PeopleWindowTest::openWindow()
{
    m_window = std::make_unique<AmityPeople::MainWindow>();
    // Attached before the persons have arrived, so the rows inserted while loading are checked
    // too. In Fatal mode a broken model signal or index aborts the run at the spot instead of
    // failing some later comparison.
    m_proxyTester = std::make_unique<QAbstractItemModelTester>(
        m_window->filterModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The loading goes on in the event loop, which QTRY_VERIFY keeps running while it polls.
    QTRY_VERIFY(m_window->isLoaded());
    QVERIFY(m_window->personsModel()->isInitialized());
    // This tester joins only after loading, so it checks the live changes a test makes and not the
    // first filling of the model.
    m_modelTester = std::make_unique<QAbstractItemModelTester>(
        m_window->personsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// Takes out the extra contacts while the window and its testers still follow the models, then
// drops the testers before the window that owns what they watch. Tests that reopen the window call
// it directly; Qt Test then calls it once more at the end, for the second window.
void PeopleWindowTest::cleanup()
{
    removeExtraContacts();
    m_proxyTester.reset();
    m_modelTester.reset();
    m_window.reset();
}

// Reads the names through the model the view is set to, so they come in the order and with the
// filter the user sees. It takes a snapshot and runs no events: after a change in the source,
// callers poll it with QTRY_COMPARE or QTRY_VERIFY, while after typing in the search they can
// compare at once.
QStringList PeopleWindowTest::listedNames() const
{
    QStringList names;
    const QAbstractItemModel *model = m_window->personList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data().toString());
    }
    return names;
}

// Gives an empty string when the pane has no name label, so it can be polled while the pane is
// still changing.
QString PeopleWindowTest::headerName() const
{
    const QLabel *label = m_window->detailsPane()->findChild<QLabel *>(QStringLiteral("nameLabel"));
    return label ? label->text() : QString();
}

// The key is the property name as the pane uses it, such as "all-email" for the label
// "value-all-email". The result is null while there is no such row, so callers check or wait
// before they use it.
QLabel *PeopleWindowTest::rowValue(const QString &key) const
{
    return m_window->detailsPane()->findChild<QLabel *>(QStringLiteral("value-") + key);
}

// The contacts a test added beyond the four of initTestCase.
void PeopleWindowTest::removeExtraContacts()
{
    // These are the URIs that tests insert under without removing them; "mem:new1" to "mem:new3"
    // are made by CreatingSource. Contacts under URIs not named here are left alone, which
    // startsScrolledToTheTop() depends on when it calls cleanup() halfway.
    static const QStringList extras{
        QStringLiteral("mem:org"),   QStringLiteral("mem:mail"), QStringLiteral("mem:phone"),
        QStringLiteral("mem:empty"), QStringLiteral("mem:full"), QStringLiteral("mem:edit"),
        QStringLiteral("mem:new1"),  QStringLiteral("mem:new2"), QStringLiteral("mem:new3")};
    for (const QString &uri : extras) {
        // Most tests add few of these or none, so a URI the source does not hold is passed over.
        if (m_source->contactObject(uri)) {
            m_source->removeContact(uri);
        }
    }
}

void PeopleWindowTest::listsPersonsSortedByName()
{
    // Sorted without regard to case: "bob" between "Alice" and "Carol".
    QCOMPARE(listedNames(),
             (QStringList{QStringLiteral("Alice Archer"), QStringLiteral("bob baker"),
                          QStringLiteral("Carol Clark"), QStringLiteral("Carol Clark")}));
    // Loading the list selects nobody by itself.
    QVERIFY(m_window->currentPersonUri().isEmpty());
}

// Renames, adds and removes contacts through the source and checks where each one lands. The waits
// look for one name at one position, and the order of the whole list is checked once that name is
// there.
void PeopleWindowTest::sortFollowsChanges()
{
    // Compares each name with the one before it. Only a strictly greater neighbour counts as out
    // of order, so the two equal "Carol Clark" rows pass, and so does a list of one or no name.
    const auto isSorted = [this] {
        const QStringList names = listedNames();
        for (int i = 1; i < names.size(); ++i) {
            if (QString::compare(names.at(i - 1), names.at(i), Qt::CaseInsensitive) > 0) {
                return false;
            }
        }
        return true;
    };
    // A renamed person moves to its new place; arrivals and departures keep the order.
    m_source->setContactProperty(QStringLiteral("mem:carol1"), QStringLiteral("name"),
                                 QStringLiteral("aaron ames"));
    QTRY_COMPARE(listedNames().first(), QStringLiteral("aaron ames"));
    QVERIFY(isSorted());
    m_source->insertContact(QStringLiteral("mem:org"),
                            {{QStringLiteral("name"), QStringLiteral("Betty Bell")}});
    // Second after two others: "aaron ames", "Alice Archer", "Betty Bell", "bob baker". Until the
    // person arrives indexOf() gives -1, so the wait covers both the arrival and the place.
    QTRY_COMPARE(listedNames().indexOf(QStringLiteral("Betty Bell")), 2);
    QVERIFY(isSorted());
    // The removal and the rename follow each other with no wait between them, so the model has to
    // cope with both before the list is looked at again.
    m_source->removeContact(QStringLiteral("mem:org"));
    m_source->setContactProperty(QStringLiteral("mem:carol1"), QStringLiteral("name"),
                                 QStringLiteral("Zoe Zimmer"));
    QTRY_COMPARE(listedNames().last(), QStringLiteral("Zoe Zimmer"));
    QVERIFY(isSorted());
    // Carol is one of the four shared contacts and cleanup() does not rename anyone, so the test
    // gives her name back and waits until the list is the starting one.
    m_source->setContactProperty(QStringLiteral("mem:carol1"), QStringLiteral("name"),
                                 QStringLiteral("Carol Clark"));
    QTRY_COMPARE(listedNames(),
                 (QStringList{QStringLiteral("Alice Archer"), QStringLiteral("bob baker"),
                              QStringLiteral("Carol Clark"), QStringLiteral("Carol Clark")}));
}

// Each row gives the text put into the search field and the complete list expected afterwards, in
// order. "CLARK" has to find both Carols although neither is written in capitals.
void PeopleWindowTest::searchFiltersTheList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("part of a name, other case")
        << QStringLiteral("CLARK")
        << QStringList{QStringLiteral("Carol Clark"), QStringLiteral("Carol Clark")};
    QTest::newRow("no match") << QStringLiteral("zz") << QStringList{};
    QTest::newRow("cleared") << QString()
                             << QStringList{
                                    QStringLiteral("Alice Archer"), QStringLiteral("bob baker"),
                                    QStringLiteral("Carol Clark"), QStringLiteral("Carol Clark")};
}

void PeopleWindowTest::searchFiltersTheList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    m_window->searchField()->setText(text);
    // Compared without waiting: the filter has to be applied by the time setText() returns.
    QCOMPARE(listedNames(), names);
}

void PeopleWindowTest::selectionShowsDetails()
{
    // Created before the selection, so a count of 1 means that selecting a person announces the
    // change exactly once.
    QSignalSpy changed(m_window.get(), &AmityPeople::MainWindow::currentPersonChanged);
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:alice")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:alice"));
    QCOMPARE(headerName(), QStringLiteral("Alice Archer"));
    // The phone field plug-in contributes its row.
    QTRY_VERIFY(m_window->detailsPane()->findChild<QLabel *>(QStringLiteral("phoneNumberLabel")));

    // Clicking another row shows that person.
    const QModelIndex bob = m_window->filterModel()->index(1, 0);
    QListView *list = m_window->personList();
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // list widget. Row 1 is bob in the starting order.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(bob).center());
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:bob"));
    QCOMPARE(headerName(), QStringLiteral("bob baker"));

    // An unknown URI is answered with false and leaves the current person as it was, rather than
    // clearing the selection.
    QVERIFY(!m_window->selectPerson(QStringLiteral("mem:nobody")));
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:bob"));
}

// Builds the menu for Alice without showing it and reads the actions from it. Entries that carry
// an "actionType" property are the ones that reach a person; the others are passed over, except
// that the test looks for "unmerge" by object name.
void PeopleWindowTest::contextMenuOffersActions()
{
    const QModelIndex alice = m_window->filterModel()->index(0, 0);
    // Made with no parent, so the unique_ptr is its owner.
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
    // The number stored as "+1 555 0100" becomes "tel:+15550100": the blanks are gone and the plus
    // stays. The order of the entries is part of the check.
    QCOMPARE(
        urls,
        (QStringList{QStringLiteral("mailto:alice@example.org"), QStringLiteral("tel:+15550100")}));
    // Alice is made of a single contact, so there is nothing to take apart and the entry is not
    // offered.
    QVERIFY(!canUnmerge);
}

// Changes the selected person and then the list around it. The header has to follow a rename
// without a new selection, and a person who arrives and leaves must not move the selection off
// bob.
void PeopleWindowTest::followsContactChanges()
{
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:bob")));
    m_source->setContactProperty(QStringLiteral("mem:bob"), QStringLiteral("name"),
                                 QStringLiteral("Bobby Baker"));
    QTRY_COMPARE(headerName(), QStringLiteral("Bobby Baker"));
    QVERIFY(listedNames().contains(QStringLiteral("Bobby Baker")));

    const QString dave = QStringLiteral("mem:dave");
    m_source->insertContact(dave, {{QStringLiteral("name"), QStringLiteral("Dave Dunn")}});
    QTRY_VERIFY(listedNames().contains(QStringLiteral("Dave Dunn")));
    m_source->removeContact(dave);
    QTRY_VERIFY(!listedNames().contains(QStringLiteral("Dave Dunn")));
    // Dave came and went in a row below bob; the current person is still the same URI.
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:bob"));

    // bob is shared by the later tests, which expect the spelling from initTestCase().
    m_source->setContactProperty(QStringLiteral("mem:bob"), QStringLiteral("name"),
                                 QStringLiteral("bob baker"));
    QTRY_COMPARE(headerName(), QStringLiteral("bob baker"));
}

// Follows one pair through a merge made outside the window and an unmerge made with the window's
// own action. The selection is checked at each stage: from the contact to the merged person, and
// from that person back to one of its contacts.
void PeopleWindowTest::mergeAndUnmerge()
{
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:carol2")));
    QAction *unmerge = m_window->findChild<QAction *>(QStringLiteral("unmerge"));
    QVERIFY(unmerge);
    // Enabled only makes sense for a person of several contacts; the selected Carol is still alone
    // here and the action has to be off.
    QVERIFY(!unmerge->isEnabled());

    // Merged elsewhere (here: by a direct store call); the window learns of it
    // from the bus broadcast and follows the selected contact into the new person.
    const QString personUri =
        Amity::mergeContacts({QStringLiteral("mem:carol1"), QStringLiteral("mem:carol2")});
    QVERIFY(!personUri.isEmpty());
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 1);
    // The current URI changes from "mem:carol2" to the one mergeContacts() returned, although
    // nobody selected anything.
    QTRY_COMPARE(m_window->currentPersonUri(), personUri);
    QVERIFY(unmerge->isEnabled());
    // The details list the contacts the person is made of.
    const QLabel *origins = m_window->findChild<QLabel *>(QStringLiteral("contactOrigins"));
    QVERIFY(origins);
    // One line for each contact. The two lines are equal because both contacts have the same name
    // and come from the same source.
    QCOMPARE(origins->text().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("Carol Clark, in mem"),
                          QStringLiteral("Carol Clark, in mem")}));

    const QModelIndex merged = m_window->indexForPerson(personUri);
    QVERIFY(merged.isValid());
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
    // The merged person offers the addresses of both contacts, each as an action of its own.
    QCOMPARE(urls,
             (QStringList{QStringLiteral("mailto:carol@home.example"),
                          QStringLiteral("mailto:carol@work.example")}));
    QVERIFY(menuUnmerge);

    unmerge->trigger();
    // The message is there as soon as trigger() returns, while the list gets its second Carol back
    // only with the events that follow, hence the wait below.
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Unmerged Carol Clark into 2 persons."));
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 2);
    QVERIFY(!m_window->personsModel()->indexForPersonUri(personUri).isValid());
    // The selection went with the person's contacts.
    QTRY_VERIFY(m_window->currentPersonUri().startsWith(QLatin1String("mem:carol")));
    QVERIFY(!unmerge->isEnabled());
    // Unmerged means different people; the tests that follow start without that decision.
    const QStringList carols{QStringLiteral("mem:carol1"), QStringLiteral("mem:carol2")};
    // Unmerging has left a note that the two are different people. The note is cleared because the
    // two duplicates tests that follow wait for this very pair to be suggested.
    QVERIFY(PersonManager::instance()->isKeptApart(carols.at(0), carols.at(1)));
    QVERIFY(PersonManager::instance()->clearKeptApart(carols));
}

// Opens the dialog from the menu action, waits for its single suggestion and closes it without
// merging. The Carols therefore stay two persons for the next test.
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
    QAbstractItemModelTester suggestionsTester(
        suggestions->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The search runs after the dialog has opened, so the model starts out without the row and has
    // to be polled.
    QTRY_COMPARE(suggestions->model()->rowCount(), 1);
    QCOMPARE(suggestions->model()->index(0, 0).data().toString(), QStringLiteral("Carol Clark"));
    dialog->reject();
    // Closing has to delete the dialog and not just hide it; findChild() would still find a hidden
    // one.
    QTRY_VERIFY(!m_window->findChild<Amity::MergeDialog *>());
}

// Does the merge the way a user would: tick the suggestion, press the button, read the message.
// Afterwards it compares the two models, since the list shows a flat row of persons while the
// model below it keeps the contacts as children of the person.
void PeopleWindowTest::mergeThroughTheDuplicatesManager()
{
    m_window->findChild<QAction *>(QStringLiteral("findDuplicates"))->trigger();
    Amity::MergeDialog *dialog = m_window->findChild<Amity::MergeDialog *>();
    QVERIFY(dialog);
    QListView *suggestions = dialog->findChild<QListView *>();
    QVERIFY(suggestions);
    QAbstractItemModelTester suggestionsTester(
        suggestions->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE(suggestions->model()->rowCount(), 1);

    // Ticks the box through the model, as the view does; a false result would mean that the row
    // cannot be checked.
    QVERIFY(suggestions->model()->setData(suggestions->model()->index(0, 0), Qt::Checked,
                                          Qt::CheckStateRole));
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Merge"));
    buttons->button(QDialogButtonBox::Ok)->click();
    // Says what it did once the merge is done.
    QTRY_COMPARE(m_window->statusBar()->currentMessage(),
                 QStringLiteral("Merged 1 group of duplicates."));

    // The list follows the merge as the store announces it.
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 1);
    const QModelIndex carol =
        m_window->filterModel()->index(listedNames().indexOf(QStringLiteral("Carol Clark")), 0);
    const QString personUri = carol.data(Amity::PersonsModel::PersonUriRole).toString();
    QVERIFY(personUri.startsWith(QLatin1String("amity://")));
    // The list shows persons only; the person holds both contacts.
    QCOMPARE(m_window->personList()->model()->rowCount(carol), 0);
    // Asked of the model below the filter, where the row count under a person is the number of
    // contacts: two for the merged Carol, while the filtered list gives 0 for the same person.
    QCOMPARE(
        m_window->personsModel()->rowCount(m_window->personsModel()->indexForPersonUri(personUri)),
        2);

    // Brings the two Carols back by a direct store call and waits for the list, so that the next
    // test starts from four persons.
    QVERIFY(Amity::unmergeContact(personUri));
    QTRY_COMPARE(listedNames().count(QStringLiteral("Carol Clark")), 2);
}

// The texts differ in whether Alice herself still matches. Letters from her name in another case
// and the start of her address keep her in the list; "carol" and "zz" filter her out, one leaving
// others listed and the other nobody.
void PeopleWindowTest::searchKeepsTheSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("still matches") << QStringLiteral("ALI") << false;
    QTest::newRow("matches an e-mail address") << QStringLiteral("alice@") << false;
    QTest::newRow("others match") << QStringLiteral("carol") << true;
    QTest::newRow("nobody matches") << QStringLiteral("zz") << true;
}

// Filtering may hide the current person but must not replace her. The list then has no current
// index, the window still names Alice, and a notice takes the place of her details until the
// search lets her through again.
void PeopleWindowTest::searchKeepsTheSelection()
{
    QFETCH(QString, text);
    QFETCH(bool, hidden);
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:alice")));
    // Created after the selection, so the counts of 0 below cover all the typing and the clearing:
    // none of it may announce a new person.
    QSignalSpy changed(m_window.get(), &AmityPeople::MainWindow::currentPersonChanged);
    const auto *stack = m_window->findChild<QStackedWidget *>(QStringLiteral("detailsStack"));
    QVERIFY(stack);
    const auto *notice = m_window->findChild<QLabel *>(QStringLiteral("hiddenPersonNotice"));
    QVERIFY(notice);

    // Typed one letter at a time, as a user does: every step re-filters.
    QLineEdit *search = m_window->searchField();
    search->setFocus();
    // With "carol", the first letter still matches Alice and the second no longer does, so she
    // drops out halfway through the word. Setting the whole text at once would miss such steps.
    QTest::keyClicks(search, text);
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:alice"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(headerName(), QStringLiteral("Alice Archer"));
    // The index of the view, not of the window: this is what becomes invalid when her row is
    // filtered out.
    const QModelIndex current = m_window->personList()->currentIndex();
    if (hidden) {
        // Nobody else is shown in Alice's place: the pane says she is filtered out.
        QVERIFY(!current.isValid());
        QCOMPARE(stack->currentWidget(), notice);
        QCOMPARE(notice->text(), QStringLiteral("Alice Archer does not match the search."));
    } else {
        QCOMPARE(current.data(Amity::PersonsModel::PersonUriRole).toString(),
                 QStringLiteral("mem:alice"));
        QVERIFY(stack->currentWidget() != notice);
    }

    // Cleared with the field's own button: she is selected and shown again.
    QAction *clear = search->findChild<QAction *>(QStringLiteral("clearSearch"));
    // The button in the field is there only while there is text to clear; it has to be gone again
    // once it was used.
    QVERIFY(clear && clear->isVisible());
    clear->trigger();
    QVERIFY(search->text().isEmpty());
    QVERIFY(!clear->isVisible());
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:alice"));
    // The view's own current index has to be back on her row, not only the URI the window
    // remembers.
    QCOMPARE(
        m_window->personList()->currentIndex().data(Amity::PersonsModel::PersonUriRole).toString(),
        QStringLiteral("mem:alice"));
    QVERIFY(stack->currentWidget() != notice);
    QCOMPARE(changed.count(), 0);

    // A click on a listed person while Alice is hidden shows that person.
    QTest::keyClicks(search, QStringLiteral("bob"));
    QListView *list = m_window->personList();
    // With "bob" typed he is the only match, so row 0 of the filtered list is his.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(m_window->filterModel()->index(0, 0)).center());
    QCOMPARE(m_window->currentPersonUri(), QStringLiteral("mem:bob"));
    QVERIFY(stack->currentWidget() != notice);
    search->clear();
}

// Without a search the status gives persons and contacts; with one it gives the matches out of all
// persons. "carol" finds 2 of 4, "zz" finds 0 of 4.
void PeopleWindowTest::statusCountsPersons()
{
    QTRY_COMPARE(m_window->statusText(), QStringLiteral("4 persons from 4 contacts"));
    m_window->searchField()->setText(QStringLiteral("carol"));
    QCOMPARE(m_window->statusText(), QStringLiteral("2 of 4 persons"));
    m_window->searchField()->setText(QStringLiteral("zz"));
    QCOMPARE(m_window->statusText(), QStringLiteral("0 of 4 persons"));
    // A person that arrives while searching counts at once.
    m_source->insertContact(QStringLiteral("mem:org"),
                            {{QStringLiteral("name"), QStringLiteral("Zz Top")}});
    // The new name "Zz Top" matches the "zz" still in the field, so both numbers go up: from "0 of
    // 4" to "1 of 5".
    QTRY_COMPARE(m_window->statusText(), QStringLiteral("1 of 5 persons"));
    m_window->searchField()->clear();
    QCOMPARE(m_window->statusText(), QStringLiteral("5 persons from 5 contacts"));
}

void PeopleWindowTest::namelessContactsAreNeverBlank_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("shown");
    const QString org = QStringLiteral("organization");
    const QString email = QStringLiteral("email");
    const QString phone = QStringLiteral("phoneNumber");
    QTest::newRow("organization first")
        << QVariantMap{{org, QStringLiteral("Initech")},
                       {email, QStringLiteral("info@initech.example")}}
        << QStringLiteral("Initech");
    QTest::newRow("then e-mail") << QVariantMap{{email, QStringLiteral("info@initech.example")},
                                                {phone, QStringLiteral("+1 555 0199")}}
                                 << QStringLiteral("info@initech.example");
    QTest::newRow("then phone") << QVariantMap{{phone, QStringLiteral("+1 555 0199")}}
                                << QStringLiteral("+1 555 0199");
    // A name of blanks counts as no name, so the phone number is shown and not an empty-looking
    // row.
    QTest::newRow("blank name") << QVariantMap{{QStringLiteral("name"), QStringLiteral("  ")},
                                               {phone, QStringLiteral("+1 555 0199")}}
                                << QStringLiteral("+1 555 0199");
    QTest::newRow("nothing at all") << QVariantMap{} << QStringLiteral("(no name)");
}

void PeopleWindowTest::namelessContactsAreNeverBlank()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, shown);
    m_source->insertContact(QStringLiteral("mem:empty"), properties);
    // Four shared contacts and this one. The row has to appear even when the contact has no
    // property at all.
    QTRY_COMPARE(listedNames().size(), 5);
    QVERIFY2(listedNames().contains(shown), qPrintable(listedNames().join(QLatin1String(", "))));
    QVERIFY(!listedNames().contains(QString()));
    // Sorted and found under the text it is shown with.
    QStringList sorted = listedNames();
    // Works out the expected order from the shown texts alone, without regard to case. If the
    // model sorted the person under its missing name instead, the position of the text would
    // differ.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(listedNames().indexOf(shown), sorted.indexOf(shown));
    // The first six characters, for example "Initec" for "Initech" or "(no na" for "(no name)".
    // Others may match too, since "+1 555" also begins Alice's number, so the test asks only that
    // this person is among those listed.
    m_window->searchField()->setText(shown.left(6));
    QVERIFY(listedNames().contains(shown));
    // The details pane heads it the same way.
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:empty")));
    QCOMPARE(headerName(), shown);
}

// Fills one contact with every kind of field the pane is expected to show, then checks three
// things in turn: which rows there are and in what order, that the name is drawn once, and that
// the labels line up without overlapping.
void PeopleWindowTest::detailsShowEveryFieldOnce()
{
    m_source->insertContact(
        QStringLiteral("mem:full"),
        {{QStringLiteral("name"), QStringLiteral("Dana Doe")},
         {QStringLiteral("all-email"), QStringList{QStringLiteral("dana@example.org")}},
         {QStringLiteral("all-phoneNumber"), QStringList{QStringLiteral("+1 555 0123")}},
         {QStringLiteral("all-groups"),
          QStringList{QStringLiteral("Family"), QStringLiteral("Climbing")}},
         {QStringLiteral("nickname"), QStringLiteral("Dee")},
         {QStringLiteral("organization"), QStringLiteral("Initech")},
         {QStringLiteral("title"), QStringLiteral("Engineer")},
         {QStringLiteral("birthday"), QDate(1990, 4, 23)},
         {QStringLiteral("all-address"), QStringList{QStringLiteral("1 Main Street, Springfield")}},
         {QStringLiteral("all-url"), QStringList{QStringLiteral("https://dana.example")}},
         {QStringLiteral("note"), QStringLiteral("Met at the crag.")}});
    QTRY_VERIFY(m_window->selectPerson(QStringLiteral("mem:full")));
    AmityPeople::PersonDetailsPane *pane = m_window->detailsPane();
    // The comparison covers the order and the number of rows, so a field shown twice fails it.
    // "Contact:" is not a property that was set; it is the row that says where the contact comes
    // from.
    QCOMPARE(pane->rowLabels(),
             (QStringList{
                 QStringLiteral("E-mail:"), QStringLiteral("Phone:"), QStringLiteral("Groups:"),
                 QStringLiteral("Nickname:"), QStringLiteral("Organization:"),
                 QStringLiteral("Title:"), QStringLiteral("Birthday:"), QStringLiteral("Address:"),
                 QStringLiteral("Web:"), QStringLiteral("Note:"), QStringLiteral("Contact:")}));
    QCOMPARE(headerName(), QStringLiteral("Dana Doe"));
    QCOMPARE(rowValue(QStringLiteral("all-groups"))->text(), QStringLiteral("Family, Climbing"));
    // Formatted with the locale of the machine that runs the test, so the comparison does not
    // depend on one language.
    QCOMPARE(rowValue(QStringLiteral("birthday"))->text(),
             QLocale().toString(QDate(1990, 4, 23), QLocale::LongFormat));
    QCOMPARE(rowValue(QStringLiteral("note"))->text(), QStringLiteral("Met at the crag."));

    // The name is drawn once, in the header; every caption starts with a capital.
    int nameLabels = 0;
    const QList<QLabel *> labels = pane->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        // Adds 1 for a visible label with exactly this text and 0 otherwise. Hidden labels do not
        // count as drawn.
        nameLabels += label->isVisible() && label->text() == QLatin1String("Dana Doe");
    }
    QCOMPARE(nameLabels, 1);
    for (const QString &caption : pane->rowLabels()) {
        QVERIFY2(caption.at(0).isUpper(), qPrintable(caption));
    }

    // Captions in one column, values in another, nothing drawn over anything else.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QList<QRect> boxes;
    // -1 means that no caption has been seen yet; the first one sets the column and the others
    // have to match it. valueLeft works the same way.
    int captionLeft = -1;
    int valueLeft = -1;
    for (const QLabel *label : labels) {
        // Labels that are hidden or empty draw nothing, and their rectangles could lie anywhere,
        // so they stay out of the overlap check.
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        // Labels can sit in different parents, so their corners are brought into the coordinates
        // of the pane before they are compared.
        const QRect box(label->mapTo(pane, QPoint(0, 0)), label->size());
        if (label->objectName().startsWith(QLatin1String("label-"))) {
            QVERIFY(captionLeft < 0 || captionLeft == box.left());
            captionLeft = box.left();
        } else if (label->objectName().startsWith(QLatin1String("value-"))) {
            QVERIFY(valueLeft < 0 || valueLeft == box.left());
            valueLeft = box.left();
            // As tall as its lines: no blank gap under a value.
            QCOMPARE(label->height(), label->heightForWidth(label->width()));
        }
        // Each box is held against those collected before it and added afterwards, so every pair
        // is compared once and no box with itself.
        for (const QRect &other : qAsConst(boxes)) {
            QVERIFY2(!box.intersects(other),
                     qPrintable(label->objectName() + QLatin1Char(' ') + label->text()));
        }
        boxes.append(box);
    }
    // Also makes sure the loop saw something: with no caption the first part fails, and with no
    // value valueLeft is still -1 and the second part fails.
    QVERIFY(captionLeft >= 0 && valueLeft > captionLeft);
}

namespace
{

// The pixels of an image that stand out from its background colour: the
// text drawn on it.
int inkPixels(const QImage &image, const QColor &background)
{
    // A pixel counts when its grey value differs from the background by more than 80, in either
    // direction, so dark text on light and light text on dark both work. On white, which is 255, a
    // grey of 174 counts and one of 175 does not; the faint edges of smoothed letters are left
    // out.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            ink += qAbs(qGray(pixel.rgb()) - qGray(background.rgb())) > 80;
        }
    }
    return ink;
}

// How much ink the text takes in the font, drawn by hand.
int renderedInk(const QString &text, const QFont &font, const QSize &size)
{
    // As large as the label the text is compared with, so that a text too wide for the label would
    // be cut off here in the same place.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, text);
    // Painting is finished before the pixels are read.
    painter.end();
    return inkPixels(image, Qt::white);
}

} // namespace

// Compares amounts of ink instead of exact pixels: the name is drawn once by hand in the label's
// font and size, and the same area of the window's picture has to hold about as much. The check
// runs with the name shown, hidden by a search, and shown again.
void PeopleWindowTest::screenshotShowsTheSelectedName()
{
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:alice")));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QLabel *name = m_window->detailsPane()->findChild<QLabel *>(QStringLiteral("nameLabel"));
    QVERIFY(name);
    const QColor background = m_window->palette().color(QPalette::Window);
    // In window coordinates, because the picture below is taken of the whole window and this
    // rectangle is cut out of it.
    const QRect nameBox(name->mapTo(m_window.get(), QPoint(0, 0)), name->size());
    const int expected = renderedInk(QStringLiteral("Alice Archer"), name->font(), name->size());
    // Makes sure the drawing by hand produced real text; against a nearly empty one the
    // comparisons below would mean little.
    QVERIFY(expected > 100);

    // The window as the user sees it: the name is drawn where its label is,
    // as much of it as the name takes (not cut off, not another name).
    QImage shot = m_window->grab().toImage();
    int drawn = inkPixels(shot.copy(nameBox), background);
    // Up to a quarter more or less is accepted. If 400 pixels are expected, anything from 301 to
    // 499 passes, which leaves room for different smoothing but not for half a name or an empty
    // label.
    QVERIFY2(qAbs(drawn - expected) < expected / 4,
             qPrintable(QStringLiteral("%1 vs %2").arg(drawn).arg(expected)));

    // Hidden by the search: the notice is drawn instead, and no name where the name was.
    m_window->searchField()->setText(QStringLiteral("bob"));
    const QLabel *notice = m_window->findChild<QLabel *>(QStringLiteral("hiddenPersonNotice"));
    QVERIFY(notice && notice->isVisible());
    shot = m_window->grab().toImage();
    // Not a single pixel may stand out where the name was, so the notice must not reach into that
    // area either.
    QCOMPARE(inkPixels(shot.copy(nameBox), background), 0);
    const QRect noticeBox(notice->mapTo(m_window.get(), QPoint(0, 0)), notice->size());
    QVERIFY(inkPixels(shot.copy(noticeBox), background) > 0);
    m_window->searchField()->clear();
    shot = m_window->grab().toImage();
    drawn = inkPixels(shot.copy(nameBox), background);
    QVERIFY(qAbs(drawn - expected) < expected / 4);
}

// Uses a note of 1200 characters, 30 repeated 40 times. It has to wrap to the width of the pane
// and, once the window is low enough, scroll up and down but not sideways.
void PeopleWindowTest::longValuesWrapAndScroll()
{
    const QString note = QStringLiteral("A long note about how we met, ").repeated(40);
    m_source->insertContact(
        QStringLiteral("mem:full"),
        {{QStringLiteral("name"), QStringLiteral("Dana Doe")}, {QStringLiteral("note"), note}});
    // selectPerson() gives false until the new contact has reached the window, so the selection
    // itself is what is polled.
    QTRY_VERIFY(m_window->selectPerson(QStringLiteral("mem:full")));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *scroll = m_window->findChild<QScrollArea *>(QStringLiteral("detailsScrollArea"));
    QVERIFY(scroll);
    QLabel *value = rowValue(QStringLiteral("note"));
    QVERIFY(value);
    // Wrapped inside the visible width: nothing is cut off at the right.
    QTRY_VERIFY(value->mapTo(scroll->viewport(), QPoint(value->width(), 0)).x()
                <= scroll->viewport()->width());
    // More than five lines high, which proves that the text was wrapped; a single line would also
    // pass the width check if the label were just cut short.
    QVERIFY(value->height() > 5 * value->fontMetrics().height());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    // Longer than the pane: it scrolls.
    m_window->resize(m_window->width(), 400);
    // The new height takes effect through the event loop. A maximum above 0 means that there is
    // something to scroll to.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
}

// An address has no blanks to break at, so ordinary word wrapping would make the label wider than
// the pane or cut the text. The test checks the label's edge first and then lays out the same text
// itself to see that it truly fits.
void PeopleWindowTest::longAddressIsNotCut()
{
    // One long word without blanks, at the smallest size the window is used at.
    const QString address = QStringLiteral(
        "maximiliane.alexandra.elisabeth.von.hohenzollernsigmaringen@verylongcompanyname.example");
    m_source->insertContact(QStringLiteral("mem:long"),
                            {{QStringLiteral("name"), QStringLiteral("Maximiliane Long")},
                             {QStringLiteral("all-email"), QStringList{address}}});
    m_window->resize(800, 600);
    QTRY_VERIFY(m_window->selectPerson(QStringLiteral("mem:long")));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *scroll = m_window->findChild<QScrollArea *>(QStringLiteral("detailsScrollArea"));
    QTRY_VERIFY(rowValue(QStringLiteral("all-email")));
    QLabel *value = rowValue(QStringLiteral("all-email"));
    QTRY_VERIFY(value->mapTo(scroll->viewport(), QPoint(value->width(), 0)).x()
                <= scroll->viewport()->width());
    // The text fits the label's width: wrapped at the address's dots and dashes.
    QTextDocument laidOut;
    laidOut.setDefaultFont(value->font());
    // A text document has a margin by default, which would be added to the measured width.
    laidOut.setDocumentMargin(0);
    // As a word-wrapping label lays it out: lines break between words only.
    QTextOption wrapping = laidOut.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WordWrap);
    laidOut.setDefaultTextOption(wrapping);
    laidOut.setHtml(value->text());
    laidOut.setTextWidth(value->width());
    // idealWidth() is the width the longest laid-out line really needs. It goes beyond the given
    // width when some piece cannot be broken, and that is the case this has to catch.
    QVERIFY2(laidOut.idealWidth() <= value->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(laidOut.idealWidth()).arg(value->width())));
    // At least two lines high: the address was broken and not squeezed into one line.
    QVERIFY(value->height() >= 2 * value->fontMetrics().lineSpacing());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
}

// Opens three windows in turn: one to save a layout, one that has to restore it, and one that
// meets unusable settings. It calls cleanup() and openWindow() itself, since init() would clear
// the settings in between.
void PeopleWindowTest::windowLayoutIsRestored()
{
    auto *splitter = m_window->findChild<QSplitter *>(QStringLiteral("mainSplitter"));
    QVERIFY(splitter);
    m_window->resize(820, 530);
    splitter->setSizes({250, 570});
    QTRY_COMPARE(m_window->size(), QSize(820, 530));
    // Read back instead of assuming 250 and 570, because the splitter may adjust the requested
    // sizes, for instance to make room for its handle.
    const QList<int> sizes = splitter->sizes();
    m_window->close();
    cleanup();

    openWindow();
    QCOMPARE(m_window->size(), QSize(820, 530));
    QCOMPARE(m_window->findChild<QSplitter *>(QStringLiteral("mainSplitter"))->sizes(), sizes);

    // Saved values that are not a layout: the default one, nothing worse.
    cleanup();
    {
        // The block ends the life of this object before the window opens, which makes sure the
        // values are written out by the time they are read. Neither value has the form of a saved
        // layout.
        QSettings settings(QStringLiteral("amity"), QStringLiteral("people"));
        settings.setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
        settings.setValue(QStringLiteral("window/splitter"), 42);
    }
    openWindow();
    QCOMPARE(m_window->size(), QSize(1000, 640));
    const QList<int> defaults =
        m_window->findChild<QSplitter *>(QStringLiteral("mainSplitter"))->sizes();
    QCOMPARE(defaults.size(), 2);
    // The default split gives both sides some room and the details more than the list.
    QVERIFY(defaults.at(0) > 0 && defaults.at(1) > defaults.at(0));
}

// The first window merely receives the 60 contacts; the one that is checked is opened afterwards,
// with all of them there from the start. The cleanup() in between keeps them, because their URIs
// are not in its list of extras.
void PeopleWindowTest::startsScrolledToTheTop()
{
    for (int i = 0; i < 60; ++i) {
        m_source->insertContact(
            QStringLiteral("mem:many%1").arg(i, 2, 10, QLatin1Char('0')),
            {{QStringLiteral("name"), QStringLiteral("Many %1").arg(i, 2, 10, QLatin1Char('0'))}});
    }
    cleanup();
    openWindow();
    QListView *list = m_window->personList();
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    // The item drawn in the very corner is the first person, so the list is at its top in fact and
    // not only by the scroll bar's value.
    QCOMPARE(list->indexAt(QPoint(1, 1)).data().toString(), QStringLiteral("Alice Archer"));
    for (int i = 0; i < 60; ++i) {
        m_source->removeContact(QStringLiteral("mem:many%1").arg(i, 2, 10, QLatin1Char('0')));
    }
}

// Uses an editor of its own without the window's help. Two contacts with the same name in the same
// book get the same text in the choice, so the URI kept as item data is what tells them apart.
void PeopleWindowTest::editorNamesContactsByNameAndBook()
{
    const QStringList uris{QStringLiteral("mem:edit1"), QStringLiteral("mem:edit2")};
    for (const QString &uri : uris) {
        m_source->insertContact(uri, {{QStringLiteral("name"), QStringLiteral("Erik Two")}},
                                AmityTest::FakeContactSource::Editable::Yes);
    }
    auto editor = std::make_unique<AmityPeople::ContactEditor>();
    QVERIFY(editor->setContacts(uris));
    const auto *choice = editor->findChild<QComboBox *>(QStringLiteral("contactChoice"));
    QVERIFY(choice);
    QCOMPARE(choice->count(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(choice->itemText(i), QStringLiteral("Erik Two, in mem"));
        QCOMPARE(choice->itemData(i).toString(), uris.at(i));
    }
    // The book is the first folder of the card's path: "personal" here, and neither the folder
    // "single" below it nor the file name.
    QCOMPARE(
        AmityPeople::ContactEditor::bookOf(QStringLiteral("vcard:/personal/single/anna.vcf#anna")),
        QStringLiteral("personal"));
    // The editor goes before the contacts it was given are removed.
    editor.reset();
    for (const QString &uri : uris) {
        m_source->removeContact(uri);
    }
}

// Goes through the question twice, first cancelling and then confirming. The question does not
// block: trigger() returns while it is open, and the test finds it by its object name.
void PeopleWindowTest::deleteAsksFirst()
{
    m_source->insertContact(QStringLiteral("mem:gone"),
                            {{QStringLiteral("name"), QStringLiteral("Gina Gone")}});
    QTRY_VERIFY(m_window->selectPerson(QStringLiteral("mem:gone")));
    QAction *remove = m_window->findChild<QAction *>(QStringLiteral("deleteContact"));
    QVERIFY(remove && remove->isEnabled());
    // In the Persons menu, where people look for it.
    bool inMenu = false;
    for (QAction *menu : m_window->menuBar()->actions()) {
        inMenu = inMenu || (menu->menu() && menu->menu()->actions().contains(remove));
    }
    QVERIFY(inMenu);

    // Cancelled: nothing is deleted.
    remove->trigger();
    auto *question = m_window->findChild<QMessageBox *>(QStringLiteral("deleteQuestion"));
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    QCOMPARE(question->text(), QStringLiteral("Delete Gina Gone?"));
    // The question also says which book the contact is deleted from.
    QVERIFY(question->informativeText().contains(QLatin1String("mem")));
    question->button(QMessageBox::Cancel)->click();
    // Waits until the first question is really gone; otherwise the search by name for the second
    // one could return the old box.
    QTRY_VERIFY(!m_window->findChild<QMessageBox *>(QStringLiteral("deleteQuestion")));
    QVERIFY(m_source->contactObject(QStringLiteral("mem:gone")));
    QVERIFY(listedNames().contains(QStringLiteral("Gina Gone")));

    // Confirmed: the card goes, and the status bar says so.
    remove->trigger();
    question = m_window->findChild<QMessageBox *>(QStringLiteral("deleteQuestion"));
    QVERIFY(question);
    question->findChild<QPushButton *>(QStringLiteral("confirmDelete"))->click();
    QTRY_VERIFY(!listedNames().contains(QStringLiteral("Gina Gone")));
    QVERIFY(!m_source->contactObject(QStringLiteral("mem:gone")));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Deleted Gina Gone."));
}

// Takes the link out of the rich text of the row and follows it, with a recorder in place of the
// desktop's mail program.
void PeopleWindowTest::emailAddressesAreLinks()
{
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:alice")));
    QTRY_VERIFY(rowValue(QStringLiteral("all-email")));
    QLabel *emails = rowValue(QStringLiteral("all-email"));
    QCOMPARE(emails->textFormat(), Qt::RichText);
    // The shown address may break after its dots: zero-width spaces, which show as nothing.
    const QRegularExpressionMatch link =
        QRegularExpression(QStringLiteral("href=\"([^\"]+)\">alice@example.org<"))
            .match(QString(emails->text()).remove(QChar(0x200B)));
    QVERIFY2(link.hasMatch(), qPrintable(emails->text()));
    LinkRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
    // Emits the label's signal directly, so what is tested is what the pane does with a followed
    // link, not where on the label one has to click.
    Q_EMIT emails->linkActivated(link.captured(1));
    // Taken back before the recorder goes out of scope at the end of the test, because the handler
    // is registered by pointer.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:alice@example.org"))});
}

// Deletes a person made of two contacts. One confirmation has to remove both cards, and the stored
// merge has to go with them, so the store is asked directly afterwards.
void PeopleWindowTest::deletedCardsLeaveTheirPerson()
{
    const QStringList uris{QStringLiteral("mem:del1"), QStringLiteral("mem:del2")};
    for (const QString &uri : uris) {
        m_source->insertContact(uri, {{QStringLiteral("name"), QStringLiteral("Dora Deleted")}});
    }
    const QString personUri = Amity::mergeContacts(uris);
    QVERIFY(!personUri.isEmpty());
    QTRY_VERIFY(m_window->selectPerson(personUri));
    m_window->findChild<QAction *>(QStringLiteral("deleteContact"))->trigger();
    auto *question = m_window->findChild<QMessageBox *>(QStringLiteral("deleteQuestion"));
    QVERIFY(question);
    question->findChild<QPushButton *>(QStringLiteral("confirmDelete"))->click();
    QTRY_VERIFY(!listedNames().contains(QStringLiteral("Dora Deleted")));

    // Nothing stored names the cards: one that comes back with the same URI
    // is somebody new, not the old person again.
    for (const QString &uri : uris) {
        QVERIFY2(PersonManager::instance()->personUriForContact(uri).isNull(), qPrintable(uri));
    }
    // Asked from the other side too: the old person URI must not lead to any contact.
    QVERIFY(PersonManager::instance()->contactsForPersonUri(personUri).isEmpty());
    m_source->insertContact(uris.at(0), {{QStringLiteral("name"), QStringLiteral("Dora Again")}});
    // The returned contact is listed under its own URI, as a person of one contact is, and not
    // under the old person's URI.
    QTRY_VERIFY(m_window->personsModel()->indexForPersonUri(uris.at(0)).isValid());
    m_source->removeContact(uris.at(0));
}

// Opens the editor from the action, checks that it starts with the contact's values, changes some
// fields and reads the result from the source itself, not from the window.
void PeopleWindowTest::editsTheSelectedContact()
{
    m_source->insertContact(
        QStringLiteral("mem:edit"),
        {{QStringLiteral("name"), QStringLiteral("Erin Edit")},
         {QStringLiteral("all-email"), QStringList{QStringLiteral("erin@example.org")}},
         {QStringLiteral("organization"), QStringLiteral("Initrode")}},
        AmityTest::FakeContactSource::Editable::Yes);
    QTRY_VERIFY(m_window->selectPerson(QStringLiteral("mem:edit")));
    QAction *edit = m_window->findChild<QAction *>(QStringLiteral("editContact"));
    QVERIFY(edit && edit->isEnabled());
    edit->trigger();
    auto *editor = m_window->findChild<AmityPeople::ContactEditor *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    QCOMPARE(editor->contactUri(), QStringLiteral("mem:edit"));
    QCOMPARE(editor->fieldText(QStringLiteral("name")), QStringLiteral("Erin Edit"));
    QCOMPARE(editor->fieldText(QStringLiteral("all-email")), QStringLiteral("erin@example.org"));
    QCOMPARE(editor->fieldText(QStringLiteral("organization")), QStringLiteral("Initrode"));

    QVERIFY(editor->setFieldText(QStringLiteral("organization"), QStringLiteral("Initech")));
    // One number per line. The empty line between them is dropped and the blank after the second
    // is trimmed, so the contact ends up with exactly two numbers.
    QVERIFY(editor->setFieldText(QStringLiteral("all-phoneNumber"),
                                 QStringLiteral("+1 555 0111\n\n+1 555 0112 ")));
    // Typed as year, month and day, and stored as a real date, which the toDate() comparison below
    // confirms.
    QVERIFY(editor->setFieldText(QStringLiteral("birthday"), QStringLiteral("1985-02-03")));
    editor->accept();
    QCOMPARE(editor->errorText(), QString());
    QTRY_VERIFY(!m_window->findChild<AmityPeople::ContactEditor *>());

    const Amity::AbstractContact::Ptr contact = m_source->contactObject(QStringLiteral("mem:edit"));
    QCOMPARE(contact->customProperty(QStringLiteral("organization")).toString(),
             QStringLiteral("Initech"));
    QCOMPARE(contact->customProperty(QStringLiteral("all-phoneNumber")).toStringList(),
             (QStringList{QStringLiteral("+1 555 0111"), QStringLiteral("+1 555 0112")}));
    QCOMPARE(contact->customProperty(QStringLiteral("birthday")).toDate(), QDate(1985, 2, 3));
    // Untouched fields are not written: the name stays the source's own value.
    QCOMPARE(contact->customProperty(QStringLiteral("all-email")).toStringList(),
             QStringList{QStringLiteral("erin@example.org")});
    // The details follow the change.
    QTRY_VERIFY(rowValue(QStringLiteral("organization")));
    QTRY_COMPARE(rowValue(QStringLiteral("organization"))->text(), QStringLiteral("Initech"));
}

// Covers three ways in which an edit does not happen: a field that cannot be read, a source that
// refuses, and a contact that cannot be edited. In the first two the dialog keeps what was typed.
void PeopleWindowTest::badEditLosesNothing()
{
    m_source->insertContact(QStringLiteral("mem:edit"),
                            {{QStringLiteral("name"), QStringLiteral("Erin Edit")},
                             {QStringLiteral("title"), QStringLiteral("Chief")}},
                            AmityTest::FakeContactSource::Editable::Yes);
    QTRY_VERIFY(m_window->selectPerson(QStringLiteral("mem:edit")));
    m_window->editCurrentPerson();
    auto *editor = m_window->findChild<AmityPeople::ContactEditor *>();
    QVERIFY(editor);
    // A good change next to a bad one. If the editor wrote field by field, the title would already
    // be "Captain" in the source when the birthday fails.
    QVERIFY(editor->setFieldText(QStringLiteral("title"), QStringLiteral("Captain")));
    QVERIFY(editor->setFieldText(QStringLiteral("birthday"), QStringLiteral("the 3rd of May")));
    editor->accept();
    // Refused as a whole: the dialog stays open with what was typed, the card is unchanged.
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->errorText(),
             QStringLiteral("The birthday \"the 3rd of May\" is not a date like 1990-04-23."));
    QCOMPARE(editor->fieldText(QStringLiteral("title")), QStringLiteral("Captain"));
    const Amity::AbstractContact::Ptr contact = m_source->contactObject(QStringLiteral("mem:edit"));
    QCOMPARE(contact->customProperty(QStringLiteral("title")).toString(), QStringLiteral("Chief"));

    // A source that refuses the change: said so, and the text stays for another try.
    static_cast<AmityTest::FakeEditableContact *>(contact.data())->setRefuseChanges(true);
    // With the birthday empty again the title is the only difference left, so the message has to
    // name just that field.
    QVERIFY(editor->setFieldText(QStringLiteral("birthday"), QString()));
    editor->accept();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->errorText(), QStringLiteral("The address book did not store: Title."));
    QCOMPARE(editor->fieldText(QStringLiteral("title")), QStringLiteral("Captain"));
    editor->reject();
    QTRY_VERIFY(!m_window->findChild<AmityPeople::ContactEditor *>());

    // A read-only contact offers no editor.
    QVERIFY(m_window->selectPerson(QStringLiteral("mem:bob")));
    m_window->editCurrentPerson();
    QVERIFY(!m_window->findChild<AmityPeople::ContactEditor *>());
}

// An empty book means that the test leaves the editor's own choice alone. That choice is the
// default book when the editor knows it and the first book when it does not: "gone" leads to
// "personal", "work" to "work".
void PeopleWindowTest::createsContactInABook_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("defaultBook");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the first book by default")
        << QString() << QString() << QStringLiteral("personal");
    QTest::newRow("the book the settings name")
        << QString() << QStringLiteral("work") << QStringLiteral("work");
    QTest::newRow("a book the settings do not know")
        << QString() << QStringLiteral("gone") << QStringLiteral("personal");
    QTest::newRow("another book chosen")
        << QStringLiteral("work") << QString() << QStringLiteral("work");
}

void PeopleWindowTest::createsContactInABook()
{
    QFETCH(QString, book);
    QFETCH(QString, defaultBook);
    QFETCH(QString, expected);
    // Set before the editor is opened. Each row sets it, including to an empty text, so no row
    // depends on the one before.
    AmityPeople::ContactEditor::setDefaultBook(defaultBook);
    m_source->requests.clear();
    QAction *create = m_window->findChild<QAction *>(QStringLiteral("newContact"));
    QVERIFY(create && create->isEnabled());
    create->trigger();
    auto *editor = m_window->findChild<AmityPeople::ContactEditor *>();
    QVERIFY(editor);
    // Books only: never the address book folder itself.
    editor->setBooks({QStringLiteral("personal"), QStringLiteral("work")});
    QCOMPARE(editor->findChild<QComboBox *>(QStringLiteral("bookChoice"))->count(), 2);
    // A book that is not among the choices, or no name at all, is refused; the comparison with the
    // expected book below shows that the selection did not move.
    QVERIFY(!editor->setBook(QStringLiteral("nowhere")));
    QVERIFY(!editor->setBook(QString()));
    if (!book.isEmpty()) {
        QVERIFY(editor->setBook(book));
    }
    QCOMPARE(editor->book(), expected);

    // Nothing that names the contact: refused before anything is asked of the sources.
    QVERIFY(editor->setFieldText(QStringLiteral("organization"), QStringLiteral("Acme")));
    editor->accept();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->errorText(),
             QStringLiteral("A new contact needs a name, an e-mail address or a phone number."));
    QVERIFY(m_source->requests.isEmpty());
    // The message is drawn on room of its own, over no field.
    const auto *error = editor->findChild<QLabel *>(QStringLiteral("errorLabel"));
    QVERIFY(error && error->isVisible());
    const QString note = QStringLiteral("field-note");
    // geometry() is relative to the parent widget, so this compares the two places as the dialog's
    // layout assigned them. The note field is the one checked.
    QVERIFY(!error->geometry().intersects(editor->findChild<QWidget *>(note)->geometry()));

    // The blanks around the name are trimmed; the request below holds "Nina New".
    QVERIFY(editor->setFieldText(QStringLiteral("name"), QStringLiteral(" Nina New ")));
    QVERIFY(editor->setFieldText(QStringLiteral("all-email"), QStringLiteral("nina@example.org")));
    editor->accept();
    QCOMPARE(editor->errorText(), QString());
    QCOMPARE(m_source->requests.size(), 1);
    QVariantMap request{
        {QStringLiteral("name"), QStringLiteral("Nina New")},
        {QStringLiteral("all-email"), QStringList{QStringLiteral("nina@example.org")}},
        {QStringLiteral("organization"), QStringLiteral("Acme")}};
    request.insert(QStringLiteral("book"), expected);
    // The whole map is compared, so an empty field sent along or a missing book would fail. The
    // URI is not in it, because CreatingSource records the request before adding one.
    QCOMPARE(m_source->requests.first(), request);
    QTRY_VERIFY(listedNames().contains(QStringLiteral("Nina New")));
}

// Runs the import without the window's dialogs, on a file of three records, then again with the
// same file, and at last with a handler that stops it. The counters, the requests the source
// received and the texts for the user have to agree.
void PeopleWindowTest::importsAnExport()
{
    QAction *importAction = m_window->findChild<QAction *>(QStringLiteral("importContacts"));
    QVERIFY(importAction && importAction->isEnabled());

    QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("contacts.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("First Name,Last Name,E-mail Address\r\n"
              "Alice,Archer,alice@example.org\r\n"
              "Too,Many,too@example.org,x\r\n"
              "Nina,Import,nina.import@example.org\r\n");
    csv.close();
    m_source->requests.clear();
    AmityPeople::ContactsImport import(m_window->personsModel(), m_source,
                                       QStringLiteral("brought-in"));
    import.importFile(csv.fileName());
    QCOMPARE(import.added(), 2);
    QCOMPARE(import.unreadable(), 1);
    QCOMPARE(import.likelyDuplicates(), 1);
    QCOMPARE(m_source->requests.size(), 2);
    QCOMPARE(m_source->requests.at(0).value(QStringLiteral("book")).toString(),
             QStringLiteral("brought-in"));
    QVERIFY(m_source->requests.at(0)
                .value(QStringLiteral("vcard"))
                .toString()
                .contains(QStringLiteral("FN:Alice Archer\r\n")));
    QCOMPARE(import.summary(),
             QStringLiteral("Imported into \"brought-in\": 2 added, 0 already there. Records that "
                            "could not be read: 1. Likely duplicates of persons already there: 1 "
                            "(review them with Find duplicates)."));
    const QStringList details = import.details();
    // One line for the record that could not be read, with file name and line number, and one for
    // the likely duplicate.
    QCOMPARE(details.size(), 2);
    QVERIFY2(details.at(0).startsWith(QStringLiteral("contacts.csv:3: ")),
             qPrintable(details.at(0)));
    QVERIFY2(details.at(1).startsWith(QStringLiteral("Alice Archer is likely Alice Archer")),
             qPrintable(details.at(1)));

    // The same export once more adds nothing.
    import.importFile(csv.fileName());
    // The counters add up over all files given to one import object: still 2 added from the first
    // run, and now 2 skipped.
    QCOMPARE(import.added(), 2);
    QCOMPARE(import.skipped(), 2);
    QCOMPARE(m_source->requests.size(), 2);

    // Stopped after the first record: that one stays written, nothing after it.
    AmityPeople::ContactsImport stopped(m_window->personsModel(), m_source,
                                        QStringLiteral("other-book"));
    // Returning false stops the import. With nothing done yet the handler gives true, and after
    // the first record, when done is 1, it gives false.
    stopped.setProgressHandler([](int done, int) { return done < 1; });
    stopped.importFile(csv.fileName());
    // Once stopped, the import takes nothing from a further file either: still 1 added, and 3
    // requests with the 2 from before.
    stopped.importFile(csv.fileName());
    QVERIFY(stopped.wasStopped());
    QCOMPARE(stopped.added(), 1);
    QCOMPARE(m_source->requests.size(), 3);
    QVERIFY2(stopped.summary().contains(QStringLiteral("The import was stopped before the end.")),
             qPrintable(stopped.summary()));
}

// An import that adds more than a tenth of the persons (and more than 20)
// waits for the user's yes in a dialog; a small one is not asked about.
void PeopleWindowTest::importAsksBeforeALargeChange()
{
    QTemporaryDir dir;
    // Gives an empty name when the file cannot be written, which the caller checks for both files
    // before it goes on.
    const auto writeCsv = [&dir](const QString &name, int records) {
        QFile csv(dir.filePath(name));
        if (!csv.open(QIODevice::WriteOnly)) {
            return QString();
        }
        csv.write("First Name,Last Name,E-mail Address\r\n");
        for (int i = 0; i < records; ++i) {
            csv.write(QStringLiteral("Many%1,Imported,many%1@example.org\r\n").arg(i).toUtf8());
        }
        return csv.fileName();
    };
    // 25 records are above both limits as long as there are fewer than 250 persons, which is
    // checked below; 2 records stay under the limit of 20 whatever the number of persons.
    const QString large = writeCsv(QStringLiteral("large.csv"), 25);
    const QString small = writeCsv(QStringLiteral("small.csv"), 2);
    QVERIFY(!large.isEmpty() && !small.isEmpty());
    const int persons = m_window->personsModel()->rowCount();
    QVERIFY(persons < 250);

    // Answers the question once it shows (when it does), and keeps what it said.
    QString asked;
    // Has to be called before importFiles(), which does not return while its question is open. The
    // timer set here fires once events are processed, so inside the question's own event loop, and
    // presses the button from there. When there is no question it does nothing and "asked" stays
    // empty.
    const auto answer = [this, &asked](bool yes) {
        QTimer::singleShot(0, m_window.get(), [this, &asked, yes] {
            auto *question =
                m_window->findChild<QMessageBox *>(QStringLiteral("largeChangeQuestion"));
            if (!question) {
                return;
            }
            // Taken before the click, which closes the question.
            asked = question->text();
            QAbstractButton *button = yes
                ? question->findChild<QPushButton *>(QStringLiteral("confirmLargeChange"))
                : question->button(QMessageBox::Cancel);
            button->click();
        });
    };

    m_source->requests.clear();
    answer(false);
    // A refused import gives a null text in place of a summary, and the source has not been asked
    // for anything.
    QVERIFY(m_window->importFiles({large}, QStringLiteral("imported"), m_source).isNull());
    QCOMPARE(
        asked,
        QStringLiteral("Importing 25 new cards would change 25 of the %1 persons.").arg(persons));
    QVERIFY(m_source->requests.isEmpty());

    // Emptied so that the check after the import shows that the question was asked a second time.
    asked.clear();
    answer(true);
    const QString summary = m_window->importFiles({large}, QStringLiteral("imported"), m_source);
    QVERIFY(!asked.isEmpty());
    QVERIFY2(summary.contains(QLatin1String("25 added")), qPrintable(summary));
    QCOMPARE(m_source->requests.size(), 25);

    // Small: straight in (a question would be answered no, and noticed).
    QTRY_COMPARE(m_window->personsModel()->rowCount(), persons + 25);
    asked.clear();
    answer(false);
    QVERIFY(m_window->importFiles({small}, QStringLiteral("imported"), m_source)
                .contains(QLatin1String("2 added")));
    // Lets the waiting timer run if the import did not process any events. Only then does an empty
    // text prove that no question came up, and the timer no longer refers to variables of a
    // function that has ended.
    QCoreApplication::processEvents();
    QVERIFY2(asked.isEmpty(), qPrintable(asked));
    // The 25 of the large file and the 2 of the small one; the refused attempt added none.
    QCOMPARE(m_source->requests.size(), 27);
}

// Edit > Undo (Ctrl+Z) names the newest change and takes it back; Edit >
// History opens the history window.
void PeopleWindowTest::undoTakesBackTheLastChange()
{
    // Taken from the window instead of written out, so the test asks only that undo leads back to
    // the list it started with.
    const QStringList before = listedNames();
    QVERIFY(
        !Amity::mergeContacts({QStringLiteral("mem:alice"), QStringLiteral("mem:bob")}).isEmpty());
    // The merged person goes by Alice's name, so bob's row disappearing is the sign that the merge
    // has reached the window.
    QTRY_VERIFY(!listedNames().contains(QStringLiteral("bob baker")));

    QAction *undo = m_window->findChild<QAction *>(QStringLiteral("undo"));
    QVERIFY(undo);
    // The text follows the newest change in the store, even though the merge was not made through
    // the window, and it arrives with a delay.
    QTRY_COMPARE(undo->text(), QStringLiteral("Undo 1 merge"));
    QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    undo->trigger();
    QTRY_COMPARE(listedNames(), before);
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Undid 1 change"));

    m_window->findChild<QAction *>(QStringLiteral("history"))->trigger();
    auto *history = m_window->findChild<Amity::HistoryDialog *>();
    QVERIFY(history);
    QTRY_VERIFY(history->isVisible());
    history->reject();
}

// Makes the QApplication that the widgets need and runs the slots of the class. The moc output is
// included below because the classes with Q_OBJECT are defined in a source file, not in a header.
QTEST_MAIN(PeopleWindowTest)
#include "tst_peoplewindow.moc"
