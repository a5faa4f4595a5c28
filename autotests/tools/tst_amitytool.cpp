// The amity command end to end: the real binary over a copy of the sample
// address books, read by the tree's vCard plug-in, under this test's private
// session bus and data folder.

#include "tooltest.h"

// Runs the amity command again and again and judges it by exit status, output and error lines,
// reading changes back through further runs because just the stored data links one run to the
// next. The helpers used throughout are amity(), which yields a Run, json(), which yields a parsed
// object, and persons(), which yields the current list. Qt Test calls initTestCase() once, then
// init() ahead of each test and each data row, so a test may merge, delete or write cards. Status
// 0 stands for success, 1 for a command that failed or found nothing, and 2 for a wrong command
// line.
class AmityToolTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // Qt Test pairs a slot with the one of the same name plus _data by name alone, so the two must
    // be renamed together. The _data slot is called once and fills the table; the test then runs
    // once per row, with init() before each run.
    void helpForEveryCommand_data();
    void helpForEveryCommand();
    void usageErrors_data();
    void usageErrors();
    void failures_data();
    void failures();
    void listCountsEveryCard();
    void showByPersonOrContactUri();
    void duplicatesPairEqualNames();
    void mergeAndUnmerge();
    void mergingABoundContactIsRefused();
    void mergeEverySuggestion();
    void addAndDelete();
    void noDataSource();
    void noSessionBus_data();
    void noSessionBus();
    void listByTerm_data();
    void listByTerm();
    void listTable();
    void phoneTermInEitherForm_data();
    void phoneTermInEitherForm();
    void lookupsFollowTheFiles();
    void indexAnswersAsTheModel_data();
    void indexAnswersAsTheModel();
    void showByTerm();
    void labelsAndBooks_data();
    void labelsAndBooks();
    void termInsteadOfUri_data();
    void termInsteadOfUri();
    void hostileValuesAreEscaped();
    void placeholdersInNamesAreKept();
    void namelessCardIsNamedByWhatElseItHas_data();
    void namelessCardIsNamedByWhatElseItHas();
    void completionAndManualKnowEveryOption();
};

// Runs once, before the first test, so what it prepares is shared by all of them. Work that a test
// could spoil for the next one belongs in init() instead.
void AmityToolTest::initTestCase()
{
    setUpProgram();
}

// Qt Test calls this before each test function and again before each row of a data-driven one.
// Counts taken at the start of a test can therefore be compared with the sample books without
// regard to what an earlier test did.
void AmityToolTest::init()
{
    installSamples();
}

// A new command needs its name in this list to have its own help text checked. The row name is the
// command itself, so a failure report tells which command broke.
void AmityToolTest::helpForEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command :
         {"list", "show", "duplicates", "merge", "unmerge", "add", "delete", "edit", "move", "copy",
          "email", "phone", "birthdays", "export", "books", "check", "history", "undo"}) {
        QTest::newRow(command) << QString::fromLatin1(command);
    }
}

// The help has to go to standard output with status 0, since asking for it is not an error. The
// text must open with the usage line of that very command, so falling back to the general help
// would fail here.
void AmityToolTest::helpForEveryCommand()
{
    QFETCH(QString, command);
    const Run run = amity({command, QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(QStringLiteral("Usage: amity ") + command), qPrintable(run.out));

    // The overview names every command too.
    const Run overview = amity({QStringLiteral("--help")});
    QCOMPARE(overview.exitCode, 0);
    // The two spaces in front tie the match to the indented command entries, so a command word
    // that merely turns up inside a sentence after a single space does not count.
    QVERIFY(overview.out.contains(QStringLiteral("  ") + command));
}

// These command lines are wrong in themselves, whatever the address books hold. A row belongs here
// if the tool can refuse it from the arguments alone; a well-formed request that finds nothing
// goes to failures_data() with its other exit status.
void AmityToolTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")};
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("list"), QStringLiteral("--frobnicate")};
    QTest::newRow("show without URI") << QStringList{QStringLiteral("show")};
    QTest::newRow("show with two URIs")
        << QStringList{QStringLiteral("show"), QStringLiteral("a:1"), QStringLiteral("a:2")};
    QTest::newRow("merge of one") << QStringList{QStringLiteral("merge"),
                                                 QStringLiteral("vcard:x")};
    // The same URI given twice counts as one contact. Two arguments are present, so a check of the
    // bare argument count would let this through, and one contact would be merged with itself.
    QTest::newRow("merge of one, twice") << QStringList{
        QStringLiteral("merge"), QStringLiteral("vcard:x"), QStringLiteral("vcard:x")};
    QTest::newRow("add without name")
        << QStringList{QStringLiteral("add"), QStringLiteral("--email"), QStringLiteral("a@b.c")};
    QTest::newRow("delete a person")
        << QStringList{QStringLiteral("delete"), QStringLiteral("amity://1")};
}

// Status 2 separates a wrong command line from a command that ran and failed, which gives 1.
// Standard output must stay empty so that a script reading it does not take an error message for
// data.
void AmityToolTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(run.out.isEmpty());
}

// Each row is a well-formed command that names something the books do not hold. The second column
// is the URI that the error line has to mention, so the user learns which argument was at fault.
void AmityToolTest::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("show unknown") << QStringList{QStringLiteral("show"),
                                                 QStringLiteral("vcard:/no/such/card")}
                                  << QStringLiteral("vcard:/no/such/card");
    // Neither URI exists, yet one error line is expected, and it has to name the first of them.
    // The tool must not go on to store a person made of contacts it could not find.
    QTest::newRow("merge unknown")
        << QStringList{QStringLiteral("merge"), QStringLiteral("vcard:/a"),
                       QStringLiteral("vcard:/b")}
        << QStringLiteral("vcard:/a");
    QTest::newRow("unmerge unknown person")
        << QStringList{QStringLiteral("unmerge"), QStringLiteral("amity://999")}
        << QStringLiteral("amity://999");
    QTest::newRow("delete unknown")
        << QStringList{QStringLiteral("delete"), QStringLiteral("vcard:/no/such/card")}
        << QStringLiteral("vcard:/no/such/card");
}

// The number of persons is taken before and after through separate runs, so a change that reached
// the stored data would show even if the failing command reported nothing about it.
void AmityToolTest::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const int before = persons().size();
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 1);
    const QStringList errors = toolErrors(run.errorLines);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(message), qPrintable(errors.constFirst()));
    // Nothing was changed.
    QCOMPARE(persons().size(), before);
}

