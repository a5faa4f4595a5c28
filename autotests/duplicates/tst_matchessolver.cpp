/*
 * Fills a QStandardItemModel with persons, turns pairs of its rows into matches, hands them to a
 * MatchesSolver job and checks which persons come out merged. Several cases run the job in the
 * event loop and then read the outcome back from the PersonManager singleton, so the store is
 * state they share and a counter in the class keeps their contact URIs apart. Other cases call the
 * solver's static functions, which return the groups or the chosen matches as lists that can be
 * compared directly. Matches hold indexes into the model, so the rows must be in place before the
 * matches are built.
 */
#include "personsfixture.h"

#include <amity/matchessolver.h>
#include <amity/personmanager.h>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Amity;

using RowPairs = QVector<QPair<int, int>>;
using RowGroups = QVector<QVector<int>>;

// Runs against the store of the test's private data folder; every case uses
// contact URIs of its own, so the cases do not see each other's persons.
class MatchesSolverTest : public QObject
{
    Q_OBJECT

private:
    // Qt Test runs the slots and their data rows on one object, so the count goes on from row to
    // row and is not set back.
    int m_case = 0;

    QString freshUriPrefix()
    {
        return QStringLiteral("solver%1://").arg(++m_case);
    }

    // Column 0 of each row stands for the person. The confidence stays at what the Match
    // constructor sets; cases that need weak or contradicted matches change the returned list. The
    // pairs must name existing rows, as index() gives an invalid index for others.
    static QList<Match> matchesFor(const QAbstractItemModel &model, const RowPairs &pairs)
    {
        QList<Match> matches;
        for (const auto &pair : pairs) {
            matches.append(
                Match({Match::NameMatch}, model.index(pair.first, 0), model.index(pair.second, 0)));
        }
        return matches;
    }

    // Runs a solver over @p matches to the end; false when it never reported.
    static bool solve(const QList<Match> &matches, QAbstractItemModel *model)
    {
        auto solver = new MatchesSolver(matches, model);
        // The spy has to exist before start(). wait() counts emissions made while it runs, for up
        // to five seconds by default, so a job that reported from within start() would make this
        // return false.
        QSignalSpy finished(solver, &Job::result);
        solver->start();
        return finished.wait();
    }

    // Gives an empty string for a contact that belongs to no person, which is what verifyPersons()
    // tests for.
    static QString personOf(const QString &contactUri)
    {
        return PersonManager::instance()->personUriForContact(contactUri);
    }

    // Every group became one person holding exactly its contacts; every other
    // contact belongs to no person.
    static void verifyPersons(const QStringList &contactUris, const QVector<QStringList> &groups)
    {
        QStringList grouped;
        QStringList persons;
        // Taken by value, because the group is sorted below. A group must hold at least one URI,
        // as its first contact is the one used to look up the person.
        for (QStringList group : groups) {
            const QString person = personOf(group.constFirst());
            QVERIFY2(!person.isEmpty(), qPrintable(group.join(QLatin1Char(' '))));
            // Two expected groups that ended up in one person would pass the lookup above; this
            // keeps them apart.
            QVERIFY(!persons.contains(person));
            persons.append(person);
            // Both lists are sorted before the comparison, so neither the store's order nor the
            // order in the test data matters. Equal lists also rule out contacts too many, such as
            // one from another group.
            QStringList stored = PersonManager::instance()->contactsForPersonUri(person);
            stored.sort();
            group.sort();
            QCOMPARE(stored, group);
            grouped += group;
        }
        // A URI that occurs twice in the list is merely checked twice. A failure here or above
        // returns from this helper alone, so callers make it their last step.
        for (const QString &uri : contactUris) {
            if (!grouped.contains(uri)) {
                QVERIFY2(personOf(uri).isNull(), qPrintable(uri));
            }
        }
    }

