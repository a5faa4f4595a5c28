/*
 * Checks the duplicate search over a person model against hand-written row pairs and against a
 * plain comparison of every pair. The usual path is to fill a model, start a finder, let the event
 * loop run it, and copy the matches in the result handler before the job deletes itself. A
 * listener therefore has to be connected before control returns to the event loop. Full searches,
 * searches for one person, empty or deleted models and repeated searches are covered, and names
 * drawn from fixed seeds feed the largest comparison.
 */
#include "matchtostring.h"
#include "personsfixture.h"

#include <amity/duplicatesfinder.h>

#include <QAbstractItemModelTester>
#include <QByteArray>
#include <QDate>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace Amity;
using AmityTest::FakeContact;

using RowPairs = QVector<QPair<int, int>>;

namespace
{

// Collects what a finder reports from its result handler, the only place where
// the job may be read: it deletes itself afterwards.
class FinderRun
{
public:
    // Construct this before control returns to the event loop and keep it in place until the
    // result has arrived, because the handler writes through the captured this pointer. The finder
    // is the context object, so the connection ends with it.
    explicit FinderRun(DuplicatesFinder *finder)
    {
        QObject::connect(finder, &Job::result, finder, [this](Job *job) {
            results = static_cast<DuplicatesFinder *>(job)->results();
            ++resultCount;
        });
    }

