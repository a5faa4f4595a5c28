/*
 * Drives the merge dialog end to end against a fake contact source: it searches for duplicates,
 * groups them into suggestion rows, merges the ticked rows on OK and leaves the store alone on
 * Cancel. init installs the source before a test builds its DialogFixture; setPersonsModel then
 * starts the search, and the rows arrive through the event loop. PersonManager is one store shared
 * by all tests, so cleanup undoes merges and the decisions they leave behind. Most tests announce
 * the dialog's warning beforehand, because an expected message that does not come fails the test
 * too.
 */
#include <amity/duplicatesfinder.h>
#include <amity/match.h>
#include <amity/matchessolver.h>
#include <amity/mergedialog.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>
#include <amity/pixmapsequencewidget.h>

#include "mergedelegate.h"
#include "screenshot.h"
#include "widgetsfixture.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

using Amity::Match;
using Amity::MergeDialog;
using Amity::PersonsModel;

namespace
{
// ignoreMessage compares the whole text, so this has to equal the dialog's warning to the letter.
const QString failedSearch = QStringLiteral("MergeDialog failed to launch the duplicates research");

// Six persons: three named Zed, two Amy and one Cid, in URI order.
const WidgetsTest::Contacts persons = {
    {QStringLiteral("fake://1"),
     {{QStringLiteral("name"), QStringLiteral("Zed")},
      {QStringLiteral("picture"), WidgetsTest::picture(Qt::red)}}},
    {QStringLiteral("fake://2"),
     {{QStringLiteral("name"), QStringLiteral("Amy")},
      {QStringLiteral("picture"), WidgetsTest::picture(Qt::darkGreen)}}},
    {QStringLiteral("fake://3"),
     {{QStringLiteral("name"), QStringLiteral("Zed")},
      {QStringLiteral("picture"), WidgetsTest::picture(Qt::blue)}}},
    {QStringLiteral("fake://4"),
     {{QStringLiteral("name"), QStringLiteral("Amy")},
      {QStringLiteral("picture"), WidgetsTest::picture(QColor(255, 200, 0))}}},
    {QStringLiteral("fake://5"),
     {{QStringLiteral("name"), QStringLiteral("Zed")},
      {QStringLiteral("picture"), WidgetsTest::picture(Qt::magenta)}}},
    {QStringLiteral("fake://6"),
     {{QStringLiteral("name"), QStringLiteral("Cid")},
      {QStringLiteral("picture"), WidgetsTest::picture(Qt::cyan)}}},
};

// The model reports its first fetch from the event loop, after the dialog's
// first attempt has launched the search: that second attempt only warns.
void expectRefusedSecondSearch()
{
    // One call covers one message; a test that provokes the warning twice has to call this twice.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(failedSearch));
}

// Lists the direct children of an item, not their children. For the top-level rows, pass the
// model's invisibleRootItem().
QStringList texts(const QStandardItem *parent)
{
    QStringList result;
    for (int row = 0; row < parent->rowCount(); ++row) {
        result.append(parent->child(row)->text());
    }
    return result;
}

// (17, 17) is the middle of the 35 by 35 picture, clear of its edges. A missing icon gives a null
// image and so an invalid colour, which equals none of the expected ones.
QColor iconColour(const QVariant &decoration)
{
    return decoration.value<QIcon>()
        .pixmap(MergeDelegate::pictureSize())
        .toImage()
        .pixelColor(17, 17);
}
} // namespace

// The shared fixture, with the dialog's busy indicator at hand.
class DialogFixture : public WidgetsTest::MergeDialogFixture
{
public:
    Amity::PixmapSequenceWidget *busyIndicator() const
    {
        return dialog.findChild<Amity::PixmapSequenceWidget *>();
    }
};

class MergeDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void groupsSortsAndRoles();
    void unfoldsSelectedRow();
    void okMergesTickedRows();
    void okWithNothingTicked();
    void cancelMergesNothing();
    void searchesOnce();
    void searchWaitsForRows();
    void noModel();

private:
    // Set by init before every test, and replaced in searchWaitsForRows, which has to control when
    // the fetch ends.
    AmityTest::FakeContactSource *m_source = nullptr;
};

void MergeDialogTest::initTestCase()
{
    // The plugins are chosen before this test program first asks for the store. It must start
    // empty, because later tests check its whole contents.
    WidgetsTest::useTestPlugins();
    QVERIFY(PersonManager::instance()->allPersons().isEmpty());
}

void MergeDialogTest::init()
{
    m_source = WidgetsTest::installSource(persons);
}