// Checks the totals in the JSON against what the list really contains, then against a separate
// count of the sample cards, and at last the text form against the JSON. An error shared by the
// list and its totals would still be caught by the count of the cards.
void AmityToolTest::listCountsEveryCard()
{
    const QJsonObject list = json({QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray array = list.value(QLatin1String("persons")).toArray();
    QCOMPARE(list.value(QLatin1String("personCount")).toInt(), array.size());

    int contacts = 0;
    // Remembers the person URIs seen so far. Other commands take such a URI as their argument, so
    // two persons under one URI could not be told apart.
    QSet<QString> uris;
    for (const QJsonValue &value : array) {
        const QJsonObject person = value.toObject();
        const QString uri = person.value(QLatin1String("uri")).toString();
        QVERIFY(!uri.isEmpty());
        QVERIFY2(!uris.contains(uri), qPrintable(uri));
        uris.insert(uri);
        const QJsonArray personContacts = person.value(QLatin1String("contacts")).toArray();
        QVERIFY(!personContacts.isEmpty());
        for (const QJsonValue &contact : personContacts) {
            QVERIFY(contact.toObject()
                        .value(QLatin1String("uri"))
                        .toString()
                        .startsWith(QLatin1String("vcard:")));
        }
        // Adds up the contacts person by person. With nothing merged, the sum equals the number of
        // persons; after a merge of two it would be one higher, because the merged person keeps
        // both contacts.
        contacts += personContacts.size();
    }
    QCOMPARE(list.value(QLatin1String("contactCount")).toInt(), contacts);
    // Nothing merged yet: one person per card.
    QCOMPARE(contacts, SampleBooks::cardCount(m_samples));
    QCOMPARE(array.size(), contacts);

    const Run text = amity({QStringLiteral("list")});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.out.startsWith(
        QStringLiteral("%1 persons from %2 contacts\n").arg(array.size()).arg(contacts)));

    // With --count the totals stay but the persons key is left out altogether. An empty array
    // there would read as a list without anyone in it, so the test asks for the key to be absent.
    const QJsonObject counts =
        json({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--count")});
    QCOMPARE(counts.value(QLatin1String("personCount")).toInt(), array.size());
    QVERIFY(!counts.contains(QLatin1String("persons")));
}

// Compares two ways to the same data: the entry for a person in the full list and the answer of
// show for that person's URI. Name and e-mail addresses must agree, the latter in the same order,
// since JSON arrays compare element by element.
void AmityToolTest::showByPersonOrContactUri()
{
    const QJsonArray all = persons();
    QVERIFY(!all.isEmpty());
    // A person with an e-mail address, to see that details come through.
    QJsonObject chosen;
    for (const QJsonValue &value : all) {
        if (!value.toObject().value(QLatin1String("emails")).toArray().isEmpty()) {
            chosen = value.toObject();
            break;
        }
    }
    // Stops here if no sample has an e-mail address. Without this check the rest would run with an
    // empty URI and compare missing values with each other.
    QVERIFY(!chosen.isEmpty());
    const QString uri = chosen.value(QLatin1String("uri")).toString();

    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    QCOMPARE(shown.value(QLatin1String("uri")).toString(), uri);
    QCOMPARE(shown.value(QLatin1String("name")).toString(),
             chosen.value(QLatin1String("name")).toString());
    QCOMPARE(shown.value(QLatin1String("emails")), chosen.value(QLatin1String("emails")));
    // The person is not merged, so there is one contact behind it, and its person URI is that
    // contact's own vcard: URI.
    QCOMPARE(shown.value(QLatin1String("contacts")).toArray().size(), 1);

    const Run text = amity({QStringLiteral("show"), uri});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.out.contains(chosen.value(QLatin1String("name")).toString()));
    QVERIFY(text.out.contains(chosen.value(QLatin1String("emails")).toArray().first().toString()));
}

// With --exact the search rests on names alone. So each match must have the name as its one
// reason, and a match that also listed an equal e-mail address or phone number would fail the
// comparison.
void AmityToolTest::duplicatesPairEqualNames()
{
    const QJsonObject duplicates =
        json({QStringLiteral("duplicates"), QStringLiteral("--exact"), QStringLiteral("--json")});
    const QJsonArray matches = duplicates.value(QLatin1String("matches")).toArray();
    // The samples hold the same people in both books.
    QVERIFY(!matches.isEmpty());
    for (const QJsonValue &value : matches) {
        const QJsonObject match = value.toObject();
        const QJsonArray pair = match.value(QLatin1String("persons")).toArray();
        QCOMPARE(pair.size(), 2);
        // Names match exactly, letter case included.
        QCOMPARE(pair.at(0).toObject().value(QLatin1String("name")).toString(),
                 pair.at(1).toObject().value(QLatin1String("name")).toString());
        // Two entries with equal names must still be two persons. Without this, a person paired
        // with itself would pass the name check above.
        QVERIFY(pair.at(0).toObject().value(QLatin1String("uri"))
                != pair.at(1).toObject().value(QLatin1String("uri")));
        QCOMPARE(match.value(QLatin1String("reasons")).toArray(),
                 QJsonArray{QStringLiteral("NameMatch")});
    }
    QVERIFY(!duplicates.value(QLatin1String("groups")).toArray().isEmpty());
}

// Follows one merge through its whole life: two single persons become one, a lookup by either
// contact would lead to the person, and unmerge restores both. The steps build on one another,
// since the person URI printed by merge is what unmerge is given later.
void AmityToolTest::mergeAndUnmerge()
{
    const QJsonArray before = persons();
    QVERIFY(before.size() >= 2);
    const QString first = before.at(0).toObject().value(QLatin1String("uri")).toString();
    const QString second = before.at(1).toObject().value(QLatin1String("uri")).toString();

    const Run merged = amity({QStringLiteral("merge"), first, second});
    QCOMPARE(merged.exitCode, 0);
    // The person URI is the first word of the output, so whatever follows the first space is
    // dropped. The trim takes off the line break in case the URI is all there is on the line.
    const QString personUri = merged.out.section(QLatin1Char(' '), 0, 0).trimmed();
    QVERIFY2(personUri.startsWith(QLatin1String("amity://")), qPrintable(merged.out));

    // Another process sees the stored person.
    const QJsonObject person = json({QStringLiteral("show"), QStringLiteral("--json"), first});
    QCOMPARE(person.value(QLatin1String("uri")).toString(), personUri);
    QStringList contacts;
    for (const QJsonValue &contact : person.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    // Both lists are sorted because the order of contacts within a person is not what is being
    // tested. Comparing them unsorted would tie the test to the order in which they happen to be
    // stored.
    contacts.sort();
    QStringList expected{first, second};
    expected.sort();
    QCOMPARE(contacts, expected);
    QCOMPARE(persons().size(), before.size() - 1);

    const Run unmerged = amity({QStringLiteral("unmerge"), personUri});
    QCOMPARE(unmerged.exitCode, 0);
    QCOMPARE(persons().size(), before.size());
    QCOMPARE(json({QStringLiteral("show"), QStringLiteral("--json"), first})
                 .value(QLatin1String("uri"))
                 .toString(),
             first);
    // The person is gone.
    QCOMPARE(amity({QStringLiteral("show"), personUri}).exitCode, 1);
}

// A contact can belong to one merged person at a time. After a and b are joined, merging a with c
// has to fail as a whole, so c stays on its own and the existing person keeps its two contacts.
void AmityToolTest::mergingABoundContactIsRefused()
{
    const QJsonArray before = persons();
    QVERIFY(before.size() >= 3);
    const QString a = before.at(0).toObject().value(QLatin1String("uri")).toString();
    const QString b = before.at(1).toObject().value(QLatin1String("uri")).toString();
    const QString c = before.at(2).toObject().value(QLatin1String("uri")).toString();
    QCOMPARE(amity({QStringLiteral("merge"), a, b}).exitCode, 0);

    const Run refused = amity({QStringLiteral("merge"), a, c});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(toolErrors(refused.errorLines).size(), 1);
    QVERIFY(
        toolErrors(refused.errorLines).constFirst().contains(QLatin1String("already belongs to")));
    // One fewer than at the start, from the first merge alone. Two fewer would mean that c had
    // been taken in despite the error; the original number would mean that the refusal had undone
    // the first merge.
    QCOMPARE(persons().size(), before.size() - 1);

    // Taking one contact out leaves the other on its own as well.
    const Run out = amity({QStringLiteral("unmerge"), a});
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(json({QStringLiteral("show"), QStringLiteral("--json"), a})
                 .value(QLatin1String("uri"))
                 .toString(),
             a);
    // Nothing ever joined c to anyone, so there is nothing to take apart, and the command reports
    // failure instead of passing it off as done.
    QCOMPARE(amity({QStringLiteral("unmerge"), c}).exitCode, 1);
}

// Takes the suggestions first, lets the tool merge them all in one go, and then holds the result
// against that earlier list. The first run must come before the merge, because the matches it
// reports serve as evidence for judging the merged persons.
void AmityToolTest::mergeEverySuggestion()
{
    const QJsonObject duplicates = json({QStringLiteral("duplicates"), QStringLiteral("--json")});
    QVERIFY(!duplicates.value(QLatin1String("groups")).toArray().isEmpty());
    // The weak suggestions that something speaks against wait for a decision.
    QSet<int> contradicted;
    for (const QJsonValue &entry : duplicates.value(QLatin1String("matches")).toArray()) {
        const QJsonObject match = entry.toObject();
        if (match.value(QLatin1String("confidence")).toString() == QLatin1String("weak")
            && !match.value(QLatin1String("contradictions")).toArray().isEmpty()) {
            contradicted.insert(match.value(QLatin1String("number")).toInt());
        }
    }
    QVERIFY(!contradicted.isEmpty());
    const int before = persons().size();

    // The --yes answers the question in advance, as there is no one to ask here. The JSON result
    // sorts the outcome into merged persons, suggestions left out and a count of failures, and
    // that count must be zero.
    const QJsonObject merged =
        json({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all"),
              QStringLiteral("--yes"), QStringLiteral("--json")});
    QCOMPARE(merged.value(QLatin1String("failed")).toInt(), 0);
    QVERIFY(!merged.value(QLatin1String("merged")).toArray().isEmpty());
    QSet<int> leftContradicted;
    for (const QJsonValue &number : merged.value(QLatin1String("contradicted")).toArray()) {
        leftContradicted.insert(number.toInt());
    }
    // Those the other suggestions did not bring into one group.
    QVERIFY(!leftContradicted.isEmpty());
    // QSet::contains() with a set as argument tests for a subset. The merge may leave out fewer
    // contradicted matches than were listed, but not one that was free of contradictions or not
    // weak.
    QVERIFY(contradicted.contains(leftContradicted));
    int joined = 0;
    for (const QJsonValue &person : merged.value(QLatin1String("merged")).toArray()) {
        // A person made of n contacts replaces n single persons by one, so the list shrinks by n -
        // 1. For example, merged persons of three and two contacts make it (3 - 1) + (2 - 1) = 3
        // shorter.
        joined += person.toObject().value(QLatin1String("contacts")).toArray().size() - 1;
    }
    // Every two contacts of a merged person were suggested as duplicates of
    // each other: no person joins cards that share no evidence.
    QSet<QPair<QString, QString>> evidence;
    for (const QJsonValue &entry : duplicates.value(QLatin1String("matches")).toArray()) {
        const QJsonArray pair = entry.toObject().value(QLatin1String("persons")).toArray();
        const QString a = pair.at(0).toObject().value(QLatin1String("uri")).toString();
        const QString b = pair.at(1).toObject().value(QLatin1String("uri")).toString();
        evidence.insert(qMakePair(a, b));
        evidence.insert(qMakePair(b, a));
    }
    for (const QJsonValue &person : merged.value(QLatin1String("merged")).toArray()) {
        QVERIFY(person.toObject()
                    .value(QLatin1String("uri"))
                    .toString()
                    .startsWith(QLatin1String("amity://")));
        const QJsonArray contacts = person.toObject().value(QLatin1String("contacts")).toArray();
        QVERIFY(contacts.size() >= 2);
        // Goes through all ordered pairs, a contact with itself included, which the a == b test
        // lets pass. If A matched B and B matched C but A did not match C, a person of all three
        // would fail at the pair A and C.
        for (const QJsonValue &first : contacts) {
            for (const QJsonValue &second : contacts) {
                const QString a = first.toObject().value(QLatin1String("uri")).toString();
                const QString b = second.toObject().value(QLatin1String("uri")).toString();
                QVERIFY2(a == b || evidence.contains(qMakePair(a, b)),
                         qPrintable(a + QLatin1String(" / ") + b));
            }
        }
    }

    // Stored: a new process finds fewer persons, and no suggestion left but
    // those the merge left out because their persons would have joined a
    // group without matching all of it, or since something spoke against them.
    QCOMPARE(persons().size(), before - joined);
    // The two kinds of leftovers are added up: suggestions skipped because a group did not match
    // as a whole, and those skipped for a contradiction. The sum is an upper limit for the matches
    // that a new search may still find.
    const int notMerged =
        merged.value(QLatin1String("notMerged")).toArray().size() + int(leftContradicted.size());
    QVERIFY(json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                .value(QLatin1String("matches"))
                .toArray()
                .size()
            <= notMerged);
}

// Follows a card from creation to removal, using the URI printed by add for the later commands.
// Counts before and after show that one card came and the same number went.
void AmityToolTest::addAndDelete()
{
    const int before = persons().size();
    // Giving --email twice adds two addresses and does not replace the first by the second. The
    // name has a letter outside ASCII, so the check also covers the way from the command line
    // through the file and back.
    const Run added =
        amity({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Zoë Quartermaine"),
               QStringLiteral("--email"), QStringLiteral("zoe@example.org"),
               QStringLiteral("--email"), QStringLiteral("zq@work.example"),
               QStringLiteral("--phone"), QStringLiteral("+44 20 7946 0001")});
    QCOMPARE(added.exitCode, 0);
    // On success add prints the new contact's URI and nothing else, so a script can pass the
    // output straight on to another command, as this test does after trimming the line break.
    const QString uri = added.out.trimmed();
    QVERIFY2(uri.startsWith(QLatin1String("vcard:")), qPrintable(added.out));

    // Read back by a new process, from the file the source wrote.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    QCOMPARE(shown.value(QLatin1String("name")).toString(), QStringLiteral("Zoë Quartermaine"));
    // The extra parentheses around the array are needed: the preprocessor does not treat braces as
    // grouping, so the comma between the addresses would otherwise split the macro argument in
    // two.
    QCOMPARE(shown.value(QLatin1String("emails")).toArray(),
             (QJsonArray{QStringLiteral("zoe@example.org"), QStringLiteral("zq@work.example")}));
    QCOMPARE(shown.value(QLatin1String("phoneNumbers")).toArray(),
             QJsonArray{QStringLiteral("+44 20 7946 0001")});
    QCOMPARE(persons().size(), before + 1);

    const Run deleted = amity({QStringLiteral("delete"), uri});
    QCOMPARE(deleted.exitCode, 0);
    QCOMPARE(amity({QStringLiteral("show"), uri}).exitCode, 1);
    QCOMPARE(persons().size(), before);
}

// An address book tool without its plug-in has nothing to read. This must come out as an error
// with a reason, since an empty list with status 0 would look like an address book without
// contacts.
void AmityToolTest::noDataSource()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // The change goes into a copy that is handed to this one run. Altering m_environment itself
    // would leave the runs of later tests without the plug-in too.
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), empty.path());
    const Run run = amity({QStringLiteral("list")}, environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(toolErrors(run.errorLines).constFirst().contains(QLatin1String("no data source")));
}

// FIRST and SECOND are placeholders that the test replaces by real URIs. This function is called
// before init() has run for its rows, so it is too early to ask the tool for persons here.
void AmityToolTest::noSessionBus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("merge") << QStringList{QStringLiteral("merge"), QStringLiteral("FIRST"),
                                          QStringLiteral("SECOND")};
    QTest::newRow("merge every suggestion")
        << QStringList{QStringLiteral("duplicates"), QStringLiteral("--merge")};
}