    QList<Match> results;
    // Tells a finished search without matches from one that has not reported yet, since results is
    // empty in both cases.
    int resultCount = 0;
};

// Keeps the order of the matches and the order within each pair, so comparing the pairs also
// checks how the finder sorts them. An invalid index shows up as row -1.
RowPairs rowPairs(const QList<Match> &matches)
{
    RowPairs pairs;
    for (const Match &match : matches) {
        pairs.append({match.indexA.row(), match.indexB.row()});
    }
    return pairs;
}

// The name has to be the single reason; a match with a further reason fails too. An empty list
// passes, so callers compare the row pairs as well.
bool allNameMatches(const QList<Match> &matches)
{
    return std::all_of(matches.cbegin(), matches.cend(), [](const Match &match) {
        return match.reasons == QList<Match::MatchReason>{Match::NameMatch};
    });
}

AbstractContact::Ptr contactAt(const QAbstractItemModel &model, int row)
{
    return model.index(row, 0).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
}

// The comparison of every pair of persons, each person with the earlier ones.
QList<Match> pairwiseMatches(const QAbstractItemModel &model)
{
    // Matches come out by later row, then by earlier row. The finder has to report them in the
    // same order for the lists to compare equal.
    QList<Match> matches;
    QVector<AbstractContact::Ptr> seen;
    for (int row = 0; row < model.rowCount(); ++row) {
        const AbstractContact::Ptr contact = contactAt(model, row);
        for (int earlier = 0; earlier < seen.size(); ++earlier) {
            // The later contact goes first, which matters for names of different types: the number
            // 1 after the text " 1" matches, the text after the number does not.
            const QList<Match::MatchReason> reasons = Match::matchAt(contact, seen.at(earlier));
            if (!reasons.isEmpty()) {
                matches.append(Match(reasons, model.index(row, 0), model.index(earlier, 0)));
            }
        }
        // Added after the inner loop, so no person is compared with itself. Null contacts go in
        // too, which keeps the position in seen equal to the row.
        seen.append(contact);
    }
    return matches;
}

QString randomName(QRandomGenerator &random)
{
    // The bound of 8 in the draw below has to follow the number of entries here; a larger one
    // would read past the array.
    static const char *const syllables[] = {"an", "bo", "ca", "de", "el", "fi", "go", "ha"};
    QString name;
    // One to three syllables allow 8 + 64 + 512 = 584 lower-case names, and the name is never
    // empty when its first letter is read below.
    const int length = 1 + random.bounded(3);
    for (int i = 0; i < length; ++i) {
        name += QLatin1String(syllables[random.bounded(8)]);
    }
    // About one name in four gets a capital, which yields names such as Anbo and anbo that differ
    // only in letter case and must not match.
    if (random.bounded(4) == 0) {
        name[0] = name.at(0).toUpper();
    }
    return name;
}

// Names the way data sources deliver them: mostly strings, some that QVariant
// converts to and from strings in surprising ways, values of other types, and
// persons without a name or without a contact at all (an invalid variant of
// the type AbstractContact::Ptr stands for the latter).
QVariantList randomNames(int count, int otherPercent, quint32 seed)
{
    // The same seed gives the same names, so a failing row can be repeated. Adding, removing or
    // reordering draws changes the names that follow.
    QRandomGenerator random(seed);
    // The pool is small so that strings repeat and produce matches: 3000 persons with 2 percent
    // other types take about 2760 names from 159 entries, roughly 17 each.
    QStringList strings;
    for (int i = 0; i < 150; ++i) {
        strings.append(randomName(random));
    }
    strings += {QString(),
                QLatin1String(""),
                QStringLiteral("1"),
                QStringLiteral("01"),
                QStringLiteral(" 1"),
                QStringLiteral("true"),
                QStringLiteral("false"),
                QStringLiteral("0"),
                QStringLiteral("anbo ")};
    // Several of these have a text form that also occurs among the strings: "anbo" is two
    // syllables joined, and "1" is in the fixed list above.
    const QVariantList others = {0,
                                 1,
                                 1.0,
                                 2.5,
                                 true,
                                 false,
                                 QByteArray("anbo"),
                                 QByteArray(""),
                                 QStringList{QStringLiteral("1")},
                                 QStringList{QStringLiteral("anbo")},
                                 QDate(),
                                 QDate(2020, 1, 1),
                                 QUrl(),
                                 QUrl(QStringLiteral("anbo")),
                                 QVariant::fromValue(nullptr)};
    QVariantList names;
    for (int i = 0; i < count; ++i) {
        // A roll from 0 to 99 picks the kind. With otherPercent 10, rolls 0 to 9 give another
        // type, 10 to 13 no name, 14 and 15 no contact, and 16 to 99 a string. Above 93 no strings
        // would be left.
        const int kind = random.bounded(100);
        if (kind < otherPercent) {
            names.append(others.at(random.bounded(others.size())));
        } else if (kind < otherPercent + 4) {
            names.append(QVariant());
        } else if (kind < otherPercent + 6) {
            names.append(QVariant::fromValue(AbstractContact::Ptr()));
        } else {
            names.append(strings.at(random.bounded(strings.size())));
        }
    }
    return names;
}

void appendRandomPersons(QStandardItemModel &model, const QVariantList &names)
{
    for (const QVariant &name : names) {
        // The null contact pointer serves as a marker: its type is tested but its value is not
        // stored, so the row gets a URI and no contact data.
        if (name.userType() == qMetaTypeId<AbstractContact::Ptr>()) {
            auto item = new QStandardItem;
            item->setData(QString(QStringLiteral("test://") + QString::number(model.rowCount())),
                          PersonsModel::PersonUriRole);
            model.appendRow(item);
        } else {
            appendPersons(model, {name});
        }
    }
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills a table, and its namesake
// runs once per row. Finders come from new because they delete themselves, except the one on the
// stack, which turns that off.
class DuplicatesFinderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullSearch_data()
    {
        QTest::addColumn<QVariantList>("names");
        QTest::addColumn<RowPairs>("expected");
        const QString a = QStringLiteral("A");
        const QString b = QStringLiteral("B");
        const QString c = QStringLiteral("C");
        QTest::newRow("one pair") << QVariantList{a, b, a} << RowPairs{{0, 2}};
        QTest::newRow("three alike") << QVariantList{a, a, a} << RowPairs{{0, 1}, {0, 2}, {1, 2}};
        // Row 2 finds row 1, row 3 finds row 0, and row 5 finds rows 0 and 3. Sorting by the first
        // row instead would put {0, 3} in front.
        QTest::newRow("ordered by the later row")
            << QVariantList{a, b, b, a, c, a} << RowPairs{{1, 2}, {0, 3}, {0, 5}, {3, 5}};
        QTest::newRow("no match") << QVariantList{a, b, c} << RowPairs{};
        QTest::newRow("single person") << QVariantList{a} << RowPairs{};
        QTest::newRow("letter case and blanks")
            << QVariantList{QStringLiteral("Ann"), QStringLiteral("ann"), QStringLiteral("Ann "),
                            QStringLiteral("Ann")}
            << RowPairs{{0, 3}};
        // A missing name matches nothing, not even another missing one, while the empty strings of
        // the next case do match.
        QTest::newRow("without names")
            << QVariantList{QVariant(), QVariant(), a, QVariant()} << RowPairs{};
        QTest::newRow("empty names")
            << QVariantList{QString(QLatin1String("")), a, QString(QLatin1String(""))}
            << RowPairs{{0, 2}};
        // Two names with one hash value (that of Qt 5's qHash): told apart by the names themselves.
        const QString p1 = QStringLiteral("Person 50060");
        const QString p2 = QStringLiteral("Person 800001");
        // Grouping by hash value alone would add pairs such as {0, 1}. The null string in row 4
        // matches neither name.
        QTest::newRow("names with one hash value") << QVariantList{p1, p2, p2, p1, QString(), p2}
                                                   << RowPairs{{1, 2}, {0, 3}, {1, 5}, {2, 5}};
        // A null string equals an empty one, so rows 0, 2, 3 and 4 form one group.
        QTest::newRow("empty name after null names")
            << QVariantList{QString(), a, QString(), QString(QLatin1String("")),
                            QString(QLatin1String(""))}
            << RowPairs{{0, 2}, {0, 3}, {2, 3}, {0, 4}, {2, 4}, {3, 4}};
        QTest::newRow("null and empty names")
            << QVariantList{QString(), QString(QLatin1String("")), QString()}
            << RowPairs{{0, 1}, {0, 2}, {1, 2}};
        // The mixed cases fit a comparison that converts the earlier name to the type of the later
        // one. The number in row 1 reads "1" as 1 and matches; the text "01" in row 2 sees that
        // number as "1" and does not.
        QTest::newRow("number after its text")
            << QVariantList{QStringLiteral("1"), 1, QStringLiteral("01")} << RowPairs{{0, 1}};
        QTest::newRow("padded text after number")
            << QVariantList{1, QStringLiteral(" 1")} << RowPairs{};
        QTest::newRow("number after padded text")
            << QVariantList{QStringLiteral(" 1"), 1} << RowPairs{{0, 1}};
        QTest::newRow("text, number, bool")
            << QVariantList{QStringLiteral("1"), 1.0, true} << RowPairs{{0, 1}, {0, 2}, {1, 2}};
        // Text and number form one group over rows 1, 2, 4 and 5, so row 5 alone brings three
        // pairs before row 6 finds row 0.
        QTest::newRow("numbers among texts")
            << QVariantList{a, 1, QStringLiteral("1"), b, 1, QStringLiteral("1"), a}
            << RowPairs{{1, 2}, {1, 4}, {2, 4}, {1, 5}, {2, 5}, {4, 5}, {0, 6}};
    }

    void fullSearch()
    {
        QFETCH(QVariantList, names);
        QFETCH(RowPairs, expected);
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPersons(model, names);

        auto finder = new DuplicatesFinder(&model);
        FinderRun run(finder);
        finder->start();
        // Runs the event loop until the result arrives or the timeout fails the test; nothing has
        // been collected before that.
        QTRY_COMPARE(run.resultCount, 1);
        QCOMPARE(rowPairs(run.results), expected);
        QVERIFY(allNameMatches(run.results));
        // Ties the pairwise reference to the hand-written pairs, which gives the random comparison
        // below a reference that is itself tested.
        QCOMPARE(run.results, pairwiseMatches(model));
    }

    void fullSearchOfEmptyModel()
    {
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QPointer<DuplicatesFinder> finder = new DuplicatesFinder(&model);
        FinderRun run(finder);
        // Announced before the search can run. Qt Test also fails the test if the message does not
        // appear.
        QTest::ignoreMessage(QtWarningMsg, "finding duplicates on empty model!");
        finder->start();
        QTRY_COMPARE(run.resultCount, 1);
        QVERIFY(run.results.isEmpty());
        // The job base releases a finished job.
        QTRY_VERIFY(finder.isNull());
    }

    void searchWithoutModel_data()
    {
        QTest::addColumn<QString>("specificPerson");
        QTest::newRow("full search") << QString();
        QTest::newRow("one person") << QStringLiteral("test://0");
    }

    void searchWithoutModel()
    {
        // A model deleted before the search runs leaves nothing to read.
        QFETCH(QString, specificPerson);
        auto model = new QStandardItemModel;
        // A child of the model, so it goes away together with it.
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     model);
        appendPersons(*model, {QStringLiteral("A"), QStringLiteral("A")});
        auto finder = new DuplicatesFinder(model);
        finder->setSpecificPerson(specificPerson);
        FinderRun run(finder);
        finder->start();
        // start() has only scheduled the search, so the model is gone before the finder reads it.
        // The warning can still be announced after this, as it comes from the event loop.
        delete model;
        QTest::ignoreMessage(QtWarningMsg, "finding duplicates without a model");
        QTRY_COMPARE(run.resultCount, 1);
        QVERIFY(run.results.isEmpty());
    }