void MergeDialogTest::cleanup()
{
    // Leave the store empty for the next test, and let its broadcasts arrive
    // before a new model could see them.
    PersonManager *store = PersonManager::instance();
    // allPersons maps one person URI to several contact URIs: after okMergesTickedRows it has one
    // key with three values. Both lists are taken before unmerging, which removes those entries.
    const QStringList personUris = store->allPersons().uniqueKeys();
    // Without persons no merge is left to dissolve, and the tests here record no decisions in
    // another way.
    if (personUris.isEmpty()) {
        return;
    }
    const QStringList contactUris = store->allPersons().values();
    // The spy has to exist before the first unmerge so that it counts one removal per contact,
    // three for the merged Zed.
    QSignalSpy removed(store, &PersonManager::contactRemovedFromPerson);
    for (const QString &personUri : personUris) {
        QVERIFY(store->unmergeContact(personUri));
    }
    QTRY_COMPARE(removed.count(), contactUris.size());
    // Dissolving a person records its contacts as different people; the next
    // test starts without decisions.
    QVERIFY(store->clearKeptApart(contactUris));
    QVERIFY(store->keptApartContacts().isEmpty());
}

void MergeDialogTest::construction()
{
    DialogFixture f;
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Duplicates Manager"));
    QCOMPARE(f.dialog.minimumSize(), QSize(450, 350));
    QVERIFY(f.dialog.findChild<QLabel *>());
    QCOMPARE(f.dialog.findChild<QLabel *>()->text(),
             QStringLiteral("Select contacts to be merged"));
    QVERIFY(f.button(QDialogButtonBox::Ok));
    QVERIFY(f.button(QDialogButtonBox::Cancel));
    QCOMPARE(f.view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(f.suggestions);
    QCOMPARE(f.suggestions->rowCount(), 0);
    // The delegate is installed with the persons model, as groupsSortsAndRoles shows.
    QVERIFY(!qobject_cast<MergeDelegate *>(f.view->itemDelegate()));

    Amity::PixmapSequenceWidget *busy = f.busyIndicator();
    QVERIFY(busy);
    // isHidden reports the indicator's own state; isVisible would be false anyway, because the
    // dialog has not been shown.
    QVERIFY(busy->isHidden());
    QCOMPARE(busy->interval(), 100);
    // No icon theme offscreen: the drawn spinner stands in, never a blank indicator.
    QVERIFY(busy->sequence().frameCount() > 1);
    QCOMPARE(busy->sequence().frameSize(), QSize(22, 22));

    // Top to bottom: label, list, busy indicator, buttons.
    QLayout *layout = f.dialog.layout();
    QCOMPARE(layout->indexOf(f.dialog.findChild<QLabel *>()), 0);
    QCOMPARE(layout->indexOf(f.view), 1);
    QCOMPARE(layout->indexOf(busy), 2);
    QCOMPARE(layout->indexOf(f.dialog.findChild<QDialogButtonBox *>()), 3);
}

void MergeDialogTest::groupsSortsAndRoles()
{
    DialogFixture f;
    // The rows are there before the dialog gets the model, so setPersonsModel can launch the
    // search at once and the signal for the initial fetch comes second.
    QCOMPARE(f.model.rowCount(), 6);
    expectRefusedSecondSearch();
    f.dialog.setPersonsModel(&f.model);
    QTRY_COMPARE(f.suggestions->rowCount(), 2);
    QVERIFY(qobject_cast<MergeDelegate *>(f.view->itemDelegate()));

    // Matches (Zed1, Zed3), (Amy2, Amy4), (Zed1, Zed5), (Zed3, Zed5): Zed5 joins
    // Zed1's group a second time through Zed3. The rows are sorted by name.
    QStandardItem *root = f.suggestions->invisibleRootItem();
    QCOMPARE(texts(root), QStringList({QStringLiteral("Amy"), QStringLiteral("Zed")}));
    QStandardItem *amy = root->child(0);
    QStandardItem *zed = root->child(1);
    QCOMPARE(texts(amy), QStringList({QStringLiteral("Amy")}));
    QCOMPARE(texts(zed),
             QStringList({QStringLiteral("Zed"), QStringLiteral("Zed"), QStringLiteral("Zed")}));

    // The last two entries name the same person: Zed5 is in the group twice, once for each match
    // that brought it in.
    const struct
    {
        QStandardItem *item;
        QString uri;
        QColor colour;
    } expected[] = {
        {amy, QStringLiteral("fake://2"), Qt::darkGreen},
        {amy->child(0), QStringLiteral("fake://4"), QColor(255, 200, 0)},
        {zed, QStringLiteral("fake://1"), Qt::red},
        {zed->child(0), QStringLiteral("fake://3"), Qt::blue},
        {zed->child(1), QStringLiteral("fake://5"), Qt::magenta},
        {zed->child(2), QStringLiteral("fake://5"), Qt::magenta},
    };
    for (const auto &e : expected) {
        const QModelIndex index = e.item->index();
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(e.item->isCheckable());
        QCOMPARE(index.data(Qt::SizeHintRole).toSize(), QSize(35, 35));
        QCOMPARE(index.data(Qt::UserRole + 200).toBool(), true);
        QCOMPARE(index.data(Qt::UserRole + 1).toString(), e.uri);
        QVERIFY(!index.data(Qt::UserRole).isValid());
        QVERIFY(!index.data(Qt::UserRole + 2).isValid());
        QCOMPARE(index.data(Qt::DecorationRole).userType(), int(QMetaType::QIcon));
        QCOMPARE(iconColour(index.data(Qt::DecorationRole)), e.colour);
        // A top-level item has a null parent(), so this demands a match on every child and none on
        // the rows themselves.
        QCOMPARE(index.data(Qt::UserRole + 3).isValid(), e.item->parent() != nullptr);
    }

    // The children carry their matches.
    const Match amyMatch = amy->child(0)->data(Qt::UserRole + 3).value<Match>();
    QCOMPARE(amyMatch.indexA.row(), 1);
    QCOMPARE(amyMatch.indexB.row(), 3);
    QCOMPARE(amyMatch.reasons, QList<Match::MatchReason>{Match::NameMatch});
    // The last child stems from the pair (Zed3, Zed5), rows 2 and 4. Its indexA differs from the
    // group's own person, Zed1, which is row 0.
    QCOMPARE(zed->child(2)->data(Qt::UserRole + 3).value<Match>().indexA.row(), 2);
    QCOMPARE(zed->child(2)->data(Qt::UserRole + 3).value<Match>().indexB.row(), 4);
}

void MergeDialogTest::unfoldsSelectedRow()
{
    DialogFixture f;
    expectRefusedSecondSearch();
    f.dialog.setPersonsModel(&f.model);
    f.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
    QTRY_COMPARE(f.suggestions->rowCount(), 2);
    auto *delegate = qobject_cast<MergeDelegate *>(f.view->itemDelegate());
    QVERIFY(delegate);

    const QModelIndex zed = f.suggestions->index(1, 0);
    // Ticking and selecting are separate: the tick is data in the model, while the selection is
    // what makes the delegate unfold the row.
    f.suggestions->setData(zed, Qt::Checked, Qt::CheckStateRole);
    f.view->selectionModel()->select(zed, QItemSelectionModel::ClearAndSelect);
    QVERIFY(delegate->isExtended(zed));
    auto *panel = qobject_cast<QLabel *>(delegate->extender(zed));
    QVERIFY(panel);
    QCOMPARE(panel->text(), QStringLiteral("Zed: Name<p/>Zed: Name<p/>Zed: Name<p/>"));

    // The panel sits inside the list, under its row, fully visible.
    QTRY_VERIFY(f.view->visualRect(zed).contains(panel->geometry()));
    QVERIFY(panel->isVisible());
    QVERIFY(f.view->viewport()->rect().contains(panel->geometry()));
    // The unfolded row's visualRect covers the row and its panel together. Its first 35 pixels
    // belong to the row's own line, so the panel has to begin below them.
    QVERIFY(panel->geometry().top() >= f.view->visualRect(zed).top() + 35);

    QVERIFY(!saveScreenshot(&f.dialog, QStringLiteral("merge-dialog")).isEmpty());
}

void MergeDialogTest::okMergesTickedRows()
{
    DialogFixture f;
    expectRefusedSecondSearch();
    f.dialog.setPersonsModel(&f.model);
    f.dialog.show();
    QTRY_COMPARE(f.suggestions->rowCount(), 2);
    f.suggestions->setData(f.suggestions->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    QSignalSpy accepted(&f.dialog, &QDialog::accepted);

    QTest::mouseClick(f.button(QDialogButtonBox::Ok), Qt::LeftButton);
    // The click returns while the merge is still under way: the indicator shows, the list is
    // locked and nothing has been accepted yet.
    QVERIFY(!f.busyIndicator()->isHidden());
    QVERIFY(!f.view->isEnabled());
    QVERIFY(accepted.isEmpty());
    QVERIFY(!saveScreenshot(&f.dialog, QStringLiteral("merge-dialog-merging")).isEmpty());

    // The dialog closes once the solver is done; the models follow the store's broadcasts.
    QVERIFY(accepted.wait());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    PersonManager *store = PersonManager::instance();
    const QString merged = store->personUriForContact(QStringLiteral("fake://1"));
    QVERIFY(merged.startsWith(QLatin1String("amity://")));
    QCOMPARE(store->personUriForContact(QStringLiteral("fake://3")), merged);
    QCOMPARE(store->personUriForContact(QStringLiteral("fake://5")), merged);
    QVERIFY(store->personUriForContact(QStringLiteral("fake://2")).isEmpty());
    // Six rows less the three merged ones plus one for the new person make 4. That person has 3
    // contacts, although its suggestion listed Zed5 twice.
    QTRY_COMPARE(f.model.rowCount(), 4);
    QTRY_COMPARE(f.model.rowCount(f.model.indexForPersonUri(merged)), 3);
}

void MergeDialogTest::okWithNothingTicked()
{
    DialogFixture f;
    expectRefusedSecondSearch();
    f.dialog.setPersonsModel(&f.model);
    QTRY_COMPARE(f.suggestions->rowCount(), 2);
    QSignalSpy accepted(&f.dialog, &QDialog::accepted);
    QTest::mouseClick(f.button(QDialogButtonBox::Ok), Qt::LeftButton);
    // wait() sees signals emitted after it is called, so the dialog has to close from the event
    // loop even when there is nothing to merge.
    QVERIFY(accepted.wait());
    QVERIFY(PersonManager::instance()->allPersons().isEmpty());
    QCOMPARE(f.model.rowCount(), 6);
}

void MergeDialogTest::cancelMergesNothing()
{
    DialogFixture f;
    expectRefusedSecondSearch();
    f.dialog.setPersonsModel(&f.model);
    // open() returns at once, where exec() would block the test in its own event loop.
    f.dialog.open();
    QTRY_COMPARE(f.suggestions->rowCount(), 2);
    // The tick gives the dialog something to merge, so an empty store afterwards proves that
    // Cancel dropped it.
    f.suggestions->setData(f.suggestions->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QSignalSpy finished(&f.dialog, &QDialog::finished);
    QTest::mouseClick(f.button(QDialogButtonBox::Cancel), Qt::LeftButton);
    // Cancel finishes the dialog within the click, so no waiting is needed here, unlike after OK.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
    QVERIFY(f.dialog.findChildren<Amity::MatchesSolver *>().isEmpty());
    QVERIFY(f.busyIndicator()->isHidden());
    QVERIFY(PersonManager::instance()->allPersons().isEmpty());
}

void MergeDialogTest::searchesOnce()
{
    DialogFixture f;
    expectRefusedSecondSearch();
    f.dialog.setPersonsModel(&f.model);
    QTRY_COMPARE(f.suggestions->rowCount(), 2);
    // By now the finder has reported and deleted itself; a second signal must
    // not start another search.
    expectRefusedSecondSearch();
    QVERIFY(QMetaObject::invokeMethod(&f.model, "modelInitialized", Q_ARG(bool, true)));

    // A search started by that signal would report before this later one does.
    auto *probe = new Amity::DuplicatesFinder(&f.model);
    QSignalSpy probed(probe, &Amity::Job::result);
    probe->start();
    QVERIFY(probed.wait());
    QCOMPARE(f.suggestions->rowCount(), 2);
    QCOMPARE(f.suggestions->item(1)->rowCount(), 3);
}

void MergeDialogTest::searchWaitsForRows()
{
    // This replaces the source from init with an empty one whose first fetch stays open until
    // finishInitialFetch is called.
    m_source = WidgetsTest::installSource({}, AmityTest::FakeContactSource::Fetch::Pending);
    DialogFixture f;
    QCOMPARE(f.model.rowCount(), 0);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(failedSearch));
    f.dialog.setPersonsModel(&f.model);

    m_source->insertContact(QStringLiteral("fake://a"),
                            {{QStringLiteral("name"), QStringLiteral("Ann")}});
    m_source->insertContact(QStringLiteral("fake://b"),
                            {{QStringLiteral("name"), QStringLiteral("Ann")}});
    QCOMPARE(f.model.rowCount(), 2);
    // The arrival of two matching persons does not fill the list; the suggestion appears after the
    // fetch is reported as finished.
    QCOMPARE(f.suggestions->rowCount(), 0);
    m_source->finishInitialFetch(true);
    QTRY_COMPARE(f.suggestions->rowCount(), 1);
    QCOMPARE(texts(f.suggestions->invisibleRootItem()), QStringList{QStringLiteral("Ann")});
}

void MergeDialogTest::noModel()
{
    DialogFixture f;
    // No warning is announced in this test, unlike in those that set a real model.
    f.dialog.setPersonsModel(nullptr);
    QCOMPARE(f.suggestions->rowCount(), 0);
    // OK without a model has nothing to merge and still closes the dialog.
    QSignalSpy accepted(&f.dialog, &QDialog::accepted);
    QTest::mouseClick(f.button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(accepted.wait());
}

QTEST_MAIN(MergeDialogTest)
#include "tst_mergedialog.moc"
