/*
 * Checks that a plug-in label, the details view, the merge dialog and the merge delegate show
 * texts from the test catalogue. initTestCase() sets the catalogue directory before the first
 * test, and each test then builds its own object and reads a text back. The expected texts start
 * with X, so a text left untranslated fails the comparison.
 */
#include <amity/match.h>
#include <amity/mergedialog.h>
#include <amity/persondetailsview.h>
#include <amity/translation.h>

#include "emailfieldsplugin.h"
#include "mergedelegate.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QtTest>

using Amity::Match;

// Runs with LANGUAGE=xx and a test catalogue that translates every text of the
// widgets under its own context only.
class WidgetsTranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fieldLabel();
    void detailsHeader();
    void mergeDialog();
    void mergePanel();
};

void WidgetsTranslationTest::initTestCase()
{
    QVERIFY(Amity::setTranslationDirectory(QStringLiteral(AMITY_TEST_LOCALEDIR)));
}

void WidgetsTranslationTest::fieldLabel()
{
    QCOMPARE(EmailFieldsPlugin().label(), QStringLiteral("Xmails"));
}

void WidgetsTranslationTest::detailsHeader()
{
    Amity::PersonDetailsView view;
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("avatarPixmapLabel"))->text(),
             QStringLiteral("Xavatar"));
}

void WidgetsTranslationTest::mergeDialog()
{
    Amity::MergeDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Xduplicates"));
    QCOMPARE(dialog.findChild<QLabel *>()->text(), QStringLiteral("Xselect"));
}

void WidgetsTranslationTest::mergePanel()
{
    QStandardItemModel persons;
    // In Fatal mode the tester aborts the run as soon as the model breaks a rule of the item model
    // interface.
    const QAbstractItemModelTester personsTester(
        &persons, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Both persons are added before the match is built, because it refers to them by the indexes
    // of rows 0 and 1.
    persons.appendRow(new QStandardItem(QStringLiteral("Ann")));
    persons.appendRow(new QStandardItem(QStringLiteral("Bob")));
    QStandardItemModel rows;
    const QAbstractItemModelTester rowsTester(
        &rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto *parent = new QStandardItem(QStringLiteral("Ann"));
    auto *child = new QStandardItem(QStringLiteral("Bob"));
    // The match sits on the child, while the delegate is later asked about the parent row, so the
    // label is built from the row's children.
    child->setData(QVariant::fromValue(Match({Match::NameMatch, Match::EmailMatch},
                                             persons.index(0, 0), persons.index(1, 0))),
                   MergeDelegate::MatchRole);
    // Ownership moves along with the items: the parent takes the child, and the model takes the
    // parent.
    parent->appendRow(child);
    rows.appendRow(parent);
    QListView view;
    view.setModel(&rows);
    MergeDelegate delegate(&view);

    // Placeholders are filled after the lookup, so a translation may reorder them.
    std::unique_ptr<QWidget> panel(delegate.buildMultipleLineLabel(rows.index(0, 0)));
    // The two match reasons are translated separately and joined with a plus sign, ahead of the
    // name Bob.
    QCOMPARE(qobject_cast<QLabel *>(panel.get())->text(),
             QStringLiteral("Xname + Xemail <- Bob<p/>"));
}

QTEST_MAIN(WidgetsTranslationTest)
#include "tst_widgetstranslation.moc"