    // The position in the result is the row at the time of the call. A case that removes rows has
    // to call this first if it wants to name the persons by their old rows.
    static QStringList personUris(const QAbstractItemModel &model)
    {
        QStringList uris;
        for (int row = 0; row < model.rowCount(); ++row) {
            uris.append(model.index(row, 0).data(PersonsModel::PersonUriRole).toString());
        }
        return uris;
    }

private Q_SLOTS:
    void grouping_data()
    {
        // The number of rows to create, the matches as pairs of those rows, and the expected
        // persons as lists of rows. Rows that are in no group are expected to stay without a
        // person.
        QTest::addColumn<int>("persons");
        QTest::addColumn<RowPairs>("matches");
        QTest::addColumn<RowGroups>("groups");
        QTest::newRow("three alike, as the finder reports them")
            << 3 << RowPairs{{0, 1}, {0, 2}, {1, 2}} << RowGroups{{0, 1, 2}};
        QTest::newRow("two pairs") << 4 << RowPairs{{0, 1}, {2, 3}} << RowGroups{{0, 1}, {2, 3}};
        // A chain whose ends share nothing is never one person: the first
        // match found is merged, the person it cannot join stays alone.
        QTest::newRow("chain") << 3 << RowPairs{{0, 1}, {1, 2}} << RowGroups{{0, 1}};
        // The same two matches as above in the other order: now 1 and 2 are joined first and 0 is
        // left, as it has no match with 2.
        QTest::newRow("chain, reversed") << 3 << RowPairs{{1, 2}, {0, 1}} << RowGroups{{1, 2}};
        // The pair (0, 2) comes last, yet it supplies what the chain lacks, so the outcome is one
        // group and not {0, 1} with 2 left over.
        QTest::newRow("chain, closed")
            << 3 << RowPairs{{0, 1}, {1, 2}, {0, 2}} << RowGroups{{0, 1, 2}};
        // Rows 3 and 4 join, then 0 and 1. The match (2, 3) would need (2, 4) as well, and (1, 2)
        // would need (0, 2), so row 2 can join neither group.
        QTest::newRow("long chain")
            << 5 << RowPairs{{3, 4}, {0, 1}, {2, 3}, {1, 2}} << RowGroups{{3, 4}, {0, 1}};
        QTest::newRow("four all alike")
            << 4 << RowPairs{{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}}
            << RowGroups{{0, 1, 2, 3}};
        // Joining the groups would take (0, 2), (0, 3) and (1, 2) beside (1, 3). Row 4 has no
        // match and stays alone.
        QTest::newRow("two groups and one match between them")
            << 5 << RowPairs{{0, 1}, {2, 3}, {1, 3}} << RowGroups{{0, 1}, {2, 3}};
        // Two groups of two have four pairs between them, and all four are given here, so the
        // groups that form first can still be joined to one.
        QTest::newRow("two groups joined by every pair")
            << 4 << RowPairs{{0, 1}, {2, 3}, {0, 2}, {0, 3}, {1, 2}, {1, 3}}
            << RowGroups{{0, 1, 2, 3}};
        // Row 3 matches 1 and 2 but not 0, and one missing pair is enough to keep it out.
        QTest::newRow("three alike and one matching two of them")
            << 4 << RowPairs{{0, 1}, {0, 2}, {1, 2}, {2, 3}, {1, 3}} << RowGroups{{0, 1, 2}};
        QTest::newRow("some persons left alone")
            << 6 << RowPairs{{1, 4}, {2, 5}} << RowGroups{{1, 4}, {2, 5}};
        // A job without work still has to report its result, or the wait in grouping() would time
        // out.
        QTest::newRow("no matches") << 2 << RowPairs{} << RowGroups{};
    }

