// The merge dialog with the everyday rules: reasons with their values,
// confidence, declining, decisions made elsewhere, and a layout in which
// names, pictures and the arrow keep out of each other's way.
#include <amity/match.h>
#include <amity/matchrules.h>
#include <amity/mergedialog.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include "mergedelegate.h"
#include "screenshot.h"
#include "widgetsfixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

using Amity::Match;
using Amity::MatchRules;
using Amity::MergeDialog;
using Amity::PersonsModel;

namespace
{
// DialogFixture announces this warning as expected. A message given as a string has to match in
// full, and an announced message that does not arrive fails the test.
const QString failedSearch = QStringLiteral("MergeDialog failed to launch the duplicates research");
// Needs more room than a row 500 pixels wide leaves beside the pictures. The last contact has the
// same name in capitals, which makes the two a pair.
const QString longName =
    QStringLiteral("Maximiliane Alexandra Konstantinopoulou-Wittgenstein von Hohenzollern");

// An empty address or number leaves its key out altogether instead of storing a list with an empty
// entry. Given values are wrapped in a list of one.
QVariantMap contact(const QString &name, const QString &email = QString(),
                    const QString &phone = QString())
{
    QVariantMap properties{{QStringLiteral("name"), name}};
    if (!email.isEmpty()) {
        properties.insert(QStringLiteral("all-email"), QVariantList{email});
    }
    if (!phone.isEmpty()) {
        properties.insert(QStringLiteral("all-phoneNumber"), QVariantList{phone});
    }
    return properties;
}

// Amélie three times (case, order, a number in two formats), Bob by his
// address, an initial with nothing else, and a long name beside a picture.
const WidgetsTest::Contacts persons = {
    {QStringLiteral("fake://1"),
     contact(QStringLiteral("Amélie Sørensen"), QString(), QStringLiteral("+1 617 555 0140"))},
    {QStringLiteral("fake://2"),
     contact(QStringLiteral("amelie sorensen"), QString(), QStringLiteral("(617) 555-0140"))},
    {QStringLiteral("fake://3"),
     contact(QStringLiteral("Bob"), QStringLiteral("bob.miller@example.org"))},
    {QStringLiteral("fake://4"),
     contact(QStringLiteral("Robert <b>Miller</b>"), QStringLiteral("Bob.Miller@example.org"))},
    {QStringLiteral("fake://5"), contact(QStringLiteral("K. Lindqvist"))},
    {QStringLiteral("fake://6"), contact(QStringLiteral("Karin Lindqvist"))},
    {QStringLiteral("fake://7"), contact(longName)},
    {QStringLiteral("fake://8"), contact(longName.toUpper())},
};

// Looking rows up by text keeps the tests free of assumptions about their order. The result is
// nullptr when no row has the name, which the tests use to check that a suggestion is gone. The
// item belongs to the model, so the pointer must not be used once its row has been removed.
QStandardItem *rowNamed(QStandardItemModel *model, const QString &name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->text() == name) {
            return model->item(row);
        }
    }
    return nullptr;
}

// The directory macro has to expand to a string literal, as it is joined with the program's name
// at compile time.
QString helperProgram()
{
    return QStringLiteral(AMITY_TEST_BINDIR "/amitystorehelper");
}
} // namespace

// The shared fixture under the everyday rules for the US, shown.
class DialogFixture : public WidgetsTest::MergeDialogFixture
{
public:
    // The warning has to be announced before any call that may emit it. The rules are set before
    // the persons model, so they are already in place when the dialog gets its persons.
    DialogFixture()
    {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(failedSearch));
        MatchRules rules = MatchRules::everyday();
        // The region lets a number without a country code be read as a national one: "(617)
        // 555-0140" becomes +16175550140 and so equals the number written as "+1 617 555 0140".
        rules.setDefaultRegion(QStringLiteral("US"));
        dialog.setMatchRules(rules);
        dialog.setPersonsModel(&model);
        dialog.show();
    }

    QPushButton *decline() const
    {
        return dialog.findChild<QPushButton *>(QStringLiteral("declineButton"));
    }

    QString countText() const
    {
        return dialog.findChild<QLabel *>(QStringLiteral("suggestionCount"))->text();
    }
};

