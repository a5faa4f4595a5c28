// The person store on a real (private) session bus: merges and unmerges, the
// signals that come back through the bus, and failures of the database.

#include "storetestutils.h"

#include <amity/personmanager.h>
#include <amity/transaction.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Drives the person store through its public calls and compares three results: the return value,
// the table rows as a separate connection to the same file reads them, and the changes a recorder
// hears over the bus. Before each test or data row, init makes a new directory and table; a test
// that wants the shared manager then calls createManager, which stores the starting rows before
// the manager opens the file. Broadcasts arrive only while the event loop runs, so tests call
// changesBeforeMarker to wait for them; it also empties the recorder, and each call reports just
// the changes since the previous one. Rows are written "contact=person" and changes "added contact
// person" or "removed contact".
class PersonManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void merge_data();
    void merge();
    void mergeGroups_data();
    void mergeGroups();
    void failedGroupsCommitSendsNothing();
    void nestedTransaction_data();
    void nestedTransaction();
    void malformedPersonUri_data();
    void malformedPersonUri();
    void unmerge_data();
    void unmerge();
    void lookups();
    void allPersonsRows_data();
    void allPersonsRows();
    void contactUnmergeReachesOtherListeners();
    void unopenableDatabase();
    void failedCommitSendsNothing();
    void writerLockHeldElsewhere();
    void secondManagerLeavesFirstWorking();
    void newIdentifierSkipsUnusableMaximum();
    void nonNumericStoredPersons();
    void newIdentifierAboveOddRows_data();
    void newIdentifierAboveOddRows();
    void identifierNeverReused_data();
    void identifierNeverReused();
    void damagedDatabaseNeverWritten_data();
    void damagedDatabaseNeverWritten();
    void unusableBroadcastIgnored_data();
    void unusableBroadcastIgnored();
    void keepApartWithinOnePersonRefused_data();
    void keepApartWithinOnePersonRefused();
    void forgedBroadcastIgnored_data();
    void forgedBroadcastIgnored();
    void instanceKeepsFirstPath();

private:
    void createManager(const QStringList &rows = QStringList());
    // Sends a marker change and returns, once it has come back, every change
    // this process heard before it. One sender's broadcasts keep their order,
    // so whatever an earlier call sent has arrived by then.
    QStringList changesBeforeMarker(PersonManager *sender = nullptr);

    // Declared first so that it is destroyed last: members go in reverse order, and the database
    // connections below should be closed before the directory with their file is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<PersonManager> m_manager;
    std::unique_ptr<ChangeRecorder> m_recorder;
    // Not reset between tests: the test object lives for the whole run, so a marker left over from
    // an earlier test can never match a later one.
    int m_markers = 0;
};

// Qt Test runs this before every test function and again before every data row, so no row sees
// what another stored. The table already exists when this returns; identifierNeverReused depends
// on that when it drops it.
void PersonManagerTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("persondb"));
    m_db.reset(new TestDatabase(m_path));
}

// Releases everything in the reverse order of its creation: the recorder watches the manager, and
// both database users have their file inside the directory. Tests that never called createManager
// reset null pointers here, which does nothing.
void PersonManagerTest::cleanup()
{
    m_recorder.reset();
    m_manager.reset();
    m_db.reset();
    m_dir.reset();
}

// The rows go in through the test's own connection before the manager exists, so they stand for
// data found on opening and no change is announced for them. The recorder comes last because it
// needs a manager to listen to.
void PersonManagerTest::createManager(const QStringList &rows)
{
    m_db->insert(rows);
    m_manager.reset(new PersonManager(m_path));
    m_recorder.reset(new ChangeRecorder(m_manager.get()));
}

// Works because unmerging a contact that is in no person leaves the table alone but is still
// broadcast (see "contact in no person" in unmerge_data). The marker call is a write like any
// other, so it needs the writer lock to be free. If the marker has not come back after ten
// seconds, the returned text makes the caller's comparison fail with a readable reason.
QStringList PersonManagerTest::changesBeforeMarker(PersonManager *sender)
{
    // A new number for each call, so the wait cannot be satisfied by the marker of an earlier one.
    const QString marker = QStringLiteral("marker:%1").arg(++m_markers);
    const QString heard = QStringLiteral("removed ") + marker;
    (sender ? sender : m_manager.get())->unmergeContact(marker);
    if (!QTest::qWaitFor([&] { return m_recorder->changes.contains(heard); }, 10000))
        return QStringList{QStringLiteral("marker never arrived")};
    // Keeps what precedes the marker: "removed a", "removed marker:1" gives just "removed a", and
    // a marker in first place gives an empty list. The clear that follows drops the marker itself
    // too.
    QStringList before = m_recorder->changes.mid(0, m_recorder->changes.indexOf(heard));
    m_recorder->changes.clear();
    return before;
}

