// The history window: the recorded changes listed newest first, following
// changes as they are made, and undo of the selected one.
#include <amity/history.h>
#include <amity/historydialog.h>
#include <amity/personmanager.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

class HistoryDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsUndoesAndFollows();
};

void HistoryDialogTest::listsUndoesAndFollows()
{
    PersonManager *store = PersonManager::instance();
    Amity::History::setRequest(QStringLiteral("merge by hand"));
    const QString person = store->mergeContacts({QStringLiteral("h:a"), QStringLiteral("h:b")});
    QVERIFY(!person.isEmpty());

    Amity::HistoryDialog dialog;
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("historyView"));
    QVERIFY(view);
    QAbstractItemModelTester tester(view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("merge by hand"));
    QCOMPARE(view->model()->index(0, 2).data().toString(), QStringLiteral("1 merge"));
    auto *undo = dialog.findChild<QPushButton *>(QStringLiteral("undoButton"));
    QVERIFY(!undo->isEnabled());

    // A later change of the same contacts appears at the top.
    QVERIFY(store->unmergeContact(QStringLiteral("h:a")));
    QTRY_COMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->model()->index(0, 2).data().toString(), QStringLiteral("1 unmerge"));

    // The merge is undone with the unmerge that depends on it.
    view->setCurrentIndex(view->model()->index(1, 0));
    QVERIFY(undo->isEnabled());
    QSignalSpy undone(&dialog, &Amity::HistoryDialog::undone);
    QVERIFY(dialog.undoSelected(true));
    QCOMPARE(undone.count(), 1);
    QCOMPARE(store->personUriForContact(QStringLiteral("h:b")), QString());
    QCOMPARE(store->personUriForContact(QStringLiteral("h:a")), QString());
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->index(0, 2).data().toString(), QStringLiteral("undo of 2 changes"));
    // Undone changes are shown, but cannot be undone again.
    QVERIFY(!(view->model()->index(1, 0).flags() & Qt::ItemIsEnabled));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("historyStatus"))->text(),
             QStringLiteral("Undid 2 changes"));
}

QTEST_MAIN(HistoryDialogTest)
#include "tst_historydialog.moc"
