/*
 * Runs the duplicate search and the merge against a real PersonsModel fed by one fake source.
 * initTestCase() installs the source, then a single test searches for one person and for all,
 * passes the matches to a MatchesSolver and waits until the model shows the merged persons. A last
 * search must find nothing more. Searches and merging are jobs that report through the event loop,
 * so each step waits for a result before the next one begins.
 */
#include "fakecontactsource.h"
#include "matchtostring.h"
#include "personsfixture.h"

#include <amity/duplicatesfinder.h>
#include <amity/matchessolver.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Amity;

using RowPairs = QVector<QPair<int, int>>;

namespace
{

// Serves both as the key the source is installed under and as the scheme of its contact URIs.
const QString sourceId = QStringLiteral("dupe");

QString contactUri(int number)
{
    return sourceId + QStringLiteral("://") + QString::number(number);
}

// The source's contacts dupe://0, dupe://1, ... named @p names in order, its
// first fetch complete from the start.
AmityTest::FakeContactSource *sourceOfNames(const QStringList &names)
{
    auto *source = new AmityTest::FakeContactSource(sourceId);
    for (int i = 0; i < names.size(); ++i) {
        // The position in names becomes the number in the URI, which the test later uses to
        // identify contacts.
        source->insertContactObject(contactUri(i), AmityTest::FakeContact::named(names.at(i)));
    }
    return source;
}

// Reduces matches to row numbers, which can be written down as expected values, unlike model
// indexes.
RowPairs rowPairs(const QList<Match> &matches)
{
    RowPairs pairs;
    for (const Match &match : matches) {
        pairs.append({match.indexA.row(), match.indexB.row()});
    }
    return pairs;
}

} // namespace

// The whole path: search a real persons model, merge every suggestion through
// the store, and the model follows the store's broadcasts on the session bus.
class DuplicatesEndToEndTest : public QObject
{
    Q_OBJECT

private:
    // Runs @p finder and returns what it reported.
    static QList<Match> search(DuplicatesFinder *finder, bool *reported)
    {
        QList<Match> results;
        // Copies the results inside the slot, because the finder deletes itself after reporting
        // and must not be touched once the wait is over.
        QObject::connect(finder, &Job::result, finder, [&results](Job *job) {
            results = static_cast<DuplicatesFinder *>(job)->results();
        });
        QSignalSpy finished(finder, &Job::result);
        finder->start();
        *reported = finished.wait();
        return results;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Contacts dupe://0 to dupe://5, rows 0 to 5 as no person is stored yet.
        const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bob"),
                                QStringLiteral("Ann"), QStringLiteral("Ann"),
                                QStringLiteral("Cid"), QStringLiteral("Bob")};
        // Has to happen before the first PersonsModel is created, so that the model finds this
        // source and no installed ones.
        PersonPluginManager::setDataSourcePlugins({{sourceId, sourceOfNames(names)}});
    }

    void searchAndMergeAll()
    {
        PersonsModel model;
        // Stays attached for the whole test, so a wrong row signal during the merge aborts the run
        // too.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy initialized(&model, &PersonsModel::modelInitialized);
        QVERIFY(initialized.wait());
        QCOMPARE(model.rowCount(), 6);

        bool reported = false;
        auto one = new DuplicatesFinder(&model);
        one->setSpecificPerson(contactUri(2));
        // Row 2 is an Ann, matching rows 0 and 3. The pair {0, 3} is missing because it does not
        // involve row 2, and the lower row comes first in each pair.
        QCOMPARE(rowPairs(search(one, &reported)), (RowPairs{{0, 2}, {2, 3}}));
        QVERIFY(reported);

        const QList<Match> matches = search(new DuplicatesFinder(&model), &reported);
        QVERIFY(reported);
        // The Anns in rows 0, 2 and 3 give three pairs, the Bobs in rows 1 and 5 give one, and Cid
        // in row 4 gives none.
        QCOMPARE(rowPairs(matches), (RowPairs{{0, 2}, {0, 3}, {2, 3}, {1, 5}}));

        // The three Ann pairs overlap, so the solver must join them into one person of three
        // contacts rather than three persons of two.
        auto solver = new MatchesSolver(matches, &model);
        QSignalSpy solved(solver, &Job::result);
        solver->start();
        QVERIFY(solved.wait());

        // Ann and Bob become one row each, appended after Cid, the row left alone.
        QTRY_COMPARE(model.rowCount(), 3);
        // Cid moves from row 4 to row 0 once the five merged contacts have left the top level.
        QCOMPARE(model.index(0, 0).data(PersonsModel::PersonUriRole).toString(), contactUri(4));
        const QStringList expectedContacts[] = {{contactUri(0), contactUri(2), contactUri(3)},
                                                {contactUri(1), contactUri(5)}};
        const QString expectedNames[] = {QStringLiteral("Ann"), QStringLiteral("Bob")};
        for (int i = 0; i < 2; ++i) {
            // Row 0 is Cid, so the merged persons start at row 1.
            const QModelIndex person = model.index(i + 1, 0);
            const QString personUri = person.data(PersonsModel::PersonUriRole).toString();
            // The rest of the URI is chosen when the person is stored, so only its scheme can be
            // checked.
            QVERIFY2(personUri.startsWith(QLatin1String("amity://")), qPrintable(personUri));
            QCOMPARE(person.data(Qt::DisplayRole).toString(), expectedNames[i]);
            // Child rows may arrive after the person row itself, so this retries while the event
            // loop runs.
            QTRY_COMPARE(model.rowCount(person), expectedContacts[i].size());
            QCOMPARE(
                person.data(PersonsModel::ContactsVCardRole).value<AbstractContact::List>().size(),
                expectedContacts[i].size());
            // The store returns the contacts in no set order, while the expected lists are written
            // in sorted order.
            QCOMPARE(sorted(PersonManager::instance()->contactsForPersonUri(personUri)),
                     expectedContacts[i]);
        }

        // Nothing is left to suggest.
        QVERIFY(search(new DuplicatesFinder(&model), &reported).isEmpty());
        QVERIFY(reported);
    }
};

QTEST_GUILESS_MAIN(DuplicatesEndToEndTest)

#include "tst_duplicatesendtoend.moc"