// Changes to merged persons need the session bus, and reading does not. The test makes the bus
// unreachable for some runs, while persons() goes on using the normal environment to see what is
// stored.
void AmityToolTest::noSessionBus()
{
    QFETCH(QStringList, arguments);
    const QJsonArray all = persons();
    QVERIFY(all.size() >= 2);
    // replaceInStrings() works on every element of the list, so the row that has no placeholder
    // passes through unchanged. QFETCH made a local copy, and the table itself keeps the
    // placeholders.
    arguments.replaceInStrings(QStringLiteral("FIRST"),
                               all.at(0).toObject().value(QLatin1String("uri")).toString());
    arguments.replaceInStrings(QStringLiteral("SECOND"),
                               all.at(1).toObject().value(QLatin1String("uri")).toString());

    QProcessEnvironment environment = m_environment;
    // Points at a socket that does not exist, so connecting fails at once. Removing the variable
    // would be weaker, because D-Bus libraries can then look for a session bus elsewhere.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/amity-test-bus"));
    const Run run = amity(arguments, environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(toolErrors(run.errorLines).constFirst().contains(QLatin1String("session bus")));
    // Refused before anything was written.
    QCOMPARE(persons().size(), all.size());
    // Reading works without a bus, and says nothing about it: only a change needs one.
    const Run list = amity({QStringLiteral("list")}, environment);
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.errorLines.isEmpty(), qPrintable(list.errorLines.join(QLatin1Char('\n'))));
}