    void searchRunsFromTheEventLoop()
    {
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPersons(model, {QStringLiteral("A"), QStringLiteral("A")});
        DuplicatesFinder finder(&model);
        // The finder lives on the stack and is started twice, so it must not delete itself after a
        // result.
        finder.setAutoDelete(false);
        QSignalSpy results(&finder, &Job::result);

        finder.start();
        QVERIFY(finder.results().isEmpty());
        QVERIFY(results.wait());
        QCOMPARE(rowPairs(finder.results()), (RowPairs{{0, 1}}));

        // A second search shows the first one's list until it runs, then replaces it.
        appendPersons(model, {QStringLiteral("B"), QStringLiteral("B")});
        // The rows are now A, B, B, which leaves {1, 2} as the only pair.
        model.removeRow(0);
        finder.start();
        QCOMPARE(finder.results().size(), 1);
        // The old match pointed at the removed row. Its index has become invalid, so it follows
        // changes of the model; a plain QModelIndex would still call itself valid.
        QVERIFY(!finder.results().constFirst().indexA.isValid());
        QTRY_COMPARE(rowPairs(finder.results()), (RowPairs{{1, 2}}));
    }

    void searchesOnlyPersonRows()
    {
        // Contact rows under a person are never compared.
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPersons(model, {QStringLiteral("A"), QStringLiteral("B")});
        auto child = new QStandardItem;
        // The same name as row 0, so a search that descended into children would report a match.
        child->setData(QVariant::fromValue(FakeContact::named(QStringLiteral("A"))),
                       PersonsModel::PersonVCardRole);
        model.item(1)->appendRow(child);

        auto finder = new DuplicatesFinder(&model);
        FinderRun run(finder);
        finder->start();
        QTRY_COMPARE(run.resultCount, 1);
        QVERIFY(run.results.isEmpty());
    }