// The tests share one PersonManager, and its decisions outlast a dialog. init() therefore installs
// the contacts before each test and cleanup() takes back the decisions after it; a pair still kept
// apart would leave the next test with three suggestions instead of four.
class MergeDialogDecisionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        WidgetsTest::useTestPlugins();
        // Qt needs the type registered before a signal that carries it can be queued or recorded
        // by a spy.
        qRegisterMetaType<QProcess::ExitStatus>();
    }

    void init()
    {
        WidgetsTest::installSource(persons);
    }

    void cleanup()
    {
        PersonManager *store = PersonManager::instance();
        QStringList all;
        for (const auto &uri : persons.keys()) {
            all.append(uri);
        }
        // Every contact of the set is passed, so it does not matter which pair a test has
        // declined. The next line waits until the store reports no pair at all.
        QVERIFY(store->clearKeptApart(all));
        QTRY_VERIFY(store->keptApartContacts().isEmpty());
    }

    void showsReasonsValuesAndConfidence()
    {
        DialogFixture f;
        // The region set by the fixture is not part of this list, so it still equals that of the
        // plain everyday rules.
        QCOMPARE(f.dialog.matchRules().rules(), MatchRules::everyday().rules());
        // The eight contacts form four separate pairs: 1 and 2, 3 and 4, 5 and 6, 7 and 8.
        // Suggestions arrive after the dialog is shown, so the count is waited for.
        QTRY_COMPARE(f.suggestions->rowCount(), 4);
        QCOMPARE(f.countText(), QStringLiteral("4 suggestions in 4 groups"));

        auto *delegate = qobject_cast<MergeDelegate *>(f.view->itemDelegate());
        QVERIFY(delegate);
        // Each row has one child, whose line is expected here. Names are escaped because the panel
        // is markup, the number appears in its international form and the address in lower case.
        // An initial that fits a full first name counts as a weak reason.
        const struct
        {
            QString row;
            QString panel;
        } expected[] = {
            {QStringLiteral("Amélie Sørensen"),
             QStringLiteral("amelie sorensen: Name, Phone +16175550140<p/>")},
            {QStringLiteral("Bob"),
             QStringLiteral("Robert &lt;b&gt;Miller&lt;/b&gt;: E-mail bob.miller@example.org<p/>")},
            {QStringLiteral("K. Lindqvist"), QStringLiteral("Karin Lindqvist: Name (weak)<p/>")},
        };
        for (const auto &e : expected) {
            QStandardItem *item = rowNamed(f.suggestions, e.row);
            QVERIFY2(item, qPrintable(e.row));
            // Built directly, without unfolding the row, so the test owns the panel and has to
            // delete it.
            std::unique_ptr<QWidget> panel(delegate->buildMultipleLineLabel(item->index()));
            QCOMPARE(qobject_cast<QLabel *>(panel.get())->text(), e.panel);
            // Beside the name without unfolding: the same reasons, in one line.
            const QString reasons =
                e.panel.section(QStringLiteral(": "), 1).remove(QStringLiteral("<p/>"));
            // summary() gives plain text, so it is escaped before it is compared with a piece of
            // the panel's markup. For the first row both sides are "Name, Phone +16175550140".
            QCOMPARE(MergeDelegate::summary(item->index()).toHtmlEscaped(), reasons);
        }
        // The tooltip is the same, as plain text.
        QCOMPARE(rowNamed(f.suggestions, QStringLiteral("Bob"))->child(0)->toolTip(),
                 QStringLiteral("E-mail bob.miller@example.org"));
    }

    void declineRecordsAndRemoves()
    {
        DialogFixture f;
        QTRY_COMPARE(f.suggestions->rowCount(), 4);
        // Without a selected row there is nothing to decline, so the button starts disabled.
        QVERIFY(!f.decline()->isEnabled());
        QStandardItem *bob = rowNamed(f.suggestions, QStringLiteral("Bob"));
        f.view->selectionModel()->setCurrentIndex(bob->index(),
                                                  QItemSelectionModel::ClearAndSelect);
        QVERIFY(f.decline()->isEnabled());
        f.decline()->click();
        // Checked without waiting: the row has to be gone when click() returns. From here on bob
        // points to a removed item.
        QCOMPARE(f.suggestions->rowCount(), 3);
        QVERIFY(!rowNamed(f.suggestions, QStringLiteral("Bob")));
        QCOMPARE(f.countText(), QStringLiteral("3 suggestions in 3 groups"));
        QVERIFY(PersonManager::instance()->isKeptApart(QStringLiteral("fake://3"),
                                                       QStringLiteral("fake://4")));

        // A new dialog does not suggest the pair again.
        DialogFixture again;
        QTRY_COMPARE(again.suggestions->rowCount(), 3);
        QVERIFY(!rowNamed(again.suggestions, QStringLiteral("Bob")));
    }

    // Ctrl+Z takes the decline back: the pair is suggested again.
    void undoBringsADeclinedSuggestionBack()
    {
        DialogFixture f;
        QTRY_COMPARE(f.suggestions->rowCount(), 4);
        QStandardItem *bob = rowNamed(f.suggestions, QStringLiteral("Bob"));
        f.view->selectionModel()->setCurrentIndex(bob->index(),
                                                  QItemSelectionModel::ClearAndSelect);
        f.decline()->click();
        QCOMPARE(f.suggestions->rowCount(), 3);
        auto *undo = f.dialog.findChild<QPushButton *>(QStringLiteral("undoButton"));
        QVERIFY(undo);
        // The decline has to be known as something that can be undone before the key is pressed,
        // and this may take a turn of the event loop.
        QTRY_VERIFY(undo->isEnabled());

        // Shortcuts work only in the active window, so Ctrl+Z would have no effect if the dialog
        // were not active yet.
        QApplication::setActiveWindow(&f.dialog);
        QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
        QTest::keyClick(&f.dialog, Qt::Key_Z, Qt::ControlModifier);
        // The store has to be back at once, while the list of suggestions is refilled later and is
        // waited for.
        QVERIFY(!PersonManager::instance()->isKeptApart(QStringLiteral("fake://3"),
                                                        QStringLiteral("fake://4")));
        QTRY_COMPARE(f.suggestions->rowCount(), 4);
        QVERIFY(rowNamed(f.suggestions, QStringLiteral("Bob")));
    }

    // A decision recorded by another process reaches the open dialog.
    void decisionFromAnotherProcess()
    {
        DialogFixture f;
        QTRY_COMPARE(f.suggestions->rowCount(), 4);
        // The helper is given the path of the database under the test's own data location, so that
        // both processes work on the same file.
        const QString database =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/amity/persondb");
        QProcess helper;
        // Error output of the helper goes straight to that of the test, where a failure can be
        // read.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(helperProgram(),
                     {QStringLiteral("--db"), database, QStringLiteral("keep-apart"),
                      QStringLiteral("fake://6"), QStringLiteral("fake://5")});
        // Waiting here blocks without running the event loop. The dialog can react to the change
        // only in the check that follows, which does run it.
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 0);
        // The pair was given as 6 and 5, while the row stands for contact 5: the order of the two
        // does not matter.
        QTRY_VERIFY(!rowNamed(f.suggestions, QStringLiteral("K. Lindqvist")));
        QCOMPARE(f.suggestions->rowCount(), 3);
    }

    void arrowUnfoldsWithoutTicking()
    {
        DialogFixture f;
        // Click positions are taken from the layout of the rows, so the dialog has to be on screen
        // and filled first.
        QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
        QTRY_COMPARE(f.suggestions->rowCount(), 4);
        auto *delegate = qobject_cast<MergeDelegate *>(f.view->itemDelegate());
        const QModelIndex row = f.suggestions->index(0, 0);
        const QRect rect = f.view->visualRect(row);
        // Six pixels from the left edge, at half the row's height, lies on the arrow and left of
        // the check box.
        const QPoint arrow(rect.left() + 6, rect.center().y());
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
        QVERIFY(delegate->isExtended(row));
        QCOMPARE(f.suggestions->itemFromIndex(row)->checkState(), Qt::Unchecked);
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
        QVERIFY(!delegate->isExtended(row));
        QCOMPARE(f.suggestions->itemFromIndex(row)->checkState(), Qt::Unchecked);

        // The box ticks where it is drawn, right of the arrow.
        QStyleOptionViewItem option;
        option.initFrom(f.view);
        // The style works out the box for a row that starts 27 pixels further right, behind the
        // arrow. This offset has to agree with the one the delegate draws with. Without the check
        // indicator feature, set below, the style would reserve no place for a box.
        option.rect = f.view->visualRect(row).adjusted(27, 0, 0, 0);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            f.view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, f.view);
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QCOMPARE(f.suggestions->itemFromIndex(row)->checkState(), Qt::Checked);
    }

    // Long names are elided before the pictures; the dialog opens wide enough.
    void namesStayClearOfPictures()
    {
        DialogFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
        QTRY_COMPARE(f.suggestions->rowCount(), 4);
        QVERIFY(f.dialog.width() >= 600);
        QStandardItem *item = rowNamed(f.suggestions, longName);
        QVERIFY(item);
        const QModelIndex row = item->index();

        QStyleOptionViewItem option;
        option.initFrom(f.view);
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
        option.rect = QRect(0, 0, 500, 35);
        // Fixed colours make the lightness limits below independent of the desktop's colour
        // scheme.
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Text, Qt::black);
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            f.view->itemDelegate()->paint(&painter, option, row);
        }
        // Nothing drawn between the separator and the first picture; the name
        // has room on the left.
        const int separator = 500 / 2 - 35;
        for (int x = separator + 1; x < 250; ++x) {
            for (int y = 0; y < 35; ++y) {
                QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
            }
        }
        bool text = false;
        // Starts at 60 so that the arrow and the check box at the left are not taken for text. One
        // dark pixel is enough and ends both loops.
        for (int x = 60; x < separator && !text; ++x) {
            for (int y = 0; y < 35 && !text; ++y) {
                text = image.pixelColor(x, y).lightness() < 128;
            }
        }
        QVERIFY(text);

        // A row as tall as the view makes it has the reasons on a second
        // line, under the name and clear of the pictures too.
        option.rect = f.view->visualRect(row);
        // visualRect() gives the row's place within the list, whereas the image begins at the
        // origin.
        option.rect.moveTo(0, 0);
        option.rect.setWidth(500);
        QVERIFY(option.rect.height() >= 2 * option.fontMetrics.lineSpacing());
        QImage tall(option.rect.size(), QImage::Format_ARGB32);
        tall.fill(Qt::white);
        {
            QPainter painter(&tall);
            f.view->itemDelegate()->paint(&painter, option, row);
        }
        bool reasons = false;
        // Two pixels below the middle, so that the name in the upper half is not taken for the
        // reasons: in a row 40 high the search starts at 22.
        const int secondLine = option.rect.height() / 2 + 2;
        for (int x = 60; x < separator && !reasons; ++x) {
            for (int y = secondLine; y < option.rect.height() && !reasons; ++y) {
                reasons = tall.pixelColor(x, y).lightness() < 160;
            }
        }
        QVERIFY(reasons);
        for (int x = separator + 1; x < 250; ++x) {
            for (int y = 0; y < option.rect.height(); ++y) {
                QCOMPARE(tall.pixelColor(x, y), QColor(Qt::white));
            }
        }
        // An empty result means that the folder or the picture could not be written, which fails
        // the test.
        QVERIFY(!saveScreenshot(&f.dialog, QStringLiteral("merge-dialog-everyday")).isEmpty());
    }
};

QTEST_MAIN(MergeDialogDecisionsTest)
#include "tst_mergedialogdecisions.moc"