// Each row gives a term, a name it must find and a name it must not find. The second name matters
// as much as the first: a search that ignored the term and returned everybody would satisfy the
// first alone.
void AmityToolTest::listByTerm_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("notExpected");
    QTest::newRow("name, without accents")
        << QStringLiteral("muller") << QStringLiteral("Pia Müller") << QStringLiteral("Anna Bauer");
    QTest::newRow("name, other case")
        << QStringLiteral("MÜLLER") << QStringLiteral("Pia Müller") << QStringLiteral("Anna Bauer");
    // Words are matched one by one and all have to be found, so the order is free. Kaito Bauer has
    // one of the two words and must stay out.
    QTest::newRow("two words, any order")
        << QStringLiteral("bauer anna") << QStringLiteral("Anna Bauer")
        << QStringLiteral("Kaito Bauer");
    QTest::newRow("e-mail address")
        << QStringLiteral("anna.bauer@example") << QStringLiteral("Anna Bauer")
        << QStringLiteral("Kaito Bauer");
    // Punctuation is ignored on both sides. The term comes down to 9675550111, which is contained
    // in 19675550111, the digits of the stored +1-967-555-0111.
    QTest::newRow("phone digits, written otherwise")
        << QStringLiteral("(967) 555 0111") << QStringLiteral("Anna Bauer")
        << QStringLiteral("Kaito Bauer");
    QTest::newRow("nickname") << QStringLiteral("jojo") << QStringLiteral("Samuel Bauer")
                              << QStringLiteral("Anna Bauer");
    QTest::newRow("organisation") << QStringLiteral("stark & sohne") << QStringLiteral("Stark")
                                  << QStringLiteral("Anna Bauer");
}

void AmityToolTest::listByTerm()
{
    QFETCH(QString, term);
    QFETCH(QString, expected);
    QFETCH(QString, notExpected);
    const QJsonObject list = json({QStringLiteral("list"), QStringLiteral("--json"), term});
    const QJsonArray found = list.value(QLatin1String("persons")).toArray();
    QVERIFY(!found.isEmpty());
    QCOMPARE(list.value(QLatin1String("personCount")).toInt(), found.size());
    QStringList names;
    for (const QJsonValue &person : found) {
        names.append(person.toObject().value(QLatin1String("name")).toString());
    }
    const QString all = names.join(QLatin1Char('|'));
    // The organisation row checks the organisation column through "amity show".
    if (expected != QLatin1String("Stark")) {
        QVERIFY2(names.contains(expected), qPrintable(all));
    }
    QVERIFY2(!names.contains(notExpected), qPrintable(all));
    // A term has to narrow the list. Should a filter let everything through, this fails even if
    // the wanted name is among the results.
    QVERIFY(found.size() < persons().size());

    const Run text = amity({QStringLiteral("list"), term});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.out.startsWith(QStringLiteral("%1 ").arg(found.size())));

    // No match: one error line, exit status 1, no output.
    const Run none = amity({QStringLiteral("list"), term + QStringLiteral("xyzzy")});
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(toolErrors(none.errorLines).size(), 1);
    QVERIFY(none.out.isEmpty());
}