// Each row gives the table before, the URIs to merge, the URI expected back, the table after and
// the broadcasts in order. A null result means that nothing was merged; a warning is expected only
// where the merge was attempted and failed.
void PersonManagerTest::merge_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("warning");

    // A null string, not an empty one. QCOMPARE treats the two as equal, which is why merge() also
    // compares isNull().
    const QString none;
    // Fewer than two URIs leave nothing to join, so this row and the next two expect a null result
    // without a warning.
    QTest::newRow("empty list") << QStringList{"x=1"} << QStringList{} << none << QStringList{"x=1"}
                                << QStringList{} << none;
    QTest::newRow("single contact") << QStringList{"x=1"} << QStringList{"c1"} << none
                                    << QStringList{"x=1"} << QStringList{} << none;
    QTest::newRow("single person") << QStringList{"x=1"} << QStringList{"amity://1"} << none
                                   << QStringList{"x=1"} << QStringList{} << none;
    // The broadcasts follow the order of the given URIs, c2 before c1, while the rows are compared
    // in sorted order. With an empty table the first person is 1.
    QTest::newRow("two contacts, empty table")
        << QStringList{} << QStringList{"c2", "c1"} << "amity://1" << QStringList{"c1=1", "c2=1"}
        << QStringList{"added c2 amity://1", "added c1 amity://1"} << none;
    // The highest stored person is 7, so the new one is 8; gaps such as 3 are not filled. In the
    // sorted rows "c=2" comes after "c2=8" because whole strings are compared and '2' sorts before
    // '='.
    QTest::newRow("new person after the highest")
        << QStringList{"a=4", "b=7", "c=2"} << QStringList{"c1", "c2"} << "amity://8"
        << QStringList{"a=4", "b=7", "c1=8", "c2=8", "c=2"}
        << QStringList{"added c1 amity://8", "added c2 amity://8"} << none;
    QTest::newRow("person and contact")
        << QStringList{"a=3"} << QStringList{"amity://3", "c1"} << "amity://3"
        << QStringList{"a=3", "c1=3"} << QStringList{"added c1 amity://3"} << none;
    QTest::newRow("contact before person")
        << QStringList{"a=3"} << QStringList{"c1", "amity://3"} << "amity://3"
        << QStringList{"a=3", "c1=3"} << QStringList{"added c1 amity://3"} << none;
    // Moving a stored contact is announced as a removal followed by an addition, contact by
    // contact. Contact a already sits in the target person and is not announced.
    QTest::newRow("two persons") << QStringList{"a=3", "b=5", "c=5"}
                                 << QStringList{"amity://3", "amity://5"} << "amity://3"
                                 << QStringList{"a=3", "b=3", "c=3"}
                                 << QStringList{"removed b", "added b amity://3", "removed c",
                                                "added c amity://3"}
                                 << none;
    // The first person in the list wins, not the lowest number: 5 is named first, so a moves from
    // 3 to 5.
    QTest::newRow("first person is the target")
        << QStringList{"a=3", "b=5"} << QStringList{"amity://5", "amity://3"} << "amity://5"
        << QStringList{"a=5", "b=5"} << QStringList{"removed a", "added a amity://5"} << none;
    QTest::newRow("person listed twice")
        << QStringList{"a=3", "b=5"} << QStringList{"amity://3", "amity://5", "amity://5", "c1"}
        << "amity://3" << QStringList{"a=3", "b=3", "c1=3"}
        << QStringList{"removed b", "added b amity://3", "added c1 amity://3"} << none;
    // Naming the target a second time must not move its contacts onto themselves; a stays silent
    // and only b is announced.
    QTest::newRow("target listed again")
        << QStringList{"a=3", "b=5"} << QStringList{"amity://3", "amity://5", "amity://3"}
        << "amity://3" << QStringList{"a=3", "b=3"} << QStringList{"removed b", "added b amity://3"}
        << none;
    // A well-formed person URI is accepted as target even if no row holds it: c1 becomes the first
    // contact of person 4.
    QTest::newRow("person without rows")
        << QStringList{} << QStringList{"amity://4", "c1"} << "amity://4" << QStringList{"c1=4"}
        << QStringList{"added c1 amity://4"} << none;
    // Only naming its person moves a stored contact. Given by its own URI, a makes the whole merge
    // fail, so c1 is not stored either.
    QTest::newRow("contact already in a person")
        << QStringList{"a=3"} << QStringList{"c1", "a"} << none << QStringList{"a=3"}
        << QStringList{} << "^Could not merge";
    // Contact b would already have moved from 5 to 3 when x turns out to be taken. The expected
    // rows show that move undone, and no broadcast tells of it.
    QTest::newRow("moved persons, then a taken contact")
        << QStringList{"a=3", "b=5", "x=9"} << QStringList{"amity://3", "amity://5", "x"} << none
        << QStringList{"a=3", "b=5", "x=9"} << QStringList{} << "^Could not merge";
    QTest::newRow("same contact twice") << QStringList{} << QStringList{"c1", "c1"} << none
                                        << QStringList{} << QStringList{} << "^Could not merge";
}

void PersonManagerTest::merge()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, ids);
    QFETCH(QString, result);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QStringList, changes);
    QFETCH(QString, warning);

    createManager(rows);
    // Has to be registered before the call that warns. Qt Test also fails the test if an expected
    // message never appears, so this checks that the warning was given.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

    const QString merged = m_manager->mergeContacts(ids);
    QCOMPARE(merged, result);
    QCOMPARE(merged.isNull(), result.isNull());
    // The signals come back through the bus, never from inside the call.
    QVERIFY(m_recorder->changes.isEmpty());
    QCOMPARE(m_db->rows(), rowsAfter);
    QCOMPARE(changesBeforeMarker(), changes);
}