    void grouping()
    {
        QFETCH(int, persons);
        QFETCH(RowPairs, matches);
        QFETCH(RowGroups, groups);
        QStandardItemModel model;
        // Checks the model's signals and structure while the solver has it, and aborts the run on
        // the first inconsistency.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        const QString prefix = freshUriPrefix();
        for (int i = 0; i < persons; ++i) {
            appendPerson(model, prefix + QString::number(i), QStringLiteral("A"));
        }
        const QStringList uris = personUris(model);
        // Earlier cases leave their persons in the store, so the check after start() compares with
        // this count and not with zero.
        const int storedRows = PersonManager::instance()->allPersons().size();

        // Spelt out instead of calling solve(), because the store is looked at between start() and
        // the wait.
        auto solver = new MatchesSolver(matchesFor(model, matches), &model);
        QSignalSpy finished(solver, &Job::result);
        solver->start();
        // Nothing is merged before the event loop runs the job.
        QCOMPARE(PersonManager::instance()->allPersons().size(), storedRows);
        QVERIFY(finished.wait());

        // The store knows contacts by URI, so the expected rows are translated through the list
        // read from the model above.
        QVector<QStringList> uriGroups;
        for (const QVector<int> &group : qAsConst(groups)) {
            QStringList uriGroup;
            for (int row : group) {
                uriGroup.append(uris.at(row));
            }
            uriGroups.append(uriGroup);
        }
        verifyPersons(uris, uriGroups);
    }

    // Where a person could join either of two persons, the strong match wins.
    void strongerEvidenceDecides()
    {
        QStandardItemModel model;
        const QString prefix = freshUriPrefix();
        for (int i = 0; i < 3; ++i) {
            appendPerson(model, prefix + QString::number(i), QStringLiteral("A"));
        }
        QList<Match> matches = matchesFor(model, RowPairs{{0, 1}, {1, 2}});
        // By order alone the first match would win and give {0, 1}, as in the "chain" row of
        // grouping_data(). Making it weak lets the second match decide, although it is listed
        // later.
        matches[0].confidence = Match::Weak;
        const QStringList uris = personUris(model);
        // Groups are computed without a job and nothing is stored. The lists are compared as they
        // are, so the order of the URIs inside the group counts here, unlike in verifyPersons().
        QCOMPARE(MatchesSolver::personUriGroups(matches),
                 (QVector<QStringList>{{uris.at(1), uris.at(2)}}));
    }

    // Two strong pairs of three cards and a weak third pair: the weak one is
    // evidence, not merged by itself, and makes the three one group.
    void evidenceCompletesAGroup()
    {
        QStandardItemModel model;
        const QString prefix = freshUriPrefix();
        for (int i = 0; i < 4; ++i) {
            appendPerson(model, prefix + QString::number(i), QStringLiteral("A"));
        }
        // Row 0 matches 1 and 2, while nothing strong links 1 and 2. The weak list has that
        // missing pair, and (2, 3), which must not pull row 3 in.
        const QList<Match> strong = matchesFor(model, RowPairs{{0, 1}, {0, 2}});
        QList<Match> weak = matchesFor(model, RowPairs{{1, 2}, {2, 3}});
        for (Match &match : weak) {
            match.confidence = Match::Weak;
        }
        const QStringList uris = personUris(model);
        // Without evidence 0 and 1 join first, and 2 stays out for want of a match with 1.
        QCOMPARE(MatchesSolver::personUriGroups(strong),
                 (QVector<QStringList>{{uris.at(0), uris.at(1)}}));
        // The second argument says which pairs agree, the first which of them may cause a merge.
        // With (1, 2) known, 2 may join; row 3 has evidence with 2 alone and no match of its own
        // to be merged by.
        QCOMPARE(MatchesSolver::personUriGroups(strong, strong + weak),
                 (QVector<QStringList>{{uris.at(0), uris.at(1), uris.at(2)}}));

        auto solver = new MatchesSolver(strong, &model);
        // The same through the job: the evidence is handed over before start(), and the store must
        // then show the group that the static function computed.
        solver->setEvidence(strong + weak);
        QSignalSpy finished(solver, &Job::result);
        solver->start();
        QVERIFY(finished.wait());
        verifyPersons(uris, {{uris.at(0), uris.at(1), uris.at(2)}});
    }