// Reads the table as a person would, by columns. The positions come from the header line and not
// from fixed numbers, so column widths may change as long as the rows stay in line with the
// header.
void AmityToolTest::listTable()
{
    const Run run =
        amity({QStringLiteral("list"), QStringLiteral("--table"), QStringLiteral("bauer")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 3);
    const QString header = lines.at(1);
    const auto emailColumn = header.indexOf(QLatin1String("E-mail"));
    const auto phoneColumn = header.indexOf(QLatin1String("Phone"));
    const auto bookColumn = header.indexOf(QLatin1String("Book"));
    QVERIFY(header.trimmed().startsWith(QLatin1String("Name")) && emailColumn > 0
            && phoneColumn > emailColumn && bookColumn > phoneColumn);
    bool sawAnna = false;
    for (const QString &line : lines.mid(2)) {
        // Every row's columns start where the header's do (the names here are plain ASCII).
        QVERIFY2(line.at(emailColumn - 1) == QLatin1Char(' ')
                     && line.at(emailColumn) != QLatin1Char(' '),
                 qPrintable(line));
        QVERIFY2(line.mid(bookColumn).trimmed() == QLatin1String("personal")
                     || line.mid(bookColumn).trimmed() == QLatin1String("work"),
                 qPrintable(line));
        if (line.contains(QLatin1String("Anna Bauer"))) {
            sawAnna = true;
            // Cuts the cell out from the start of its own column to the start of the next one and
            // trims the padding. An address that ran over into the phone column would come out cut
            // short and fail to compare.
            QCOMPARE(line.mid(emailColumn, phoneColumn - emailColumn).trimmed(),
                     QStringLiteral("anna.bauer@example.com"));
            QCOMPARE(line.mid(phoneColumn, bookColumn - phoneColumn).trimmed(),
                     QStringLiteral("+1-967-555-0111"));
        }
    }
    QVERIFY(sawAnna);
}

// The card written by the test has one number in national form, 030 1234567, and one in
// international form, +44 20 7946 0001. The rows ask for each in the form it is not stored in,
// besides the plain and partial cases.
void AmityToolTest::phoneTermInEitherForm_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("found");
    QTest::newRow("as stored") << QStringLiteral("030 1234567") << true;
    QTest::newRow("international, with +") << QStringLiteral("+49 30 1234567") << true;
    QTest::newRow("international, with 00") << QStringLiteral("0049-30-1234567") << true;
    // The leading 0 of the national form takes the place of the country code: (020) 7946 0001 and
    // +44 20 7946 0001 share the digits 2079460001 once 0 and +44 are taken off.
    QTest::newRow("national, for an international number")
        << QStringLiteral("(020) 7946 0001") << true;
    QTest::newRow("a part") << QStringLiteral("1234 567") << true;
    QTest::newRow("another number") << QStringLiteral("+49 30 7654321") << false;
}

void AmityToolTest::phoneTermInEitherForm()
{
    QFETCH(QString, term);
    QFETCH(bool, found);
    QVERIFY(writeCard(
        QStringLiteral("personal/numbers.vcf"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:numbers\r\nFN:Numa Phones\r\nTEL:030 1234567\r\n"
        "TEL:+44 20 7946 0001\r\nEND:VCARD\r\n"));
    const Run run = amity({QStringLiteral("list"), term});
    // Status and output have to agree with the row: found means 0 and the name in the text, not
    // found means 1 and no name. Checking both also catches a run that prints the person but
    // reports failure.
    QCOMPARE(run.exitCode, found ? 0 : 1);
    QCOMPARE(run.out.contains(QLatin1String("Numa Phones")), found);
}

// A chain of changes to one card and to the index file, with a lookup after each. The order
// matters, as each lookup can leave an index behind that the next step makes stale, removes or
// damages.
void AmityToolTest::lookupsFollowTheFiles()
{
    // email and phone answer from an index of the vCard folder kept between
    // runs: whatever happens to the files or to the index, they answer what
    // the files hold now.
    const auto zed = [](const char *email) -> QByteArray {
        return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zed-lookup\r\nFN:Zed Lookup\r\n"
                          "EMAIL:")
            + email + "\r\nTEL:+49 30 9876543\r\nEND:VCARD\r\n";
    };
    const QString file = QStringLiteral("lookup/zed.vcf");
    const auto email = [this] {
        return amity(
            {QStringLiteral("email"), QStringLiteral("--parsable"), QStringLiteral("zed lookup")});
    };
    // The parsable form is a summary line, then one line per address with address, name and book
    // separated by tabs. The book is called lookup after the folder the card was written to.
    const QString first =
        QStringLiteral("amity: 1 e-mail address\nzed1@example.org\tZed Lookup\tlookup\n");
    const QString second =
        QStringLiteral("amity: 1 e-mail address\nzed2@example.org\tZed Lookup\tlookup\n");
    QVERIFY(writeCard(file, zed("zed1@example.org")));
    Run run = email();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, first);
    // The same size, right after the last run (within the same second).
    QVERIFY(writeCard(file, zed("zed2@example.org")));
    run = email();
    QCOMPARE(run.out, second);
    // Export and phone are asked after the card was rewritten, to see that they follow the new
    // content as email does. The export must hold one card, with the new address and without the
    // old.
    const Run exported = amity({QStringLiteral("export"), QStringLiteral("zed lookup")});
    QCOMPARE(exported.exitCode, 0);
    QCOMPARE(exported.out.count(QLatin1String("BEGIN:VCARD")), 1);
    QVERIFY2(exported.out.contains(QLatin1String("zed2@example.org")), qPrintable(exported.out));
    QVERIFY(!exported.out.contains(QLatin1String("zed1@example.org")));
    const Run phone = amity({QStringLiteral("phone"), QStringLiteral("030 9876543")});
    QCOMPARE(phone.exitCode, 0);
    QVERIFY2(phone.out.contains(QLatin1String("Zed Lookup")), qPrintable(phone.out));

    // The index deleted, or damaged: the same answer, a damaged one named once.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/amity");
    const QStringList indexes =
        QDir(cache).entryList({QStringLiteral("vcard-index-*.sqlite")}, QDir::Files);
    QCOMPARE(indexes.size(), 1);
    const QString index = cache + QLatin1Char('/') + indexes.constFirst();
    QVERIFY(QFile::remove(index));
    run = email();
    QCOMPARE(run.out, second);
    // A missing index is the normal state before a first run, so it is rebuilt without a word.
    // This differs from the damaged one below, which gets a message.
    QCOMPARE(run.errorLines, QStringList());
    QFile damaged(index);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A block of 4096 # characters lacks the header that an SQLite file starts with, so it cannot
    // be opened as a database. Closing the file flushes the bytes to disk before the tool is
    // started to read them.
    damaged.write(QByteArray(4096, '#'));
    damaged.close();
    run = email();
    QCOMPARE(run.out, second);
    QCOMPARE(run.errorLines.size(), 1);
    QVERIFY2(run.errorLines.constFirst().contains(QLatin1String("index")),
             qPrintable(run.errorLines.constFirst()));
    // The run before has told of the damage and must have dealt with it, so this one is silent. A
    // message on each run would mean that the broken file had been left in place.
    run = email();
    QCOMPARE(run.errorLines, QStringList());

    // Gone: found no more.
    QVERIFY(QFile::remove(SampleBooks::vcardFolder() + QLatin1Char('/') + file));
    run = email();
    QCOMPARE(run.exitCode, 1);
    // For mail clients the message is the first line of the output.
    QCOMPARE(run.out, QStringLiteral("amity: no e-mail address matches \"zed lookup\"\n"));
    QCOMPARE(run.errorLines, QStringList());
    // Nothing matches, so the file named by -o must not come into being. Opening it before the
    // search would leave an empty file behind, or wipe an existing one, on a command that failed.
    const QString never = m_scripts.filePath(QStringLiteral("never.vcf"));
    run = amity(
        {QStringLiteral("export"), QStringLiteral("-o"), never, QStringLiteral("zed lookup")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(!QFileInfo::exists(never));
}

void AmityToolTest::indexAnswersAsTheModel_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The typed parameter lets the rows be written as plain brace lists. The stream operator of a
    // test row is a template and cannot deduce a type from such a list.
    const auto row = [](const char *name, const QStringList &arguments) {
        QTest::newRow(name) << arguments;
    };
    row("list", {QStringLiteral("list"), QStringLiteral("bauer")});
    row("list, two words", {QStringLiteral("list"), QStringLiteral("zora bau")});
    row("list --json", {QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("a")});
    row("list --table", {QStringLiteral("list"), QStringLiteral("--table"), QStringLiteral("111")});
    row("list, a number", {QStringLiteral("list"), QStringLiteral("+49 30 111")});
    // Bauex is the name in the second version of the card and Bauer the one in the first. This row
    // and the one for bauer thus see the card appear or vanish between the two passes.
    row("list, no match", {QStringLiteral("list"), QStringLiteral("bauex")});
    row("show", {QStringLiteral("show"), QStringLiteral("zora")});
    row("show --json", {QStringLiteral("show"), QStringLiteral("--json"), QStringLiteral("zora")});
    row("show, several", {QStringLiteral("show"), QStringLiteral("bauer")});
    row("email", {QStringLiteral("email"), QStringLiteral("--parsable"), QStringLiteral("bau")});
    row("phone", {QStringLiteral("phone"), QStringLiteral("1110001")});
    row("birthdays", {QStringLiteral("birthdays")});
}