// Each group behaves like one merge of its own, in list order, and yields one result at the same
// index. The last column is the number of warnings, which can be lower than the number of null
// results.
void PersonManagerTest::mergeGroups_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<QStringList>>("groups");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("warnings");

    const QString none;
    QTest::newRow("no groups") << QStringList{"x=1"} << QList<QStringList>{} << QStringList{}
                               << QStringList{"x=1"} << QStringList{} << 0;
    // The second group counts on from the first: the table's highest is 4, so the groups get 5 and
    // 6.
    QTest::newRow("new persons one after another")
        << QStringList{"x=4"} << QList<QStringList>{{"c1", "c2"}, {"c3", "c4"}}
        << QStringList{"amity://5", "amity://6"}
        << QStringList{"c1=5", "c2=5", "c3=6", "c4=6", "x=4"}
        << QStringList{"added c1 amity://5", "added c2 amity://5", "added c3 amity://6",
                       "added c4 amity://6"}
        << 0;
    // The second group names person 1, which exists only because the first group has just created
    // it, so later groups have to see what earlier ones stored.
    QTest::newRow("a later group joins an earlier one's person")
        << QStringList{} << QList<QStringList>{{"c1", "c2"}, {"amity://1", "c3"}}
        << QStringList{"amity://1", "amity://1"} << QStringList{"c1=1", "c2=1", "c3=1"}
        << QStringList{"added c1 amity://1", "added c2 amity://1", "added c3 amity://1"} << 0;
    QTest::newRow("persons moved")
        << QStringList{"a=3", "b=5", "c=7", "d=8"}
        << QList<QStringList>{{"amity://3", "amity://5"}, {"amity://8", "amity://7"}}
        << QStringList{"amity://3", "amity://8"} << QStringList{"a=3", "b=3", "c=8", "d=8"}
        << QStringList{"removed b", "added b amity://3", "removed c", "added c amity://8"} << 0;
    // The middle group moves person 5 before it fails on a taken contact: the
    // move is undone, and the groups around it are stored.
    QTest::newRow("a failing group between two")
        << QStringList{"a=3", "b=5", "x=9"}
        << QList<QStringList>{{"c1", "c2"}, {"amity://3", "amity://5", "x"}, {"amity://5", "c3"}}
        << QStringList{"amity://10", none, "amity://5"}
        << QStringList{"a=3", "b=5", "c1=10", "c2=10", "c3=5", "x=9"}
        << QStringList{"added c1 amity://10", "added c2 amity://10", "added c3 amity://5"} << 1;
    // The first group would have become person 4 but fails on the taken contact a. Its number is
    // not used up, so the second group gets 4 rather than 5.
    QTest::newRow("the failed group's new person is handed out again")
        << QStringList{"a=3"} << QList<QStringList>{{"c1", "a"}, {"c2", "c3"}}
        << QStringList{none, "amity://4"} << QStringList{"a=3", "c2=4", "c3=4"}
        << QStringList{"added c2 amity://4", "added c3 amity://4"} << 1;
    // The groups of one and of zero URIs are skipped silently; only the malformed URI warns. That
    // makes three null results but one warning, and the last group is still stored.
    QTest::newRow("groups too small or malformed")
        << QStringList{"a=3"}
        << QList<QStringList>{{"c1"}, {}, {"amity://x", "c2"}, {"amity://3", "c4"}}
        << QStringList{none, none, none, "amity://3"} << QStringList{"a=3", "c4=3"}
        << QStringList{"added c4 amity://3"} << 1;
    // The first group has stored c2 by the time the second names it, so the second fails as a
    // whole and c3 stays out. The third group gets 2, the number the failed one left free.
    QTest::newRow("a contact named in two groups")
        << QStringList{} << QList<QStringList>{{"c1", "c2"}, {"c2", "c3"}, {"c4", "c5"}}
        << QStringList{"amity://1", none, "amity://2"}
        << QStringList{"c1=1", "c2=1", "c4=2", "c5=2"}
        << QStringList{"added c1 amity://1", "added c2 amity://1", "added c4 amity://2",
                       "added c5 amity://2"}
        << 1;
    {
        // More groups than one statement stores, a taken contact among them
        // and a person in between: identifiers stay in order, as if merged
        // one by one.
        QList<QStringList> groups;
        QStringList results;
        QStringList rowsAfter{"taken=1"};
        QStringList changes;
        // Mirrors the expected numbering: person 1 is stored already, so new persons start at 2.
        int next = 2;
        for (int i = 0; i < 50; ++i) {
            const QString a = QStringLiteral("g%1a").arg(i, 2, 10, QLatin1Char('0'));
            const QString b = QStringLiteral("g%1b").arg(i, 2, 10, QLatin1Char('0'));
            // Both contacts of this group stay out and next is not advanced: groups 0 to 19 got 2
            // to 21, and group 21 gets 22.
            if (i == 20) {
                groups.append({a, "taken"});
                results.append(none);
                continue;
            }
            // Only contact a is new here, so one row and one change are expected. Joining an
            // existing person uses no number either: group 29 got 30 and group 31 gets 31.
            if (i == 30) {
                groups.append({"amity://1", a});
                results.append("amity://1");
                rowsAfter << a + "=1";
                changes << "added " + a + " amity://1";
                continue;
            }
            groups.append({a, b});
            const QString person = QStringLiteral("amity://%1").arg(next);
            results.append(person);
            rowsAfter << a + "=" + QString::number(next) << b + "=" + QString::number(next);
            changes << "added " + a + " " + person << "added " + b + " " + person;
            ++next;
        }
        // The list was built in group order with "taken=1" in front, but rows() is compared in
        // sorted order. The changes are left as they are, since their order is part of the check.
        rowsAfter.sort();
        QTest::newRow("many groups")
            << QStringList{"taken=1"} << groups << results << rowsAfter << changes << 1;
    }
    // One group repeats a contact within itself, the other names a stored one. With nothing left
    // to store, the table is unchanged and each group has warned once.
    QTest::newRow("every group fails")
        << QStringList{"a=3"} << QList<QStringList>{{"c1", "c1"}, {"a", "c2"}}
        << QStringList{none, none} << QStringList{"a=3"} << QStringList{} << 2;
}

void PersonManagerTest::mergeGroups()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<QStringList>, groups);
    QFETCH(QStringList, results);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QStringList, changes);
    QFETCH(int, warnings);

    createManager(rows);
    // One registration covers one message, hence one per expected warning. The pattern admits both
    // wordings: a merge that failed while storing, and one refused because of its URIs.
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^(Could not merge|Not merging)"));

    const QStringList merged = m_manager->mergeGroups(groups);
    QCOMPARE(merged, results);
    // The comparison above has already shown both lists to be equally long, so results.at(i) stays
    // in range.
    for (int i = 0; i < merged.size(); ++i)
        QCOMPARE(merged.at(i).isNull(), results.at(i).isNull());
    QVERIFY(m_recorder->changes.isEmpty());
    QCOMPARE(m_db->rows(), rowsAfter);
    QCOMPARE(changesBeforeMarker(), changes);

    // The connection is left outside any transaction: a merge of its own commits.
    QVERIFY(!m_manager->mergeContacts({"n1", "n2"}).isNull());
    QVERIFY(
        m_db->rows().contains(QStringLiteral("n1=") + m_manager->personUriForContact("n1").mid(8)));
}