    void fullSearchEqualsPairwiseComparison_data()
    {
        QTest::addColumn<int>("persons");
        QTest::addColumn<int>("otherPercent");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("3000 persons, few other types") << 3000 << 2 << 1u;
        QTest::newRow("3000 persons, more other types") << 3000 << 10 << 2u;
        QTest::newRow("2000 persons, half other types") << 2000 << 50 << 3u;
    }

    void fullSearchEqualsPairwiseComparison()
    {
        QFETCH(int, persons);
        QFETCH(int, otherPercent);
        QFETCH(quint32, seed);
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendRandomPersons(model, randomNames(persons, otherPercent, seed));

        auto finder = new DuplicatesFinder(&model);
        FinderRun run(finder);
        finder->start();
        QTRY_COMPARE(run.resultCount, 1);
        // For 3000 persons the reference makes 3000 * 2999 / 2 = 4498500 comparisons.
        const QList<Match> expected = pairwiseMatches(model);
        // Guards the test data: with few or no matches, the comparison below would prove little.
        QVERIFY(expected.size() > persons);
        QCOMPARE(run.results.size(), expected.size());
        QCOMPARE(run.results, expected);
    }

    void specificSearch_data()
    {
        QTest::addColumn<QVariantList>("names");
        QTest::addColumn<int>("personRow");
        QTest::addColumn<RowPairs>("expected");
        const QString a = QStringLiteral("A");
        const QString b = QStringLiteral("B");
        // Only pairs with the person's own row are expected; the two B in rows 0 and 2 go
        // unreported.
        QTest::newRow("earlier duplicate") << QVariantList{b, a, b, a} << 3 << RowPairs{{1, 3}};
        QTest::newRow("later duplicate") << QVariantList{a, b, a} << 0 << RowPairs{{0, 2}};
        QTest::newRow("duplicates on both sides")
            << QVariantList{a, a, b, a} << 1 << RowPairs{{0, 1}, {1, 3}};
        QTest::newRow("alone") << QVariantList{a} << 0 << RowPairs{};
        QTest::newRow("no name") << QVariantList{QVariant(), QVariant()} << 1 << RowPairs{};
        // The outcome depends on which person is searched for, not on the row order. The number 1
        // matches the later " 1", though a full search of the same two rows finds nothing;
        // searching for the text finds nothing either.
        QTest::newRow("number, padded text")
            << QVariantList{1, QStringLiteral(" 1")} << 0 << RowPairs{{0, 1}};
        QTest::newRow("padded text, number")
            << QVariantList{1, QStringLiteral(" 1")} << 1 << RowPairs{};
    }