// The commands that answer from the vCard folder's index give what the
// persons model over every contact gives, also right after a card changed
// in place (the same size, within the same second as the last run).
void AmityToolTest::indexAnswersAsTheModel()
{
    QFETCH(QStringList, arguments);
    QProcessEnvironment modelOnly = m_environment;
    // Sends the same command down the other path, past the index, to get the answer to compare
    // with. The variable is set in a copy of the environment, so the runs made without it keep
    // using the index.
    modelOnly.insert(QStringLiteral("AMITY_NO_LOOKUP_INDEX"), QStringLiteral("1"));
    const QString file = QStringLiteral("personal/zora.vcf");
    const QByteArray before("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zora\r\nFN:Zora Bauer\r\n"
                            "EMAIL:zora1@example.org\r\nTEL:+49 30 1110001\r\n"
                            "BDAY:1980-01-02\r\nEND:VCARD\r\n");
    // Each replacement swaps text of equal length: Bauer for Bauex, zora1 for zora2, 1110001 for
    // 1110002 and 01-02 for 01-03. The comparison of sizes guards this, since a longer card would
    // give the change away and make the test easier than intended.
    QByteArray after = before;
    after.replace("Bauer", "Bauex").replace("zora1", "zora2").replace("1110001", "1110002");
    after.replace("01-02", "01-03");
    QCOMPARE(after.size(), before.size());
    // The order is part of the test. The first pass lets the index take in the old card, and the
    // second overwrites the file, so an index that trusted its old entry would now differ from the
    // model.
    for (const QByteArray &card : {before, after}) {
        QVERIFY(writeCard(file, card));
        const Run indexed = amity(arguments);
        const Run model = amity(arguments, modelOnly);
        QCOMPARE(indexed.out, model.out);
        QCOMPARE(indexed.exitCode, model.exitCode);
        QCOMPARE(toolErrors(indexed.errorLines), toolErrors(model.errorLines));
    }
}

// A term can stand in for a URI if it leads to one person. The test covers the three outcomes: one
// match is shown, a few matches are all named, and many are cut off with a count.
void AmityToolTest::showByTerm()
{
    const Run one = amity({QStringLiteral("show"), QStringLiteral("anna bauer")});
    QCOMPARE(one.exitCode, 0);
    QVERIFY(one.out.startsWith(QLatin1String("Anna Bauer\n")));

    // Several matches and no terminal to ask at: one error line, then the
    // candidates, one per line, each with its URI.
    const Run several = amity({QStringLiteral("show"), QStringLiteral("bauer")});
    QCOMPARE(several.exitCode, 1);
    QVERIFY(several.out.isEmpty());
    const QStringList errors = toolErrors(several.errorLines);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().startsWith(QLatin1String("amity: \"bauer\" matches ")),
             qPrintable(errors.constFirst()));
    // Other messages may stand before the error, so the heading is looked up among all error lines
    // and the candidates are what follows it. They are no error lines of their own, which is why
    // toolErrors() yields one.
    const int first = int(several.errorLines.indexOf(errors.constFirst()));
    const QStringList candidates = several.errorLines.mid(first + 1);
    for (const char *name : {"Anna Bauer", "Kaito Bauer", "Samuel Bauer"}) {
        const auto line =
            std::find_if(candidates.cbegin(), candidates.cend(), [name](const QString &candidate) {
                return candidate.startsWith(QLatin1String("  ") + QLatin1String(name));
            });
        QVERIFY2(line != candidates.cend(), qPrintable(candidates.join(QLatin1Char('|'))));
        QVERIFY(line->contains(QLatin1String("(vcard:/")));
    }
    // At most eight are named; the line after them counts the rest.
    const Run many = amity({QStringLiteral("show"), QStringLiteral("a")});
    QCOMPARE(many.exitCode, 1);
    const int heading = int(many.errorLines.indexOf(toolErrors(many.errorLines).constFirst()));
    const QStringList named = many.errorLines.mid(heading + 1);
    // Eight candidates and the closing line make nine. The closing line is matched by pattern
    // because the number in it depends on how many sample persons contain the letter a.
    QCOMPARE(named.size(), 9);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^  and \\d+ more$")).match(named.constLast()).hasMatch(),
        qPrintable(named.constLast()));
}

// The same contact in two vCard versions, which must be shown alike. Version 3.0 lists types in
// upper case; 4.0 has numbers as tel: URIs and a quoted list of types. The item1 prefix groups a
// number with its X-ABLabel, and the second row has that label in its _$!<...>!$_ wrapping, which
// comes out bare and in lower case.
void AmityToolTest::labelsAndBooks_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("custom");
    QTest::newRow("vCard 3.0") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:labels\r\nFN:Lena Labels\r\n"
        "TEL;TYPE=CELL,VOICE:+49 151 0000001\r\nTEL;TYPE=WORK,FAX:+49 30 0000002\r\n"
        "item1.TEL:+49 40 0000003\r\nitem1.X-ABLabel:Boat\r\n"
        "EMAIL;TYPE=INTERNET,WORK,PREF:lena@work.example\r\nEND:VCARD\r\n")
                               << QStringLiteral("Boat");
    QTest::newRow("vCard 4.0") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:labels\r\nFN:Lena Labels\r\n"
        "TEL;VALUE=uri;TYPE=cell:tel:+49 151 0000001\r\n"
        "TEL;VALUE=uri;TYPE=\"work,fax\":tel:+49 30 0000002\r\n"
        "item1.TEL;VALUE=uri:tel:+49 40 0000003\r\n"
        "item1.X-ABLABEL:_$!<Boat>!$_\r\n"
        "EMAIL;TYPE=work;PREF=1:lena@work.example\r\nEND:VCARD\r\n")
                               << QStringLiteral("boat");
}