// Checks that a commit failure takes back every group at once, unlike a failing group, which is
// undone alone.
void PersonManagerTest::failedGroupsCommitSendsNothing()
{
    createManager({"a=3"});
    // The manager's own connection, not the test's: SQLite keeps the busy timeout per connection,
    // so it has to be set on the one whose commit is going to wait.
    QSqlDatabase connection = managerConnection(m_path);
    QVERIFY(connection.isOpen());
    QVERIFY(QSqlQuery(connection).exec(QStringLiteral("PRAGMA busy_timeout = 50")));

    // As in failedCommitSendsNothing: every group is stored in the
    // transaction, but the commit cannot take the exclusive lock.
    TestDatabase reader(m_path);
    QVERIFY(reader.exec(QStringLiteral("BEGIN")));
    // BEGIN by itself takes no lock. This first read takes the shared lock, and the open
    // transaction holds it until the ROLLBACK below.
    QVERIFY(reader.exec(QStringLiteral("SELECT COUNT(*) FROM persons")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not commit"));
    // Even when nothing could be stored, the list has one null entry per group, so callers can go
    // on matching results to groups by index.
    const QStringList results = m_manager->mergeGroups({{"amity://3", "c1"}, {"c2", "c3"}});
    QCOMPARE(results.size(), 2);
    QVERIFY(results.at(0).isNull());
    QVERIFY(results.at(1).isNull());
    QVERIFY(reader.exec(QStringLiteral("ROLLBACK")));

    QCOMPARE(m_db->rows(), QStringList{"a=3"});
    QCOMPARE(changesBeforeMarker(), QStringList());
    // The same call now succeeds, and its new person is 4, one above the stored 3: the failed
    // attempt has not used up a number.
    QCOMPARE(m_manager->mergeGroups({{"amity://3", "c1"}, {"c2", "c3"}}),
             (QStringList{"amity://3", "amity://4"}));
    QCOMPARE(changesBeforeMarker(),
             (QStringList{"added c1 amity://3", "added c2 amity://4", "added c3 amity://4"}));
}

// What an inner transaction commits becomes final only with the outer one. Cancelling the outer
// therefore also drops b, although the inner commit reported success.
void PersonManagerTest::nestedTransaction_data()
{
    QTest::addColumn<bool>("innerCommits");
    QTest::addColumn<bool>("outerCommits");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::newRow("both commit") << true << true << QStringList{"a=1", "b=2"};
    QTest::newRow("inner cancelled") << false << true << QStringList{"a=1"};
    QTest::newRow("outer cancelled after the inner committed") << true << false << QStringList{};
    QTest::newRow("both cancelled") << false << false << QStringList{};
}

void PersonManagerTest::nestedTransaction()
{
    QFETCH(bool, innerCommits);
    QFETCH(bool, outerCommits);
    QFETCH(QStringList, rowsAfter);
    const QSqlDatabase db = m_db->database();
    {
        Transaction outer(db);
        QVERIFY(outer.isActive());
        // insert() runs on the same connection as the Transaction objects, so the row becomes part
        // of whichever transaction is innermost at that moment.
        m_db->insert({"a=1"});
        {
            Transaction inner(db);
            QVERIFY(inner.isActive());
            m_db->insert({"b=2"});
            if (innerCommits)
                QVERIFY(inner.commit());
            else
                inner.cancel();
            QVERIFY(!inner.isActive());
        }
        {
            // Only the outer transaction writes to the file.
            TestDatabase other(m_path);
            // Not even a is visible from another connection yet, and b is not either, whether or
            // not the inner transaction committed it.
            QCOMPARE(other.rows(), QStringList());
        }
        if (outerCommits)
            QVERIFY(outer.commit());
        else
            outer.cancel();
    }
    QCOMPARE(m_db->rows(), rowsAfter);

    // The connection is outside any transaction again: the next one commits by itself.
    {
        // Neither commit() nor cancel() is called on this one. The row can reach the second
        // connection below only if leaving the scope commits a transaction that is still active.
        Transaction next(db);
        QVERIFY(next.isActive());
        m_db->insert({"c=3"});
    }
    TestDatabase other(m_path);
    QVERIFY(other.rows().contains(QStringLiteral("c=3")));
}

// None of these is the plain decimal form that merges write. Several, such as "+7", "007" and "7
// ", would mean 7 to a lenient number parser, and the test stores a person 7, so accepting one by
// mistake would show.
void PersonManagerTest::malformedPersonUri_data()
{
    QTest::addColumn<QString>("personUri");
    QTest::newRow("prefix only") << "amity://";
    QTest::newRow("letters") << "amity://abc";
    QTest::newRow("negative") << "amity://-1";
    QTest::newRow("plus sign") << "amity://+7";
    QTest::newRow("leading zero") << "amity://007";
    QTest::newRow("trailing blank") << "amity://7 ";
    // A seven from outside ASCII: it counts as a digit in Unicode, but not in a person URI.
    QTest::newRow("other digits") << QString(QStringLiteral("amity://") + QChar(0x0667));
    // Twenty digits, beyond the signed 64-bit maximum 9223372036854775807, which has nineteen.
    QTest::newRow("too large") << "amity://99999999999999999999";
}

// Gives the malformed URI to merging, listing and unmerging, and expects a warning and a failed or
// empty answer from each. In the merges it stands once as the target and once after a valid
// target, since either place must stop the whole merge. The final merge gets 9, one above the
// stored 8, so the refused calls have left nothing behind.
void PersonManagerTest::malformedPersonUri()
{
    QFETCH(QString, personUri);
    const QStringList rows{"a=7", "b=8"};
    createManager(rows);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not merging"));
    QVERIFY(m_manager->mergeContacts({personUri, "c1"}).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not merging"));
    QVERIFY(m_manager->mergeContacts({"amity://8", personUri}).isNull());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Malformed person URI"));
    QVERIFY(m_manager->contactsForPersonUri(personUri).isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not unmerging malformed person URI"));
    QVERIFY(!m_manager->unmergeContact(personUri));

    QCOMPARE(m_db->rows(), rows);
    QCOMPARE(changesBeforeMarker(), QStringList());
    // The next new person still gets a fresh identifier.
    QCOMPARE(m_manager->mergeContacts({"c1", "c2"}), QStringLiteral("amity://9"));
}

// A person URI removes all rows of that person, a contact URI only its own row. The order in the
// changes column is the order in which the removals are announced.
void PersonManagerTest::unmerge_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("person") << QStringList{"a=3", "b=3", "c=4"} << "amity://3" << QStringList{"c=4"}
                            << QStringList{"removed a", "removed b"};
    QTest::newRow("contact") << QStringList{"a=3", "b=3"} << "a" << QStringList{"b=3"}
                             << QStringList{"removed a"};
    // Nothing to remove counts as success, and with no contact concerned there is nothing to
    // announce.
    QTest::newRow("person without rows")
        << QStringList{"c=4"} << "amity://9" << QStringList{"c=4"} << QStringList{};
    // A contact without a row is announced as removed all the same. changesBeforeMarker builds on
    // this: it is how a marker can travel the bus without touching the table.
    QTest::newRow("contact in no person")
        << QStringList{"c=4"} << "zz" << QStringList{"c=4"} << QStringList{"removed zz"};
}

void PersonManagerTest::unmerge()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, id);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QStringList, changes);

    createManager(rows);
    QVERIFY(m_manager->unmergeContact(id));
    QVERIFY(m_recorder->changes.isEmpty());
    QCOMPARE(m_db->rows(), rowsAfter);
    // Each change is heard exactly once, through the bus.
    QCOMPARE(changesBeforeMarker(), changes);
}

void PersonManagerTest::lookups()
{
    createManager({"a=3", "b=3", "c=12"});

    const QMultiHash<QString, QString> persons = m_manager->allPersons();
    QCOMPARE(persons.size(), 3);
    // The hash gives no useful order for the values of one key, so they are sorted before the
    // comparison.
    QStringList three = persons.values(QStringLiteral("amity://3"));
    std::sort(three.begin(), three.end());
    QCOMPARE(three, (QStringList{"a", "b"}));
    QCOMPARE(persons.values(QStringLiteral("amity://12")), QStringList{"c"});

    QCOMPARE(m_manager->contactsForPersonUri(QStringLiteral("amity://12")), QStringList{"c"});
    QVERIFY(m_manager->contactsForPersonUri(QStringLiteral("amity://5")).isEmpty());
    // A contact URI names no person: c is stored, yet asking for it as a person gives an empty
    // list.
    QVERIFY(m_manager->contactsForPersonUri(QStringLiteral("c")).isEmpty());
    QCOMPARE(m_manager->personUriForContact(QStringLiteral("c")), QStringLiteral("amity://12"));
    QVERIFY(m_manager->personUriForContact(QStringLiteral("nobody")).isNull());
    // The prefix test is case-sensitive: this is a contact URI.
    QVERIFY(m_manager->contactsForPersonUri(QStringLiteral("Amity://3")).isEmpty());
}