    // Whatever the matches and their order, every two persons of a group have
    // a match, every person is in one group at most, and a match between two
    // persons alone is always merged.
    void groupsHoldOnlyPersonsThatAllMatch_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make a failing row repeatable. The draws come from one sequence, so adding
        // or moving a draw in the test changes the data of all seeds.
        for (quint32 seed = 1; seed <= 8; ++seed) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
        }
    }

    void groupsHoldOnlyPersonsThatAllMatch()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QStandardItemModel model;
        const QString prefix = freshUriPrefix();
        const int persons = 40;
        for (int i = 0; i < persons; ++i) {
            appendPerson(model, prefix + QString::number(i), QStringLiteral("A"));
        }
        RowPairs pairs;
        for (int n = 0; n < 90; ++n) {
            const int a = int(random.bounded(persons));
            const int b = int(random.bounded(persons));
            // A person is not matched with itself. The pair is put lower row first, and the same
            // pair can be drawn more than once. With 90 draws out of 780 possible pairs the graph
            // is sparse, so chains and lone pairs both occur.
            if (a != b) {
                pairs.append({std::min(a, b), std::max(a, b)});
            }
        }
        QList<Match> matches = matchesFor(model, pairs);
        for (Match &match : matches) {
            // Confidence and contradictions are mixed in at random, because the rules checked
            // below must hold whatever they are.
            match.confidence = random.bounded(2) ? Match::Strong : Match::Weak;
            if (random.bounded(3) == 0) {
                match.contradictions = {Match::PhoneMatch};
            }
        }
        // Kept in both directions, so that the loops over a group can ask for a pair either way
        // round.
        QSet<QPair<QString, QString>> evidence;
        QHash<QString, int> matchesOf;
        for (const Match &match : qAsConst(matches)) {
            const QString a = match.indexA.data(PersonsModel::PersonUriRole).toString();
            const QString b = match.indexB.data(PersonsModel::PersonUriRole).toString();
            evidence.insert(qMakePair(a, b));
            evidence.insert(qMakePair(b, a));
            // Counts matches, not partners: a pair drawn twice gives both persons a count of 2,
            // and the last check then passes over it.
            ++matchesOf[a];
            ++matchesOf[b];
        }
        QSet<QString> grouped;
        for (const QStringList &group : MatchesSolver::personUriGroups(matches)) {
            QVERIFY(group.size() >= 2);
            for (const QString &a : group) {
                // The set spans all groups, so this catches a person in two groups as well as one
                // listed twice in a group.
                QVERIFY2(!grouped.contains(a), qPrintable(a));
                grouped.insert(a);
                for (const QString &b : group) {
                    QVERIFY2(a == b || evidence.contains(qMakePair(a, b)),
                             qPrintable(a + QLatin1Char(' ') + b));
                }
            }
        }
        for (const Match &match : qAsConst(matches)) {
            const QString a = match.indexA.data(PersonsModel::PersonUriRole).toString();
            const QString b = match.indexB.data(PersonsModel::PersonUriRole).toString();
            // A count of 1 on both sides means this match is the sole one of either person. As the
            // loop above allows no pair without a match, being grouped can then only mean being
            // grouped with each other.
            if (matchesOf.value(a) == 1 && matchesOf.value(b) == 1) {
                QVERIFY(grouped.contains(a) && grouped.contains(b));
            }
        }
    }

    // A merge of every suggestion without a look at each: every two persons
    // of a group have a match, and each group holds together through the
    // strong and the uncontradicted matches alone, so a weak match that
    // something speaks against never joins two persons by itself.
    void unattendedGroupsHoldTogetherWithoutContradictions_data()
    {
        // Uses the same seeds and column; the drawn data differ from the other test, since
        // contradictions are drawn at another rate.
        groupsHoldOnlyPersonsThatAllMatch_data();
    }

    void unattendedGroupsHoldTogetherWithoutContradictions()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QStandardItemModel model;
        const QString prefix = freshUriPrefix();
        const int persons = 40;
        for (int i = 0; i < persons; ++i) {
            appendPerson(model, prefix + QString::number(i), QStringLiteral("A"));
        }
        RowPairs pairs;
        for (int n = 0; n < 90; ++n) {
            const int a = int(random.bounded(persons));
            const int b = int(random.bounded(persons));
            if (a != b) {
                pairs.append({std::min(a, b), std::max(a, b)});
            }
        }
        QList<Match> matches = matchesFor(model, pairs);
        for (Match &match : matches) {
            match.confidence = random.bounded(2) ? Match::Strong : Match::Weak;
            if (random.bounded(2) == 0) {
                match.contradictions = {Match::EmailMatch};
            }
        }
        const QList<Match> chosen = MatchesSolver::unattendedMatches(matches);
        QSet<QPair<QString, QString>> evidence;
        QMultiHash<QString, QString> unattended;
        // Position of the next match expected in the chosen list, which makes the loop check the
        // selection and its order together.
        int taken = 0;
        for (const Match &match : qAsConst(matches)) {
            const QString a = match.indexA.data(PersonsModel::PersonUriRole).toString();
            const QString b = match.indexB.data(PersonsModel::PersonUriRole).toString();
            evidence.insert(qMakePair(a, b));
            evidence.insert(qMakePair(b, a));
            // The expected rule, written out anew: a match is left out when it is weak and has a
            // contradiction. Strong matches stay even when contradicted.
            if (match.confidence == Match::Strong || match.contradictions.isEmpty()) {
                // In the order of the matches.
                QVERIFY(taken < chosen.size());
                QCOMPARE(chosen.at(taken), match);
                // Compared field by field as well, so that a changed confidence or contradiction
                // shows whatever the equality operator looks at.
                QCOMPARE(chosen.at(taken).confidence, match.confidence);
                QCOMPARE(chosen.at(taken).contradictions, match.contradictions);
                ++taken;
                unattended.insert(a, b);
                unattended.insert(b, a);
            }
        }
        // The loop proves that the expected matches are there; this proves that no others follow
        // them.
        QCOMPARE(chosen.size(), taken);
        // If the draw left nothing to drop, the test would say nothing about the selection.
        QVERIFY(chosen.size() < matches.size());
        // The chosen matches may cause merges, while all matches count as evidence. So a pair
        // inside a group may rest on a match that was not chosen, but not the group's cohesion,
        // which is tested next.
        for (const QStringList &group : MatchesSolver::personUriGroups(chosen, matches)) {
            for (const QString &a : group) {
                for (const QString &b : group) {
                    QVERIFY2(a == b || evidence.contains(qMakePair(a, b)),
                             qPrintable(a + QLatin1Char(' ') + b));
                }
            }
            // Reached from the first person through unattended matches.
            QSet<QString> reached{group.constFirst()};
            QStringList queue{group.constFirst()};
            // A breadth-first walk over the chosen matches. It enters members of the group alone:
            // a path through an outsider does not hold the group together.
            while (!queue.isEmpty()) {
                const QString next = queue.takeFirst();
                for (const QString &other : unattended.values(next)) {
                    if (group.contains(other) && !reached.contains(other)) {
                        reached.insert(other);
                        queue.append(other);
                    }
                }
            }
            // The walk adds nothing but group members and none twice, so equal sizes mean that all
            // were reached.
            QCOMPARE(reached.size(), group.size());
        }
    }

    void mergesIntoFirstStoredPerson_data()
    {
        // The target is the row whose person must survive the merge, 0 or 2, as row 1 is a plain
        // contact.
        QTest::addColumn<RowPairs>("matches");
        QTest::addColumn<int>("targetRow");
        // Rows: stored person, contact, stored person.
        QTest::newRow("first person first") << RowPairs{{0, 1}, {1, 2}, {0, 2}} << 0;
        // The first match is (1, 2). Row 1 is no stored person, so 2 is the first stored person
        // met, and row 0 is merged into it although it stands higher in the model.
        QTest::newRow("second person first") << RowPairs{{1, 2}, {0, 1}, {0, 2}} << 2;
        QTest::newRow("persons matched directly") << RowPairs{{0, 2}} << 0;
    }

    void mergesIntoFirstStoredPerson()
    {
        QFETCH(RowPairs, matches);
        QFETCH(int, targetRow);
        const QString prefix = freshUriPrefix();
        const QStringList firstContacts{prefix + QStringLiteral("a1"),
                                        prefix + QStringLiteral("a2")};
        const QStringList secondContacts{prefix + QStringLiteral("b1"),
                                         prefix + QStringLiteral("b2")};
        const QString contact = prefix + QStringLiteral("c");
        // Both persons are put into the store beforehand, and the model then gets their person
        // URIs next to one bare contact URI.
        const QString firstPerson = PersonManager::instance()->mergeContacts(firstContacts);
        const QString secondPerson = PersonManager::instance()->mergeContacts(secondContacts);
        QVERIFY(!firstPerson.isEmpty());
        QVERIFY(!secondPerson.isEmpty());

        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPerson(model, firstPerson);
        appendPerson(model, contact);
        appendPerson(model, secondPerson);
        QVERIFY(solve(matchesFor(model, matches), &model));

        const QString target = targetRow == 0 ? firstPerson : secondPerson;
        const QString other = targetRow == 0 ? secondPerson : firstPerson;
        QStringList expected = firstContacts + secondContacts;
        // The row with the single match (0, 2) does not mention the contact, which must then stay
        // out of the merged person.
        if (matches.size() > 1) {
            expected.append(contact);
        }
        expected.sort();
        QStringList stored = PersonManager::instance()->contactsForPersonUri(target);
        stored.sort();
        QCOMPARE(stored, expected);
        // The contacts must have moved: the person that was merged away may not keep any.
        QVERIFY(PersonManager::instance()->contactsForPersonUri(other).isEmpty());
    }

    void dropsMatchesOfRemovedRows_data()
    {
        QTest::addColumn<int>("removedRow");
        QTest::addColumn<RowGroups>("groups");
        // Matches (0, 1) and (2, 3); the groups name the rows as they were.
        QTest::newRow("later row of a match") << 3 << RowGroups{{0, 1}};
        QTest::newRow("earlier row of a match") << 0 << RowGroups{{2, 3}};
        // With row 1 gone, the old rows 2 and 3 stand at 1 and 2. Their match must still reach the
        // same two persons, and person 0 loses its partner.
        QTest::newRow("row between the matches") << 1 << RowGroups{{2, 3}};
    }

    void dropsMatchesOfRemovedRows()
    {
        QFETCH(int, removedRow);
        QFETCH(RowGroups, groups);
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPersons(
            model,
            {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B")},
            freshUriPrefix());
        // Read before the removal, so that the expected groups can go on using the old row numbers
        // and the removed person is checked too.
        const QStringList uris = personUris(model);
        // Built while all four rows exist; the removal below is what takes one side away from a
        // match.
        const QList<Match> matches = matchesFor(model, {{0, 1}, {2, 3}});
        model.removeRow(removedRow);

        // Announced before the job runs. Qt Test fails the case if the warning does not come, so
        // this also checks that the dropped match is logged.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^dropping a match whose person is no longer in the model")));
        QVERIFY(solve(matches, &model));
        QVector<QStringList> uriGroups;
        for (const QVector<int> &group : qAsConst(groups)) {
            uriGroups.append({uris.at(group.at(0)), uris.at(group.at(1))});
        }
        verifyPersons(uris, uriGroups);
    }

    void refusedMergeIsLogged()
    {
        // Two rows with one URI make a group of one, which the store refuses;
        // the other group is merged all the same.
        const QString prefix = freshUriPrefix();
        const QString same = prefix + QStringLiteral("same");
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        appendPerson(model, same);
        appendPerson(model, same);
        appendPerson(model, prefix + QStringLiteral("x"));
        appendPerson(model, prefix + QStringLiteral("y"));

        // Must equal the logged text to the letter. The set prints the URI once, although two rows
        // carry it.
        const QByteArray warning =
            "error: failing to merge contacts: QSet(\"" + same.toUtf8() + "\")";
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
        QVERIFY(solve(matchesFor(model, {{0, 1}, {2, 3}}), &model));
        // The list read from the model includes the shared URI, so this also checks that the
        // refused group left no person behind.
        verifyPersons(personUris(model),
                      {{prefix + QStringLiteral("x"), prefix + QStringLiteral("y")}});
    }
};

// A core application is enough: the tests need an event loop for the jobs, and no window.
QTEST_GUILESS_MAIN(MatchesSolverTest)

#include "tst_matchessolver.moc"