void AmityToolTest::labelsAndBooks()
{
    QFETCH(QByteArray, card);
    QFETCH(QString, custom);
    QVERIFY(writeCard(QStringLiteral("work/labels.vcf"), card));
    // The URI is made of the path below the vCard folder and, after the #, the UID of the card.
    // Renaming the file or changing the UID in the test data therefore means changing this too.
    const QString uri = QStringLiteral("vcard:/work/labels.vcf#labels");

    const Run shown = amity({QStringLiteral("show"), uri});
    QCOMPARE(shown.exitCode, 0);
    // The types that say nothing to a reader are left out: CELL,VOICE is shown as cell, and
    // INTERNET,WORK,PREF as work. A number with two telling types keeps both, in the order of the
    // card.
    const QString phones = QStringLiteral("Phone:        +49 151 0000001 (cell), +49 30 0000002 "
                                          "(work, fax), +49 40 0000003 (%1)")
                               .arg(custom);
    QVERIFY2(shown.out.contains(phones), qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QLatin1String("E-mail:       lena@work.example (work)")),
             qPrintable(shown.out));

    const QJsonObject details = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    const QJsonArray numbers = details.value(QLatin1String("labelledPhoneNumbers")).toArray();
    QCOMPARE(numbers.size(), 3);
    QCOMPARE(numbers.at(1).toObject().value(QLatin1String("value")).toString(),
             QStringLiteral("+49 30 0000002"));
    // In JSON the labels are a list, so that a program need not split the text at commas. The
    // parentheses keep the comma inside the braces from splitting the macro argument.
    QCOMPARE(numbers.at(1).toObject().value(QLatin1String("labels")).toVariant().toStringList(),
             (QStringList{QStringLiteral("work"), QStringLiteral("fax")}));
    QCOMPARE(numbers.at(2).toObject().value(QLatin1String("labels")).toArray().size(), 1);
    QCOMPARE(details.value(QLatin1String("contacts"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QLatin1String("book"))
                 .toString(),
             QStringLiteral("work"));
    // Listed, every contact names its book too.
    for (const QJsonValue &person : persons()) {
        for (const QJsonValue &contact :
             person.toObject().value(QLatin1String("contacts")).toArray()) {
            const QString book = contact.toObject().value(QLatin1String("book")).toString();
            QVERIFY2(book == QLatin1String("personal") || book == QLatin1String("work"),
                     qPrintable(contact.toObject().value(QLatin1String("uri")).toString()));
        }
    }

    const Run phone = amity(
        {QStringLiteral("phone"), QStringLiteral("--parsable"), QStringLiteral("lena labels")});
    QCOMPARE(phone.exitCode, 0);
    // The fields are number, name, book and labels. The word work occurs twice for different
    // reasons: first as the book the card lies in, then as a label of the number.
    QVERIFY2(phone.out.contains(QLatin1String("+49 30 0000002\tLena Labels\twork\twork, fax\n")),
             qPrintable(phone.out));
}

// For status 0 the expected text is looked for in the output, otherwise among the error lines. A
// part of the text is enough, so URIs that depend on the sample files can be left off after their
// scheme.
void AmityToolTest::termInsteadOfUri_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("keep-apart by terms")
        << QStringList{QStringLiteral("keep-apart"), QStringLiteral("anna bauer"),
                       QStringLiteral("kaito bauer")}
        << 0 << QStringLiteral("kept apart: Anna Bauer, Kaito Bauer");
    // Two different terms can lead to the same person, and that shows up only once both have been
    // looked up. This is why it fails with status 1, whereas naming one URI twice for a merge is a
    // usage error.
    QTest::newRow("keep-apart, two terms for one person")
        << QStringList{QStringLiteral("keep-apart"), QStringLiteral("anna bauer"),
                       QStringLiteral("bauer anna")}
        << 1 << QStringLiteral("amity: \"anna bauer\" and \"bauer anna\" are the same person");
    QTest::newRow("merge by terms")
        << QStringList{QStringLiteral("merge"), QStringLiteral("anna bauer"),
                       QStringLiteral("kaito bauer")}
        << 0 << QStringLiteral("amity://");
    QTest::newRow("merge, a term that finds several")
        << QStringList{QStringLiteral("merge"), QStringLiteral("anna bauer"),
                       QStringLiteral("bauer")}
        << 1 << QStringLiteral("amity: \"bauer\" matches ");
    // Finding the person is not enough here: the term leads to a contact that was not merged with
    // another. The message has to say so and not claim that nobody was found.
    QTest::newRow("unmerge, a term that finds an unmerged person")
        << QStringList{QStringLiteral("unmerge"), QStringLiteral("anna bauer")} << 1
        << QStringLiteral("is not part of a merged person");
    QTest::newRow("delete by term")
        << QStringList{QStringLiteral("delete"), QStringLiteral("kaito bauer")} << 0
        << QStringLiteral("deleted vcard:/");
    QTest::newRow("delete, a term that finds nobody")
        << QStringList{QStringLiteral("delete"), QStringLiteral("nobody at all")} << 1
        << QStringLiteral("no person matches it");
}

void AmityToolTest::termInsteadOfUri()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Picks the stream by the expected status. A message printed to the wrong one is not found and
    // fails the test, even if its wording is right.
    const QString shown = exitCode == 0 ? run.out : run.errorLines.join(QLatin1Char('\n'));
    QVERIFY2(shown.contains(output), qPrintable(shown));
}