void PersonManagerTest::allPersonsRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("expected");

    // Rows of one person that follow each other share their person URI;
    // every row must still come out under its own person.
    QTest::newRow("runs") << QStringList{"a=3", "b=3", "c=12", "d=12", "e=12"}
                          << QStringList{"amity://12 c", "amity://12 d", "amity://12 e",
                                         "amity://3 a", "amity://3 b"};
    QTest::newRow("interleaved") << QStringList{"a=3", "b=5", "c=3", "d=5", "e=3"}
                                 << QStringList{"amity://3 a", "amity://3 c", "amity://3 e",
                                                "amity://5 b", "amity://5 d"};
    QTest::newRow("numbers and text")
        << QStringList{"a=7", "b=abc", "c=abc", "d=7", "e=2.5", "f=2.5", "g=", "h=7"}
        << QStringList{"amity:// g",  "amity://2.5 e", "amity://2.5 f", "amity://7 a",
                       "amity://7 d", "amity://7 h",   "amity://abc b", "amity://abc c"};
}

void PersonManagerTest::allPersonsRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    createManager(rows);
    const QMultiHash<QString, QString> persons = m_manager->allPersons();
    QStringList listed;
    for (auto it = persons.constBegin(); it != persons.constEnd(); ++it)
        listed << it.key() + QLatin1Char(' ') + it.value();
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, expected);
}

void PersonManagerTest::contactUnmergeReachesOtherListeners()
{
    createManager({"a=3", "b=3"});
    // A second manager stands for another process: it hears only the bus.
    PersonManager other(m_path);
    QSignalSpy removed(&other, &PersonManager::contactRemovedFromPerson);

    QVERIFY(m_manager->unmergeContact(QStringLiteral("a")));
    // The call above does not run the event loop, so the broadcast cannot slip past before this
    // wait starts.
    QVERIFY(removed.wait());
    QCOMPARE(removed.takeFirst().at(0).toString(), QStringLiteral("a"));
    QCOMPARE(changesBeforeMarker(), QStringList{"removed a"});
    QCOMPARE(other.contactsForPersonUri(QStringLiteral("amity://3")), QStringList{"b"});
}

