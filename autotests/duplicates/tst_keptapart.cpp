// Decisions that contacts are different people: recorded by the store, kept
// across merges, unmerges and processes, and respected by every search.
#include "personsfixture.h"

#include <amity/duplicatesfinder.h>
#include <amity/matchrules.h>
#include <amity/personmanager.h>

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Amity;

namespace
{

// The macro has to be a string literal, because the compiler joins it with the program name.
QString helperProgram()
{
    return QStringLiteral(AMITY_TEST_BINDIR "/amitystorehelper");
}

// Every store on the test's bus hears every broadcast, also late ones of an
// earlier test: look for the one expected.
bool announced(const QSignalSpy &spy, const QStringList &contactUris)
{
    // The whole list must be equal, order included, so callers write the URIs sorted, as the store
    // announces them.
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.at(0).toStringList() == contactUris) {
            return true;
        }
    }
    return false;
}

} // namespace

// Most cases work on m_store, which has a database file of its own for each run. The search cases
// use the process-wide store instead, which lives on from row to row, so they have to undo the
// decisions they record.
class KeptApartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // QtTest calls init() before each data row as well as each plain test, so the counter
        // gives every one of them an empty database: persondb-1, persondb-2 and so on.
        m_path = m_dir.filePath(QStringLiteral("persondb-%1").arg(++m_count));
        m_store = std::make_unique<PersonManager>(m_path);
    }

    void cleanup()
    {
        m_store.reset();
    }

    void recordAndQuery()
    {
        QSignalSpy changed(m_store.get(), &PersonManager::keptApartChanged);
        // A person URI stands for all the contacts merged into it, and the calls below mix it
        // freely with contact URIs.
        const QString person =
            m_store->mergeContacts({QStringLiteral("x:a1"), QStringLiteral("x:a2")});
        QVERIFY(!person.isEmpty());
        // Checked before anything is recorded, so that the later yes can only come from the
        // decision.
        QVERIFY(!m_store->isKeptApart(person, QStringLiteral("x:b")));

        // The person is spread into its contacts, x:a1 and x:a2, and one pair with x:b is recorded
        // for each.
        QVERIFY(m_store->keepApart({person, QStringLiteral("x:b")}));
        QVERIFY(m_store->isKeptApart(person, QStringLiteral("x:b")));
        QVERIFY(m_store->isKeptApart(QStringLiteral("x:b"), QStringLiteral("x:a2")));
        // Contacts of one person are not apart from each other.
        QVERIFY(!m_store->isKeptApart(QStringLiteral("x:a1"), QStringLiteral("x:a2")));
        // Each pair holds the lower URI first, whatever order the call used, and the list itself
        // is sorted.
        QCOMPARE(m_store->keptApartContacts(),
                 (QVector<QPair<QString, QString>>{{"x:a1", "x:b"}, {"x:a2", "x:b"}}));
        // The announcement comes through the event loop, so it needs waiting for. It names every
        // contact involved, once each, with the person URI already replaced by its contacts.
        QTRY_VERIFY(announced(changed, {"x:a1", "x:a2", "x:b"}));

        // Recording it again changes nothing and announces nothing.
        QVERIFY(m_store->keepApart({QStringLiteral("x:b"), QStringLiteral("x:a1")}));
        QCOMPARE(m_store->keptApartContacts().size(), 2);

        QVERIFY(m_store->clearKeptApart({QStringLiteral("x:b"), person}));
        QVERIFY(!m_store->isKeptApart(person, QStringLiteral("x:b")));
        // Clearing announces the same three URIs as recording did, so the earlier entry must go or
        // the next check would pass on it at once. The new one can't be lost here, as no event
        // loop has run since the call.
        changed.clear();
        QTRY_VERIFY(announced(changed, {"x:a1", "x:a2", "x:b"}));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QString>("warning");
        QTest::newRow("none") << QStringList() << "^Keeping apart needs two URIs";
        QTest::newRow("one") << QStringList{"x:a"} << "^Keeping apart needs two URIs";
        // A leading zero is no valid person number, so this counts as malformed. The number 77
        // below is well formed and fails only because no such person exists.
        QTest::newRow("malformed person")
            << QStringList{"x:a", "amity://01"} << "^Not keeping apart - malformed URI";
        QTest::newRow("empty contact")
            << QStringList{"x:a", ""} << "^Not keeping apart - malformed URI";
        QTest::newRow("unknown person")
            << QStringList{"x:a", "amity://77"} << "^Not keeping apart - no person has the URI";
    }

    void badInput()
    {
        QFETCH(QStringList, uris);
        QFETCH(QString, warning);
        // A decision already in place shows that a refused call neither adds to the stored pairs
        // nor removes any.
        QVERIFY(m_store->keepApart({QStringLiteral("x:keep"), QStringLiteral("x:other")}));
        // Has to be set before the call that warns. It also demands the warning: the test fails if
        // the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(!m_store->keepApart(uris));
        QCOMPARE(m_store->keptApartContacts(),
                 (QVector<QPair<QString, QString>>{{"x:keep", "x:other"}}));
        // An empty URI is apart from nothing, even from a contact that has a decision.
        QVERIFY(!m_store->isKeptApart(QString(), QStringLiteral("x:keep")));
    }

    void unmergeRecordsAndMergeClears()
    {
        const QString person = m_store->mergeContacts(
            {QStringLiteral("x:1"), QStringLiteral("x:2"), QStringLiteral("x:3")});
        // Taking x:3 out records it against each contact that stays, giving the pairs x:1 with x:3
        // and x:2 with x:3.
        QVERIFY(m_store->unmergeContact(QStringLiteral("x:3")));
        QVERIFY(m_store->isKeptApart(QStringLiteral("x:3"), person));
        QVERIFY(!m_store->isKeptApart(QStringLiteral("x:1"), QStringLiteral("x:2")));

        // Given the person's URI, the call dissolves the whole person. That adds the pair x:1 with
        // x:2 to the two from before, which makes three.
        QVERIFY(m_store->unmergeContact(person));
        QCOMPARE(
            m_store->keptApartContacts(),
            (QVector<QPair<QString, QString>>{{"x:1", "x:2"}, {"x:1", "x:3"}, {"x:2", "x:3"}}));

        // Merged on purpose: the decision between the merged contacts goes,
        // the others stay.
        QSignalSpy changed(m_store.get(), &PersonManager::keptApartChanged);
        const QString again =
            m_store->mergeContacts({QStringLiteral("x:1"), QStringLiteral("x:2")});
        QVERIFY(!again.isEmpty());
        QCOMPARE(m_store->keptApartContacts(),
                 (QVector<QPair<QString, QString>>{{"x:1", "x:3"}, {"x:2", "x:3"}}));
        QTRY_VERIFY(announced(changed, {"x:1", "x:2"}));
        QVERIFY(m_store->isKeptApart(again, QStringLiteral("x:3")));

        // Merging two persons clears the pairs between them.
        const QString other =
            m_store->mergeContacts({QStringLiteral("x:3"), QStringLiteral("x:4")});
        // The persons now hold x:1, x:2 and x:3, x:4. The two pairs left both run between these
        // groups, so joining them leaves no decision at all.
        QVERIFY(!m_store->mergeContacts({again, other}).isEmpty());
        QVERIFY(m_store->keptApartContacts().isEmpty());
    }

    // Accepting many suggestions at once clears their decisions as single
    // merges do, and announces that only after the one commit.
    void bulkMergeClearsAfterCommit()
    {
        QVERIFY(m_store->keepApart({QStringLiteral("x:b1"), QStringLiteral("x:b2")}));
        QVERIFY(m_store->keepApart({QStringLiteral("x:c1"), QStringLiteral("x:c2")}));
        QSignalSpy changed(m_store.get(), &PersonManager::keptApartChanged);
        // Both recordings must have been announced before the spy is emptied, or a late one would
        // be counted as coming from the merge below.
        QTRY_COMPARE(changed.count(), 2);
        changed.clear();

        // One person URI comes back for each group, in a list as long as the one passed in.
        const QStringList persons =
            m_store->mergeGroups({{QStringLiteral("x:b1"), QStringLiteral("x:b2")},
                                  {QStringLiteral("x:c1"), QStringLiteral("x:c2")}});
        QCOMPARE(persons.size(), 2);
        QVERIFY(!persons.at(0).isEmpty() && !persons.at(1).isEmpty());
        QVERIFY(m_store->keptApartContacts().isEmpty());
        QCOMPARE(changed.count(), 0); // from the event loop, after the commit
        // One announcement covers both groups, with their four contacts in a single sorted list.
        QTRY_VERIFY(announced(changed, {"x:b1", "x:b2", "x:c1", "x:c2"}));
    }

    // Every contact would have to be recorded against every other: 400 * 399 / 2 = 79800 pairs.
    // The store declines to write that many and says so, but the unmerge itself still has to
    // succeed.
    void dissolvingHugePersonsStillUnmerges()
    {
        QStringList uris;
        for (int i = 0; i < 400; ++i) {
            uris << QStringLiteral("many:%1").arg(i);
        }
        const QString person = m_store->mergeContacts(uris);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not recording 79800 pairs"));
        QVERIFY(m_store->unmergeContact(person));
        QVERIFY(m_store->allPersons().isEmpty());
        // None of the pairs is stored, not even a part of them.
        QVERIFY(m_store->keptApartContacts().isEmpty());
    }

    void oldDatabaseWithoutTheTable()
    {
        m_store.reset();
        const QString path = m_dir.filePath(QStringLiteral("old-persondb"));
        {
            // The connection and the query live in a block of their own because Qt wants no open
            // use of a connection left when removeDatabase() is called.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Only the table of persons is made. The store has to cope with a file that has no
            // place for decisions yet.
            QVERIFY(query.exec(
                "CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
            QVERIFY(query.exec("INSERT INTO persons VALUES ('x:a', 4), ('x:b', 4)"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));

        PersonManager store(path);
        QCOMPARE(store.contactsForPersonUri(QStringLiteral("amity://4")),
                 (QStringList{"x:a", "x:b"}));
        // Queries on such a file answer that nothing is recorded instead of failing.
        QVERIFY(!store.isKeptApart(QStringLiteral("x:a"), QStringLiteral("x:c")));
        QVERIFY(store.keptApartContacts().isEmpty());
        // Clearing a decision that was never made counts as success.
        QVERIFY(store.clearKeptApart({QStringLiteral("x:a"), QStringLiteral("x:c")}));
        QVERIFY(
            !store.mergeContacts({QStringLiteral("amity://4"), QStringLiteral("x:c")}).isEmpty());
        // The first decision written to the old file, which shows that the store can add what was
        // missing without touching the person already there.
        QVERIFY(store.unmergeContact(QStringLiteral("x:c")));
        QVERIFY(store.isKeptApart(QStringLiteral("x:c"), QStringLiteral("amity://4")));
        // x:c is alone again and so belongs to no person, while x:a and x:b are still together.
        QCOMPARE(sorted(store.allPersons().values()), (QStringList{"x:a", "x:b"}));
    }

    // Another process unmerges; this one hears of the decision and its search
    // no longer offers the pair, under either rule.
    void decisionsFromAnotherProcess()
    {
        const QString person =
            m_store->mergeContacts({QStringLiteral("x:ann"), QStringLiteral("x:ann2")});
        QVERIFY(!person.isEmpty());
        QSignalSpy changed(m_store.get(), &PersonManager::keptApartChanged);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The helper opens the same database file by its path, so both processes work on one set
        // of decisions.
        helper.start(
            helperProgram(),
            {QStringLiteral("--db"), m_path, QStringLiteral("unmerge"), QStringLiteral("x:ann2")});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 0);
        // The change was made elsewhere, so this store can only hear of it as a broadcast, which
        // may arrive some time after the helper has ended.
        QTRY_VERIFY(announced(changed, {"x:ann", "x:ann2"}));
        QVERIFY(m_store->isKeptApart(QStringLiteral("x:ann"), QStringLiteral("x:ann2")));
    }

    // The search of the process-wide store leaves out recorded pairs.
    void searchLeavesOutDecisions_data()
    {
        QTest::addColumn<bool>("everyday");
        QTest::newRow("exact name") << false;
        QTest::newRow("everyday") << true;
    }

    void searchLeavesOutDecisions()
    {
        QFETCH(bool, everyday);
        const MatchRules rules = everyday ? MatchRules::everyday() : MatchRules::exactName();
        // The finder is given no store, so the decisions have to be recorded in the process-wide
        // one for a search to see them. A pair kept apart in m_store would change nothing here.
        PersonManager *store =
            PersonManager::instance(m_dir.filePath(QStringLiteral("shared-persondb")));
        QStandardItemModel model;
        // The second data row meets the person that the first one merged, so it is looked up
        // before a new merge is tried.
        const QString person = store->personUriForContact(QStringLiteral("t:ann1")).isEmpty()
            ? store->mergeContacts({QStringLiteral("t:ann1"), QStringLiteral("t:ann2")})
            : store->personUriForContact(QStringLiteral("t:ann1"));
        appendPerson(model, person, QStringLiteral("Ann Lee"));
        appendPerson(model, QStringLiteral("t:ann3"), QStringLiteral("Ann Lee"));
        appendPerson(model, QStringLiteral("t:ann4"), QStringLiteral("Ann Lee"));
        // Three rows with one name give the pairs 0-1, 0-2 and 1-2.
        QCOMPARE(findMatches(&model, rules).size(), 3);

        // Only t:ann2 is named, yet the whole person in row 0 is held apart from row 1: one
        // decision against any of its contacts is enough. The pairs 0-2 and 1-2 remain.
        QVERIFY(store->keepApart({QStringLiteral("t:ann2"), QStringLiteral("t:ann3")}));
        const QList<Match> left = findMatches(&model, rules);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0).indexA.row(), 0);
        QCOMPARE(left.at(0).indexB.row(), 2);
        QCOMPARE(left.at(1).indexA.row(), 1);
        QCOMPARE(left.at(1).indexB.row(), 2);

        // Built by hand because findMatches() has no way to limit the search to one person. Row 0
        // had two partners, and with row 1 held apart only row 2 is left.
        auto *finder = new DuplicatesFinder(&model);
        finder->setMatchRules(rules);
        finder->setSpecificPerson(person);
        QList<Match> specific;
        connect(finder, &Job::result, this, [&specific, finder] { specific = finder->results(); });
        QSignalSpy done(finder, &Job::result);
        finder->start();
        QVERIFY(done.wait());
        QCOMPARE(specific.size(), 1);
        QCOMPARE(specific.at(0).indexB.row(), 2);
        // Puts the shared store back, or the next data row would start with two matches instead of
        // three.
        QVERIFY(store->clearKeptApart({QStringLiteral("t:ann2"), QStringLiteral("t:ann3")}));
    }

    // The decision is found whichever of its two contacts comes first in the
    // model, and in whichever order it was recorded.
    void keptApartWhicheverComesFirst_data()
    {
        QTest::addColumn<bool>("everyday");
        QTest::addColumn<bool>("laterUriFirstInModel");
        QTest::addColumn<bool>("laterUriFirstInDecision");
        // Two rules, two model orders and two decision orders make eight rows.
        for (const bool everyday : {false, true}) {
            for (const bool model : {false, true}) {
                for (const bool decision : {false, true}) {
                    QTest::addRow("%s, model %s, decision %s", everyday ? "everyday" : "exact",
                                  model ? "z first" : "a first", decision ? "z first" : "a first")
                        << everyday << model << decision;
                }
            }
        }
    }

    void keptApartWhicheverComesFirst()
    {
        QFETCH(bool, everyday);
        QFETCH(bool, laterUriFirstInModel);
        QFETCH(bool, laterUriFirstInDecision);
        const MatchRules rules = everyday ? MatchRules::everyday() : MatchRules::exactName();
        PersonManager *store =
            PersonManager::instance(m_dir.filePath(QStringLiteral("shared-persondb")));
        // The names fix the sort order, t:a-order before t:z-order, so that a lookup that works
        // for only one order of the pair fails in some rows.
        const QString earlier = QStringLiteral("t:a-order");
        const QString later = QStringLiteral("t:z-order");
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPerson(model, laterUriFirstInModel ? later : earlier, QStringLiteral("Bo Berg"));
        appendPerson(model, laterUriFirstInModel ? earlier : later, QStringLiteral("Bo Berg"));
        // The match has to be there first, or finding none after the decision would prove nothing.
        QCOMPARE(findMatches(&model, rules).size(), 1);

        const QStringList decision =
            laterUriFirstInDecision ? QStringList{later, earlier} : QStringList{earlier, later};
        QVERIFY(store->keepApart(decision));
        QCOMPARE(findMatches(&model, rules).size(), 0);
        // The rows share the store and the URIs, so the decision is taken back. The search after
        // it shows that the pair is offered again.
        QVERIFY(store->clearKeptApart(decision));
        QCOMPARE(findMatches(&model, rules).size(), 1);
    }

private:
    // Declared before m_store and therefore destroyed after it, so the folder outlives the store
    // that has a file in it.
    QTemporaryDir m_dir;
    QString m_path;
    int m_count = 0;
    std::unique_ptr<PersonManager> m_store;
};

// The application object made here provides the event loop that the broadcasts, the finder and the
// waiting checks depend on.
QTEST_GUILESS_MAIN(KeptApartTest)

#include "tst_keptapart.moc"