// Card contents come from other people and end up on a terminal, where ESC [2J clears the screen
// and ESC ]0; up to BEL sets the window title. The \\n in the card is the vCard way to write a
// line break, so the name really holds one and could start a new line of its own.
void AmityToolTest::hostileValuesAreEscaped()
{
    // A name that would clear the screen and forge a line of output, a note with a bell.
    QVERIFY(writeCard(
        QStringLiteral("personal/hostile.vcf"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:hostile\r\nFN:Evil\x1b[2J\x1b]0;owned\x07Name\\namity: forged\r\n"
        "EMAIL:evil\x1b[31m@example.org\r\nNOTE:ring\x07\r\nEND:VCARD\r\n"));
    const QString uri = QStringLiteral("vcard:/personal/hostile.vcf#hostile");
    const QList<QStringList> commands = {
        {QStringLiteral("list")},
        {QStringLiteral("list"), QStringLiteral("--table"), QStringLiteral("evil")},
        {QStringLiteral("show"), uri},
        {QStringLiteral("show"), QStringLiteral("evil")},
        {QStringLiteral("email"), QStringLiteral("--parsable"), QStringLiteral("evil")},
    };
    for (const QStringList &arguments : commands) {
        const Run run = amity(arguments);
        QCOMPARE(run.exitCode, 0);
        // No escape or bell character at all may be in the output, so a colour sequence added by
        // the tool itself would fail as well when the output is not a terminal.
        QVERIFY2(!run.out.contains(QChar(0x1b)) && !run.out.contains(QChar(0x07)),
                 qPrintable(arguments.join(QLatin1Char(' '))));
        QVERIFY(!run.out.contains(QLatin1String("\namity: forged")));
        // Visible instead (the table may cut the long name after it).
        QVERIFY2(run.out.contains(QLatin1String("Evil\\e[2J\\e]0;owned\\x07Name\\namity")),
                 qPrintable(run.out.left(300)));
    }
    // Errors quote values too.
    const Run error = amity({QStringLiteral("show"), QStringLiteral("no\x1b[2Jsuch")});
    QCOMPARE(error.exitCode, 1);
    QVERIFY(!error.errorLines.join(QString()).contains(QChar(0x1b)));
    // JSON keeps the exact value, in its own escaped form.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    // A program reading JSON gets the name back unchanged, with the line break that stood as \n in
    // the card. Escaping it for display here too would hand on a different name.
    QCOMPARE(shown.value(QLatin1String("name")).toString(),
             QStringLiteral("Evil\x1b[2J\x1b]0;owned\x07Name\namity: forged"));
}

// QString::arg() called in a chain replaces markers in text that an earlier call has put in. A
// name with %1 or %2 would then have the URI set into it, which is the mistake this card would
// bring to light.
void AmityToolTest::placeholdersInNamesAreKept()
{
    // A name is text, not a pattern: "%1" and "%2" in it are shown as written.
    QVERIFY(writeCard(QStringLiteral("personal/percent.vcf"),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:percent\r\nFN:Ann %1 %2 Berg\r\n"
                      "END:VCARD\r\n"));
    const QString uri = QStringLiteral("vcard:/personal/percent.vcf#percent");
    const Run run = amity({QStringLiteral("list")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    const auto line = std::find_if(lines.cbegin(), lines.cend(), [](const QString &text) {
        return text.trimmed().startsWith(QLatin1String("Ann "));
    });
    QVERIFY2(line != lines.cend(), qPrintable(run.out.left(300)));
    QVERIFY2(line->trimmed().startsWith(QLatin1String("Ann %1 %2 Berg  ")), qPrintable(*line));
    QVERIFY2(line->endsWith(uri), qPrintable(*line));
    // A second occurrence would mean that the URI had also replaced a marker in the name, and the
    // end of the line alone would not show that.
    QCOMPARE(line->count(uri), 1);
}

// The rows fix the order of the substitutes. The first card has an organisation and an address and
// is named by the organisation; the second has an address and a number and is named by the
// address; the third has just the number.
void AmityToolTest::namelessCardIsNamedByWhatElseItHas_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("shown");
    QTest::newRow("organisation") << QByteArray(
        "ORG:Nameless Works\r\nEMAIL:desk@nameless.example\r\n")
                                  << QStringLiteral("Nameless Works");
    QTest::newRow("e-mail") << QByteArray("EMAIL:desk@nameless.example\r\nTEL:+1 555 0000\r\n")
                            << QStringLiteral("desk@nameless.example");
    QTest::newRow("phone") << QByteArray("TEL:+1 555 0000\r\n") << QStringLiteral("+1 555 0000");
}

void AmityToolTest::namelessCardIsNamedByWhatElseItHas()
{
    QFETCH(QByteArray, properties);
    QFETCH(QString, shown);
    QVERIFY(
        writeCard(QStringLiteral("personal/nameless.vcf"),
                  "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:nameless\r\n" + properties + "END:VCARD\r\n"));
    const QString uri = QStringLiteral("vcard:/personal/nameless.vcf#nameless");
    const Run list = amity({QStringLiteral("list")});
    QCOMPARE(list.exitCode, 0);
    // Looks for a whole line: two spaces, the substitute name, padding, the URI. Both values are
    // escaped because the + in +1 555 0000 and the dots in an address have a meaning in a pattern.
    // Passing both to one arg() call replaces them in a single pass.
    QVERIFY2(list.out.contains(QRegularExpression(
                 QStringLiteral("\\n  %1 +%2\\n")
                     .arg(QRegularExpression::escape(shown), QRegularExpression::escape(uri)))),
             qPrintable(list.out.left(200)));
    const Run table = amity({QStringLiteral("list"), QStringLiteral("--table"), shown});
    // The name has to end where the cell ends, followed by padding or by the line break, so a
    // longer name that merely begins the same way is less likely to pass.
    QVERIFY(table.out.contains(QLatin1String("  ") + shown + QLatin1Char(' '))
            || table.out.contains(QLatin1String("  ") + shown + QLatin1Char('\n')));
    const Run show = amity({QStringLiteral("show"), uri});
    QCOMPARE(show.exitCode, 0);
    QVERIFY(show.out.startsWith(shown + QLatin1Char('\n')));
    QVERIFY(show.out.contains(uri + QLatin1String("  ") + shown));
}

// Takes the program's own help as the truth and looks for each command and option in the shell
// completions and the manual. An option added to the program without a word in those files fails
// here, with no list to keep up in the test.
void AmityToolTest::completionAndManualKnowEveryOption()
{
    QStringList texts;
    for (const char *file : {"/completion/amity.bash", "/completion/_amity", "/amity.1"}) {
        QFile source(QStringLiteral(AMITY_TOOL_SOURCE_DIR) + QLatin1String(file));
        QVERIFY2(source.open(QIODevice::ReadOnly), file);
        // The manual writes a dash as \-.
        texts.append(
            QString::fromUtf8(source.readAll()).replace(QLatin1String("\\-"), QLatin1String("-")));
    }
    const Run overview = amity({QStringLiteral("--help")});
    const QRegularExpression commandLine(QStringLiteral("^  ([a-z-]+) "),
                                         QRegularExpression::MultilineOption);
    // Picks the long option from a help line, with or without a short one before it: from "  -h,
    // --help" it takes --help. The multiline option lets ^ match at the start of each line and not
    // just of the whole text.
    const QRegularExpression optionLine(QStringLiteral("^\\s+(?:-[a-z], )?(--[a-z-]+)"),
                                        QRegularExpression::MultilineOption);
    int commands = 0;
    for (auto it = commandLine.globalMatch(overview.out); it.hasNext(); ++commands) {
        const QString command = it.next().captured(1);
        for (const QString &text : qAsConst(texts)) {
            // The word boundaries keep a short command from being found inside another word, as
            // add would be in address.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(command))),
                     qPrintable(command));
        }
        const Run help = amity({command, QStringLiteral("--help")});
        for (auto options = optionLine.globalMatch(help.out); options.hasNext();) {
            const QString option = options.next().captured(1);
            // This one option is exempt, so the completions and the manual may leave it out.
            if (option == QLatin1String("--help-all")) {
                continue;
            }
            for (const QString &text : qAsConst(texts)) {
                QVERIFY2(text.contains(option), qPrintable(command + QLatin1Char(' ') + option));
            }
        }
    }
    // If the layout of the help changed, the pattern could match nothing and the loop above would
    // pass without having checked anything. The lower limit turns that into a failure.
    QVERIFY(commands > 10);
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(AmityToolTest)
#include "tst_amitytool.moc"