    void specificSearch()
    {
        QFETCH(QVariantList, names);
        QFETCH(int, personRow);
        QFETCH(RowPairs, expected);
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPersons(model, names);

        auto finder = new DuplicatesFinder(&model);
        finder->setSpecificPerson(
            model.index(personRow, 0).data(PersonsModel::PersonUriRole).toString());
        FinderRun run(finder);
        finder->start();
        QTRY_COMPARE(run.resultCount, 1);
        QCOMPARE(rowPairs(run.results), expected);
        QVERIFY(allNameMatches(run.results));
    }

    void specificSearchForUnknownPerson_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("empty model") << 0;
        QTest::newRow("persons") << 3;
    }

    void specificSearchForUnknownPerson()
    {
        QFETCH(int, rows);
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (int row = 0; row < rows; ++row) {
            appendPersons(model, {QStringLiteral("A")});
        }

        auto finder = new DuplicatesFinder(&model);
        // The three persons named A would match each other, so an empty result shows that an
        // unknown URI does not fall back to a full search. The job still has to report.
        finder->setSpecificPerson(QStringLiteral("test://nobody"));
        FinderRun run(finder);
        finder->start();
        QTRY_COMPARE(run.resultCount, 1);
        QVERIFY(run.results.isEmpty());
    }

    void emptySpecificPersonSearchesAll()
    {
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPersons(model, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")});
        auto finder = new DuplicatesFinder(&model);
        finder->setSpecificPerson(QStringLiteral("test://1"));
        // The null string undoes the choice of B. Had it stayed, the result would be empty, as B
        // has no duplicate.
        finder->setSpecificPerson(QString());
        FinderRun run(finder);
        finder->start();
        QTRY_COMPARE(run.resultCount, 1);
        QCOMPARE(rowPairs(run.results), (RowPairs{{0, 2}}));
    }
};

// Supplies a QCoreApplication, whose event loop the searches need, without requiring a display.
QTEST_GUILESS_MAIN(DuplicatesFinderTest)

#include "tst_duplicatesfinder.moc"