// A manager without a database stays a usable object: lookups give empty answers, and writes warn
// and report failure. Nothing it was asked to do may reach the bus.
void PersonManagerTest::unopenableDatabase()
{
    // A working manager next to the broken one, needed to send the marker at the end.
    createManager();
    // A regular file where the database's directory should be: even root
    // cannot create the database there.
    const QString blocker = m_dir->filePath(QStringLiteral("file"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + QStringLiteral("/persondb");

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Couldn't open the database at \"%1\"")
                                                .arg(QRegularExpression::escape(path))));
    PersonManager broken(path);
    ChangeRecorder brokenChanges(&broken);

    QVERIFY(broken.allPersons().isEmpty());
    QVERIFY(broken.contactsForPersonUri(QStringLiteral("amity://1")).isEmpty());
    QVERIFY(broken.personUriForContact(QStringLiteral("a")).isNull());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not begin a transaction"));
    QVERIFY(broken.mergeContacts({"a", "b"}).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not begin a transaction"));
    QVERIFY(!broken.unmergeContact(QStringLiteral("a")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not begin a transaction"));
    QVERIFY(!broken.unmergeContact(QStringLiteral("amity://1")));

    // Sent from the same bus connection, so it arrives after anything the
    // broken manager might have sent.
    QCOMPARE(changesBeforeMarker(), QStringList());
    // The one change is the marker sent by the working manager: the broken one still listens to
    // the bus, and had it announced anything itself, that would be counted here as well.
    QCOMPARE(brokenChanges.changes.size(), 1);
}

// The single-merge counterpart of failedGroupsCommitSendsNothing. The reader has to roll back
// before the merge is repeated, or the second commit would meet the same lock; that repeat then
// succeeds and is announced exactly once.
void PersonManagerTest::failedCommitSendsNothing()
{
    createManager({"a=3"});
    QSqlDatabase connection = managerConnection(m_path);
    QVERIFY(connection.isOpen());
    // Keep the test short: give up on the lock quickly.
    QVERIFY(QSqlQuery(connection).exec(QStringLiteral("PRAGMA busy_timeout = 50")));

    // An open read transaction elsewhere: the merge can take the writer lock
    // and run its statements, but its commit cannot get the exclusive lock.
    TestDatabase reader(m_path);
    QVERIFY(reader.exec(QStringLiteral("BEGIN")));
    QVERIFY(reader.exec(QStringLiteral("SELECT COUNT(*) FROM persons")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not commit"));
    QVERIFY(m_manager->mergeContacts({"amity://3", "c1"}).isNull());
    QVERIFY(reader.exec(QStringLiteral("ROLLBACK")));

    QCOMPARE(m_db->rows(), QStringList{"a=3"});
    QCOMPARE(changesBeforeMarker(), QStringList());
    // The failed transaction was rolled back, so the connection is usable.
    QCOMPARE(m_manager->mergeContacts({"amity://3", "c1"}), QStringLiteral("amity://3"));
    QCOMPARE(changesBeforeMarker(), QStringList{"added c1 amity://3"});
}

// Here the manager fails at the start of its transaction, not at the commit as in
// failedCommitSendsNothing, because it asks for the writer lock before running any statement.
void PersonManagerTest::writerLockHeldElsewhere()
{
    createManager({"a=3", "b=3"});
    QVERIFY(QSqlQuery(managerConnection(m_path)).exec(QStringLiteral("PRAGMA busy_timeout = 50")));

    TestDatabase writer(m_path);
    // Plain BEGIN would take no lock yet; IMMEDIATE takes the writer lock at once and keeps every
    // other writer out.
    QVERIFY(writer.exec(QStringLiteral("BEGIN IMMEDIATE")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not begin a transaction"));
    QVERIFY(m_manager->mergeContacts({"c1", "c2"}).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not begin a transaction"));
    QVERIFY(!m_manager->unmergeContact(QStringLiteral("a")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not begin a transaction"));
    QVERIFY(!m_manager->unmergeContact(QStringLiteral("amity://3")));
    // Must come before changesBeforeMarker: the marker is an unmerge and needs the writer lock
    // too, so with the lock still held it would never be sent.
    QVERIFY(writer.exec(QStringLiteral("ROLLBACK")));

    QCOMPARE(m_db->rows(), (QStringList{"a=3", "b=3"}));
    QCOMPARE(changesBeforeMarker(), QStringList());
}

// Qt's database connections are named and shared by the whole process. Two managers on one path
// must not depend on the same one, or destroying the second would close the database under the
// first.
void PersonManagerTest::secondManagerLeavesFirstWorking()
{
    createManager({"a=3"});
    {
        PersonManager second(m_path);
        QCOMPARE(second.personUriForContact(QStringLiteral("a")), QStringLiteral("amity://3"));
    }
    QCOMPARE(m_manager->personUriForContact(QStringLiteral("a")), QStringLiteral("amity://3"));
    QCOMPARE(m_manager->mergeContacts({"amity://3", "b"}), QStringLiteral("amity://3"));
    QCOMPARE(m_db->rows(), (QStringList{"a=3", "b=3"}));
}

// The stored number is 2^63 - 1, the largest a signed 64-bit integer holds, so the usual "highest
// plus one" would overflow.
void PersonManagerTest::newIdentifierSkipsUnusableMaximum()
{
    // An identifier at the top of the integer range has no successor; no
    // guessed identifier is used.
    createManager({"a=9223372036854775807"});
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^The person table holds an unusable identifier"));
    QVERIFY(m_manager->mergeContacts({"c1", "c2"}).isNull());
    QCOMPARE(m_db->rows(), QStringList{"a=9223372036854775807"});
    QCOMPARE(changesBeforeMarker(), QStringList());
}

void PersonManagerTest::nonNumericStoredPersons()
{
    // Identifiers that no merge writes, as an older or foreign writer left
    // them: text, empty, a real number.
    createManager({"t1=abc", "t2=abc", "e=", "r=2.5", "n=4", "m=0004"});
    // "0004" has become 4 because the column turns text that is a complete number into one. "abc"
    // and the empty string cannot be converted and stay text.
    QCOMPARE(m_db->rows(), (QStringList{"e=", "m=4", "n=4", "r=2.5", "t1=abc", "t2=abc"}));

    // Shown and listed like every other person.
    const QMultiHash<QString, QString> persons = m_manager->allPersons();
    // Six rows but four persons: abc holds t1 and t2, 4 holds n and m, and 2.5 and the empty one
    // hold a contact each.
    QCOMPARE(persons.uniqueKeys().size(), 4);
    QCOMPARE(persons.values(QStringLiteral("amity://abc")).size(), 2);
    QCOMPARE(persons.value(QStringLiteral("amity://")), QStringLiteral("e"));
    QCOMPARE(m_manager->personUriForContact(QStringLiteral("t1")), QStringLiteral("amity://abc"));
    QStringList contacts = m_manager->contactsForPersonUri(QStringLiteral("amity://abc"));
    std::sort(contacts.begin(), contacts.end());
    QCOMPARE(contacts, (QStringList{"t1", "t2"}));
    QCOMPARE(m_manager->contactsForPersonUri(QStringLiteral("amity://2.5")), QStringList{"r"});
    // A text form that only SQLite would read as a number names nobody.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Malformed person URI"));
    QVERIFY(m_manager->contactsForPersonUri(QStringLiteral("amity://04")).isEmpty());

    // New persons count only the numeric identifiers.
    QCOMPARE(m_manager->mergeContacts({"c1", "c2"}), QStringLiteral("amity://5"));
    QCOMPARE(changesBeforeMarker(), (QStringList{"added c1 amity://5", "added c2 amity://5"}));

    // Unmerged contact by contact, dissolved as a whole.
    QVERIFY(m_manager->unmergeContact(QStringLiteral("t1")));
    QVERIFY(m_manager->unmergeContact(QStringLiteral("amity://abc")));
    QVERIFY(m_manager->unmergeContact(QStringLiteral("amity://")));
    // t1 was taken out by itself first, so dissolving abc afterwards finds and announces only t2.
    // The bare prefix dissolves the person stored as an empty string, which held e.
    QCOMPARE(changesBeforeMarker(), (QStringList{"removed t1", "removed t2", "removed e"}));
    QCOMPARE(m_db->rows(), (QStringList{"c1=5", "c2=5", "m=4", "n=4", "r=2.5"}));

    // Still no merge target: merges only ever write numeric identifiers.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not merging"));
    // Refused although a row holds exactly this person: r can be listed under 2.5, but no contact
    // can be added to it.
    QVERIFY(m_manager->mergeContacts({"amity://2.5", "c3"}).isNull());
}

void PersonManagerTest::newIdentifierAboveOddRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("expected");

    // SQLite orders numbers before text, so the largest number is read from
    // the index; where it is no usable integer, every identifier is read.
    QTest::newRow("integers and text") << QStringList{"a=3", "b=12", "t=abc"} << "amity://13";
    // The largest number is 7.5, which is no integer, so the integers decide: 4 gives 5. The new
    // number may lie below the fraction, as it only has to differ from the persons in use.
    QTest::newRow("a fraction on top") << QStringList{"a=4", "r=7.5"} << "amity://5";
    // New persons start at 1 even when the highest stored number is negative; counting on from -3
    // would give -2, which is no valid person URI.
    QTest::newRow("only a negative number") << QStringList{"n=-3"} << "amity://1";
    // "9x" is text and is not read as the number 9, so the result is 1 and not 10.
    QTest::newRow("a negative number and text") << QStringList{"n=-3", "t=9x"} << "amity://1";
}

void PersonManagerTest::newIdentifierAboveOddRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, expected);
    createManager(rows);
    QCOMPARE(m_manager->mergeContacts({"c1", "c2"}), expected);
}

void PersonManagerTest::identifierNeverReused_data()
{
    // Steps as "merge A,B" and "unmerge URI"; the merge that follows them
    // gets the identifier @p next.
    QTest::addColumn<bool>("textColumn");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("next");

    // The table is empty again after the unmerge, so its rows alone would suggest 1. Getting 2
    // requires a highest number remembered apart from the rows.
    QTest::newRow("dissolved person")
        << false << QStringList{} << QStringList{"merge a,b", "unmerge amity://1"} << "amity://2";
    QTest::newRow("last contact taken out")
        << false << QStringList{} << QStringList{"merge a,b", "unmerge a", "unmerge b"}
        << "amity://2";
    // The steps create persons 1 and 2, then move c and d into 1. No row holds 2 any more, yet the
    // next person is 3.
    QTest::newRow("highest person merged into another")
        << false << QStringList{}
        << QStringList{"merge a,b", "merge c,d", "merge amity://1,amity://2"} << "amity://3";
    // A number that came in through a caller's URI counts like one handed out: after person 8 has
    // existed, the next is 9.
    QTest::newRow("person made by its URI, then dissolved")
        << false << QStringList{} << QStringList{"merge amity://8,a", "unmerge amity://8"}
        << "amity://9";
    // A database written before the mark was kept learns it from its rows.
    QTest::newRow("older database, dissolved person")
        << false << QStringList{"a=5", "b=5"} << QStringList{"unmerge amity://5"} << "amity://6";
    // Taking out the last contact by its own URI also ends person 5, so this path has to remember
    // the number just as dissolving the person does.
    QTest::newRow("older database, last contact taken out")
        << false << QStringList{"a=5"} << QStringList{"unmerge a"} << "amity://6";
    // Another program declared the column TEXT: "10" sorts before "9" as text.
    QTest::newRow("text column") << true << QStringList{"a=9", "b=10"} << QStringList{}
                                 << "amity://11";
    // Compared as text the highest would be 9, and 10 would be handed out a second time once b is
    // gone. Compared as numbers it is 10, which gives 11.
    QTest::newRow("text column, dissolved")
        << true << QStringList{"a=9", "b=10"} << QStringList{"unmerge amity://10"} << "amity://11";
}

void PersonManagerTest::identifierNeverReused()
{
    QFETCH(bool, textColumn);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, steps);
    QFETCH(QString, next);
    // Replaces the table before createManager, so that the rows are stored as text and the manager
    // finds the foreign declaration when it opens the file.
    if (textColumn) {
        QVERIFY(m_db->exec(QStringLiteral("DROP TABLE persons")));
        QVERIFY(m_db->exec(QStringLiteral(
            "CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID TEXT NOT NULL)")));
    }
    createManager(rows);
    for (const QString &step : qAsConst(steps)) {
        // Everything after the first blank: "merge a,b" gives "a,b", which is split at the commas
        // below.
        const QString argument = step.section(QLatin1Char(' '), 1);
        // "unmerge" does not start with "merge", so this test is enough to tell the two steps
        // apart.
        if (step.startsWith(QLatin1String("merge")))
            QVERIFY(!m_manager->mergeContacts(argument.split(QLatin1Char(','))).isNull());
        else
            QVERIFY(m_manager->unmergeContact(argument));
    }
    QCOMPARE(m_manager->mergeContacts({"x", "y"}), next);
    // And once more, from a manager that opens the file afresh.
    QVERIFY(m_manager->unmergeContact(next));
    // The person was dissolved just before, so its number is in no row, and a new manager can know
    // it only from the file. The new object is built before reset() destroys the old one, so both
    // have the file open for a moment.
    m_manager.reset(new PersonManager(m_path));
    m_recorder.reset(new ChangeRecorder(m_manager.get()));
    const qlonglong number = next.mid(8).toLongLong();
    // For the first data row: x and y became person 2, that was dissolved, and the reopened store
    // has to answer 3.
    QCOMPARE(m_manager->mergeContacts({"x", "y"}), QStringLiteral("amity://%1").arg(number + 1));
}

void PersonManagerTest::damagedDatabaseNeverWritten_data()
{
    QTest::addColumn<QByteArray>("damage"); // "garbage" or "truncated"
    QTest::newRow("not a database") << QByteArray("garbage");
    // Half of the file is kept, so it still starts like a real database, unlike the garbage. The
    // manager has to notice the missing rest before it writes anything.
    QTest::newRow("cut short") << QByteArray("truncated");
}

// Damages the file in one of two ways, keeps a copy of its bytes, and expects them unchanged after
// opening the store and trying each kind of write. createManager is not used, since it would
// insert rows through a connection that is closed here.
void PersonManagerTest::damagedDatabaseNeverWritten()
{
    QFETCH(QByteArray, damage);
    // Closes the test's own connection before the file is overwritten or replaced underneath it.
    m_db.reset();
    QFile file(m_path);
    if (damage == "garbage") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        file.close();
    } else {
        {
            // The inner scope closes this connection, so that everything is in the file before it
            // is cut.
            TestDatabase full(m_path);
            QStringList rows;
            // Two contacts per person: i = 0 and 1 give person 1, and i = 2999 gives 1500.
            for (int i = 0; i < 3000; ++i)
                rows << QStringLiteral("contact-with-a-long-uri-%1=%2").arg(i).arg(i / 2 + 1);
            // One transaction for all 3000 inserts; otherwise each would be committed on its own,
            // which is far slower.
            QVERIFY(full.exec(QStringLiteral("BEGIN")));
            full.insert(rows);
            QVERIFY(full.exec(QStringLiteral("COMMIT")));
        }
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Makes sure that the table fills several pages, so that halving the file really takes
        // away part of the data.
        QVERIFY(file.size() > 3 * 4096);
        QVERIFY(file.resize(file.size() / 2));
        file.close();
    }
    // The copy is taken after the damage and before the manager opens the file, so a write made
    // during opening would show as well.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Couldn't open the database at"));
    PersonManager broken(m_path);
    QVERIFY(!broken.databaseError().isEmpty());
    QVERIFY(broken.databaseError().startsWith(m_path));
    QVERIFY(broken.allPersons().isEmpty());
    // A different warning from that of unopenableDatabase: there no transaction could begin, while
    // here the manager declines to write because of what it found on opening.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not changing the database"));
    QVERIFY(broken.mergeContacts({"a", "b"}).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not changing the database"));
    QVERIFY(!broken.unmergeContact(QStringLiteral("amity://1")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not changing the database"));
    QVERIFY(!broken.keepApart({"a", "b"}));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void PersonManagerTest::unusableBroadcastIgnored_data()
{
    QTest::addColumn<QStringList>("arguments"); // one argument: a removal; two: an addition

    QTest::newRow("empty person") << QStringList{"c1", ""};
    QTest::newRow("contact as person") << QStringList{"c1", "c2"};
    QTest::newRow("malformed person") << QStringList{"c1", "amity://abc"};
    // More than ten million digits, so the URI has the right prefix and digits only, but no number
    // that could be stored. It has to be refused with a warning like the short ones.
    QTest::newRow("huge person") << QStringList{
        "c1", "amity://" + QString(10 * 1024 * 1024, QLatin1Char('1'))};
    QTest::newRow("empty contact") << QStringList{"", "amity://3"};
    QTest::newRow("person as contact") << QStringList{"amity://4", "amity://3"};
    QTest::newRow("removal of empty contact") << QStringList{""};
    QTest::newRow("removal of person") << QStringList{"amity://3"};
}

// Sends one bad announcement that has the right path, interface and signal name, so only its
// arguments can be the reason for ignoring it. The marker then shows that it has been dealt with
// without becoming a change.
void PersonManagerTest::unusableBroadcastIgnored()
{
    QFETCH(QStringList, arguments);
    createManager({"c1=3"});

    // Any process on the bus can send these.
    const bool added = arguments.size() == 2;
    QDBusMessage message = QDBusMessage::createSignal(
        QStringLiteral("/Amity"), QStringLiteral("org.amity.PersonManager"),
        added ? QStringLiteral("ContactAddedToPerson")
              : QStringLiteral("ContactRemovedFromPerson"));
    for (const QString &argument : qAsConst(arguments))
        message << argument;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring an announced"));
    QVERIFY(QDBusConnection::sessionBus().send(message));
    QCOMPARE(changesBeforeMarker(), QStringList());

    // A well-formed broadcast still comes through.
    QDBusMessage good = QDBusMessage::createSignal(QStringLiteral("/Amity"),
                                                   QStringLiteral("org.amity.PersonManager"),
                                                   QStringLiteral("ContactAddedToPerson"));
    // This has to agree with the stored row c1=3: as forgedBroadcastIgnored shows, a join that the
    // table does not confirm is dropped as well.
    good << QStringLiteral("c1") << QStringLiteral("amity://3");
    QVERIFY(QDBusConnection::sessionBus().send(good));
    QCOMPARE(changesBeforeMarker(), QStringList{"added c1 amity://3"});
}

void PersonManagerTest::keepApartWithinOnePersonRefused_data()
{
    // The table holds a and b in person 3, c alone.
    QTest::addColumn<QStringList>("uris");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("two contacts of one person") << QStringList{"a", "b"} << false;
    QTest::newRow("a person and its contact") << QStringList{"amity://3", "b"} << false;
    // The conflict is between the first and the last URI, with an unrelated contact in between, so
    // comparing neighbours would not find it.
    QTest::newRow("its contact and the person") << QStringList{"a", "c", "amity://3"} << false;
    QTest::newRow("contacts of two persons") << QStringList{"a", "c"} << true;
    QTest::newRow("a person and another contact") << QStringList{"amity://3", "c"} << true;
}

void PersonManagerTest::keepApartWithinOnePersonRefused()
{
    QFETCH(QStringList, uris);
    QFETCH(bool, recorded);
    createManager({"a=3", "b=3"});
    if (!recorded)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not keeping apart .* one person"));
    QCOMPARE(m_manager->keepApart(uris), recorded);
    // A refusal records nothing at all, not even the pair a and c of the third data row, which
    // would have been acceptable by itself.
    QCOMPARE(m_manager->keptApartContacts().isEmpty(), !recorded);
    QCOMPARE(m_db->rows(), (QStringList{"a=3", "b=3"}));
}

// The table decides what is believed. A join comes through only if the contact is stored in that
// person, and a removal if the contact has no row. A removal of a stored contact depends on the
// broadcast after it: it comes through if the contact then joins its stored person, and is dropped
// with a warning otherwise.
void PersonManagerTest::forgedBroadcastIgnored_data()
{
    // Each broadcast as "CONTACT" (a removal) or "CONTACT PERSON" (a join),
    // sent in order by another connection; the table holds c1 and c2 in
    // person 3.
    QTest::addColumn<QStringList>("broadcasts");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("warnings");

    QTest::newRow("stored contact into another person")
        << QStringList{"c1 amity://7"} << QStringList{} << 1;
    QTest::newRow("unstored contact into a person")
        << QStringList{"c9 amity://3"} << QStringList{} << 1;
    QTest::newRow("stored contact removed") << QStringList{"c1"} << QStringList{} << 1;
    // The join that follows concerns c2, so it does not explain the removal of c1. That removal is
    // dropped, while the join itself matches the table and comes through.
    QTest::newRow("stored contact removed, then another joins")
        << QStringList{"c1", "c2 amity://3"} << QStringList{"added c2 amity://3"} << 1;
    QTest::newRow("unstored contact removed")
        << QStringList{"c9"} << QStringList{"removed c9"} << 0;
    // What a merge of two persons sends for each contact it moves.
    QTest::newRow("moved into its stored person")
        << QStringList{"c1", "c1 amity://3", "c2", "c2 amity://3"}
        << QStringList{"removed c1", "added c1 amity://3", "removed c2", "added c2 amity://3"} << 0;
}

void PersonManagerTest::forgedBroadcastIgnored()
{
    QFETCH(QStringList, broadcasts);
    QFETCH(QStringList, changes);
    QFETCH(int, warnings);
    createManager({"c1=3", "c2=3"});

    // Another connection, as another process on the bus would be.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
    // A named connection of its own has a separate sender name on the bus, although it belongs to
    // the same process.
    QVERIFY(other.isConnected());
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring an announced"));
    for (const QString &broadcast : qAsConst(broadcasts)) {
        const QStringList arguments = broadcast.split(QLatin1Char(' '));
        QDBusMessage message = QDBusMessage::createSignal(
            QStringLiteral("/Amity"), QStringLiteral("org.amity.PersonManager"),
            arguments.size() == 2 ? QStringLiteral("ContactAddedToPerson")
                                  : QStringLiteral("ContactRemovedFromPerson"));
        for (const QString &argument : arguments)
            message << argument;
        QVERIFY(other.send(message));
    }
    // Ends with a removal the table agrees with, which arrives after them.
    QDBusMessage marker = QDBusMessage::createSignal(QStringLiteral("/Amity"),
                                                     QStringLiteral("org.amity.PersonManager"),
                                                     QStringLiteral("ContactRemovedFromPerson"));
    marker << QStringLiteral("marker");
    QVERIFY(other.send(marker));
    // changesBeforeMarker would not do here: its marker leaves on the manager's connection, and
    // the bus keeps order only among messages of one sender. The macro runs the event loop while
    // it waits.
    QTRY_VERIFY(m_recorder->changes.contains(QStringLiteral("removed marker")));
    m_recorder->changes.removeAll(QStringLiteral("removed marker"));
    QCOMPARE(m_recorder->changes, changes);
    // Drops the name, so that the next data row opens a new connection instead of getting this one
    // back.
    QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
}

// The first call fixes the path, and later calls return the same object whatever path they pass.
// No other test here uses instance(), so none of them depends on a manager whose path was chosen
// elsewhere.
void PersonManagerTest::instanceKeepsFirstPath()
{
    const QString first = m_dir->filePath(QStringLiteral("first"));
    const QString second = m_dir->filePath(QStringLiteral("second"));
    PersonManager *manager = PersonManager::instance(first);
    QVERIFY(manager);
    QCOMPARE(PersonManager::instance(second), manager);
    QCOMPARE(PersonManager::instance(), manager);

    // The free functions take no path; the rows turning up in the first file show that they work
    // on the shared instance.
    QCOMPARE(Amity::mergeContacts({"a", "b"}), QStringLiteral("amity://1"));
    QVERIFY(Amity::unmergeContact(QStringLiteral("a")));
    QCOMPARE(TestDatabase(first).rows(), QStringList{"b=1"});
    // The ignored path was not even opened, as opening a database there would have created the
    // file.
    QVERIFY(!QFile::exists(second));
}

// Creates an application object without a GUI: the bus needs an event loop to deliver signals, but
// the tests need no display.
QTEST_GUILESS_MAIN(PersonManagerTest)
#include "tst_personmanager.moc"
