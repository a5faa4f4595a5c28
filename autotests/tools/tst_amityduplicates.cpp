// "amity duplicates" and "amity keep-apart" end to end: the real binary over a
// copy of the sample address books, under this test's private bus and data folder.

#include "tooltest.h"

namespace
{

// Missing or wrongly typed values along the chain turn into empty ones in Qt's JSON classes, so a
// match without a person on this side gives an empty string rather than a crash. The side is 0 or
// 1.
QString nameOf(const QJsonObject &match, int side)
{
    return match.value(QLatin1String("persons"))
        .toArray()
        .at(side)
        .toObject()
        .value(QLatin1String("name"))
        .toString();
}

// The URI is what the tests hand back to the command to name a person, and the key by which they
// find the same pair in a later listing.
QString uriOf(const QJsonObject &match, int side)
{
    return match.value(QLatin1String("persons"))
        .toArray()
        .at(side)
        .toObject()
        .value(QLatin1String("uri"))
        .toString();
}

// Keeps the order of the output, so callers that compare the list with an expected one also check
// the order: NameMatch before EmailMatch is not equal to the reverse.
QStringList reasonsOf(const QJsonObject &match)
{
    QStringList reasons;
    for (const QJsonValue &reason : match.value(QLatin1String("reasons")).toArray()) {
        reasons.append(reason.toString());
    }
    return reasons;
}

// The order within a pair does not count, so (a, b) also finds a match listed as (b, a). URIs are
// compared exactly; a person who now has another URI is not recognised.
bool hasPair(const QJsonArray &matches, const QString &a, const QString &b)
{
    for (const QJsonValue &value : matches) {
        const QJsonObject match = value.toObject();
        const QString first = uriOf(match, 0);
        const QString second = uriOf(match, 1);
        if ((first == a && second == b) || (first == b && second == a)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Each check starts the command as a process of its own, so what one run decides reaches the next
// only through the data folder. QtTest calls init() before each data row as well as each plain
// test, and this empties that folder, so merges and declines of one row never reach another.
class AmityDuplicatesTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check in here returns only from the helper, but QtTest then runs none of the
        // test functions.
        setUpProgram();
    }

    void init()
    {
        // The copy is made anew because the tests change the stored decisions, and expected counts
        // and suggestion numbers depend on starting without any.
        installSamples();
    }

    // Each kind of variation in the samples is suggested, with its reasons.
    void samplesSuggestEveryVariation_data()
    {
        // The two names may come in either order, while the reasons must come in the order given.
        // The value is the e-mail address or phone number that both persons share; one column
        // serves for both kinds because the test looks in both lists.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("value");
        QTest::newRow("case") << "Amélie Sørensen"
                              << "amélie sørensen" << QStringList{"NameMatch", "PhoneMatch"}
                              << "+19735550181";
        QTest::newRow("diacritics")
            << "Lucía Brennan"
            << "Lucia Brennan" << QStringList{"NameMatch", "PhoneMatch"} << "+17395550112";
        QTest::newRow("name order")
            << "Rosa Chen"
            << "Chen, Rosa" << QStringList{"NameMatch", "EmailMatch"} << "rosa.chen@example.net";
        // The second person is called by the address itself, so the names give no reason and the
        // test expects no agreed names.
        QTest::newRow("e-mail only") << "Tara Hoffmann"
                                     << "tara.hoffmann@example.com" << QStringList{"EmailMatch"}
                                     << "tara.hoffmann@example.com";
        // Dave and David have to count as a name match, although the spelling differs by more than
        // case, accents or word order.
        QTest::newRow("nickname") << "David Larsen"
                                  << "Dave Larsen" << QStringList{"NameMatch", "EmailMatch"}
                                  << "david.larsen@example.com";
    }

    void samplesSuggestEveryVariation()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, reasons);
        QFETCH(QString, value);
        const QJsonArray matches = json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                                       .value(QLatin1String("matches"))
                                       .toArray();
        bool found = false;
        for (const QJsonValue &entry : matches) {
            const QJsonObject match = entry.toObject();
            const QStringList names{nameOf(match, 0), nameOf(match, 1)};
            // The comparison is case-sensitive, so the row "case" needs both spellings: two
            // persons written "Amélie Sørensen" would not satisfy it.
            if (!names.contains(first) || !names.contains(second)) {
                continue;
            }
            // The loop goes on after a hit, so if several suggestions carry these two names, all
            // of them must pass the checks below.
            found = true;
            QCOMPARE(reasonsOf(match), reasons);
            QCOMPARE(match.value(QLatin1String("confidence")).toString(), QStringLiteral("strong"));
            QVERIFY(match.value(QLatin1String("emails")).toArray().contains(value)
                    || match.value(QLatin1String("phoneNumbers")).toArray().contains(value));
            // Said again among what agreed, beside what disagreed.
            const QJsonObject agreed = match.value(QLatin1String("agreed")).toObject();
            const QJsonObject disagreed = match.value(QLatin1String("disagreed")).toObject();
            QVERIFY(agreed.value(QLatin1String("emails")).toArray().contains(value)
                    || agreed.value(QLatin1String("phoneNumbers")).toArray().contains(value));
            // A value the two persons share must not be listed as a difference too, even when they
            // have other addresses or numbers that do differ.
            QVERIFY(!disagreed.value(QLatin1String("emails")).toArray().contains(value)
                    && !disagreed.value(QLatin1String("phoneNumbers")).toArray().contains(value));
            // A name match lists two agreeing names, otherwise none: the Rosa Chen row expects 2,
            // the e-mail only row 0.
            QCOMPARE(agreed.value(QLatin1String("names")).toArray().size(),
                     reasons.contains(QStringLiteral("NameMatch")) ? 2 : 0);
        }
        // Without this a pair that is not suggested at all would pass, since the checks in the
        // loop would never run.
        QVERIFY2(found, qPrintable(first + QLatin1String(" / ") + second));

        // The plain listing is a separate run and has to show the shared value as well, not only
        // the JSON.
        const Run text = amity({QStringLiteral("duplicates")});
        QCOMPARE(text.exitCode, 0);
        QVERIFY(text.out.contains(value));
    }

    // Family members who share a home phone are not suggested.
    void householdsAreNotSuggested()
    {
        const QJsonArray matches = json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                                       .value(QLatin1String("matches"))
                                       .toArray();
        // An empty list, which json() also leads to when the command fails, would let the loop
        // pass without looking at anything.
        QVERIFY(!matches.isEmpty());
        for (const QJsonValue &entry : matches) {
            const QJsonObject match = entry.toObject();
            // Only a phone number as the sole reason is refused. A pair with NameMatch and
            // PhoneMatch, such as the "case" row above, is a proper suggestion.
            if (reasonsOf(match) == QStringList{QStringLiteral("PhoneMatch")}) {
                QFAIL(qPrintable(nameOf(match, 0) + QLatin1String(" / ") + nameOf(match, 1)));
            }
        }
    }

    void mergeTakesStrongSuggestionsOnly()
    {
        const QJsonObject before = json({QStringLiteral("duplicates"), QStringLiteral("--json")});
        int weak = 0;
        for (const QJsonValue &entry : before.value(QLatin1String("matches")).toArray()) {
            // The comparison adds 1 for a weak suggestion and 0 for another. At least one is
            // needed, or the samples could not show that strong and weak are treated differently.
            weak += entry.toObject().value(QLatin1String("confidence")).toString()
                == QLatin1String("weak");
        }
        QVERIFY(weak > 0);
        const QJsonObject merged = json(
            {QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--json")});
        QCOMPARE(merged.value(QLatin1String("failed")).toInt(), 0);
        // This also catches a failed run, for which json() returns an empty object.
        QVERIFY(!merged.value(QLatin1String("merged")).toArray().isEmpty());
        for (const QJsonValue &entry :
             json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                 .value(QLatin1String("matches"))
                 .toArray()) {
            QCOMPARE(entry.toObject().value(QLatin1String("confidence")).toString(),
                     QStringLiteral("weak"));
        }
    }

    // --all leaves the weak suggestions that something speaks against apart,
    // and says which; one stays merged only where a group took it.
    void mergeAllLeavesContradictedSuggestions()
    {
        // A contact of each person: the persons' URIs change as they merge.
        QHash<QString, QString> contactOfPerson;
        // Maps each person to its first contact, before anything is merged. One contact is enough
        // to follow a person, because it can be looked up afterwards in whichever person then
        // holds it.
        for (const QJsonValue &person : persons()) {
            contactOfPerson.insert(person.toObject().value(QLatin1String("uri")).toString(),
                                   person.toObject()
                                       .value(QLatin1String("contacts"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QLatin1String("uri"))
                                       .toString());
        }
        // Keyed by the number in the listing made before the merge, which is how the merge names
        // the suggestions it left apart. The value holds one contact from each side.
        QHash<int, QPair<QString, QString>> contradicted;
        for (const QJsonValue &entry :
             json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                 .value(QLatin1String("matches"))
                 .toArray()) {
            const QJsonObject match = entry.toObject();
            // Strong suggestions with contradictions are not recorded, as the rule under test
            // concerns weak ones.
            if (!match.value(QLatin1String("contradictions")).toArray().isEmpty()
                && match.value(QLatin1String("confidence")).toString() == QLatin1String("weak")) {
                contradicted.insert(match.value(QLatin1String("number")).toInt(),
                                    qMakePair(contactOfPerson.value(uriOf(match, 0)),
                                              contactOfPerson.value(uriOf(match, 1))));
            }
        }
        QVERIFY(!contradicted.isEmpty());
        const QJsonObject merged =
            json({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all"),
                  QStringLiteral("--yes"), QStringLiteral("--json")});
        QSet<int> leftApart;
        for (const QJsonValue &number : merged.value(QLatin1String("contradicted")).toArray()) {
            leftApart.insert(number.toInt());
        }
        QVERIFY(!leftApart.isEmpty());
        // The way back, after the merge: here all contacts of a person are entered, since the one
        // remembered above need not be the first in a merged person.
        QHash<QString, QString> personOfContact;
        for (const QJsonValue &person : persons()) {
            for (const QJsonValue &contact :
                 person.toObject().value(QLatin1String("contacts")).toArray()) {
                personOfContact.insert(contact.toObject().value(QLatin1String("uri")).toString(),
                                       person.toObject().value(QLatin1String("uri")).toString());
            }
        }
        for (auto it = contradicted.cbegin(); it != contradicted.cend(); ++it) {
            const QString first = personOfContact.value(it.value().first);
            const QString second = personOfContact.value(it.value().second);
            // An unknown contact gives an empty string, and two of these would be equal and look
            // like a merged pair.
            QVERIFY(!first.isEmpty() && !second.isEmpty());
            // Holds in both directions. If suggestion 7 was reported as left apart, its two
            // contacts must belong to different persons; if 7 was not reported, they must have
            // ended up in the same one.
            QVERIFY2((first != second) == leftApart.contains(it.key()),
                     qPrintable(QString::number(it.key())));
        }
    }

    // After an unmerge, a decline or keep-apart, the pair is not offered again.
    void decisionsLast_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("unmerge") << "unmerge";
        QTest::newRow("decline") << "decline";
        QTest::newRow("keep-apart") << "keep-apart";
    }

    // Each row takes the first suggestion, makes one kind of decision about it and lists again.
    // The final merge checks that a decision only stops the suggestion and does not forbid joining
    // the two persons by hand.
    void decisionsLast()
    {
        QFETCH(QString, how);
        const QJsonArray matches = json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                                       .value(QLatin1String("matches"))
                                       .toArray();
        QVERIFY(!matches.isEmpty());
        const QJsonObject chosen = matches.at(0).toObject();
        const QString a = uriOf(chosen, 0);
        const QString b = uriOf(chosen, 1);
        if (how == QLatin1String("unmerge")) {
            const Run merged = amity({QStringLiteral("merge"), a, b});
            QCOMPARE(merged.exitCode, 0);
            // The first word of the output is taken as the merged person's URI. Since section()
            // splits at spaces only, trimmed() drops a line end that would otherwise be passed on
            // to unmerge.
            const QString person = merged.out.section(QLatin1Char(' '), 0, 0).trimmed();
            QCOMPARE(amity({QStringLiteral("unmerge"), person}).exitCode, 0);
        } else if (how == QLatin1String("decline")) {
            // Suggestions are numbered from 1, so number 1 is the pair at index 0 chosen above.
            const Run declined = amity(
                {QStringLiteral("duplicates"), QStringLiteral("--decline"), QStringLiteral("1")});
            QCOMPARE(declined.exitCode, 0);
            QVERIFY(declined.out.startsWith(QLatin1String("declined 1: ")));
        } else {
            const Run kept = amity({QStringLiteral("keep-apart"), a, b});
            QCOMPARE(kept.exitCode, 0);
            QVERIFY(kept.out.startsWith(QLatin1String("kept apart: ")));
        }
        const QJsonArray after = json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                                     .value(QLatin1String("matches"))
                                     .toArray();
        QVERIFY(!hasPair(after, a, b));
        // Exactly one suggestion fewer: 10 before means 9 after. This also notices a pair that
        // came back under other URIs, which hasPair() would miss, and a decision that removed
        // other suggestions too.
        QCOMPARE(after.size(), matches.size() - 1);
        // Nor with the exact rule.
        QVERIFY(!hasPair(json({QStringLiteral("duplicates"), QStringLiteral("--exact"),
                               QStringLiteral("--json")})
                             .value(QLatin1String("matches"))
                             .toArray(),
                         a, b));
        // Merging them on purpose forgets the decision.
        QCOMPARE(amity({QStringLiteral("merge"), a, b}).exitCode, 0);
    }

    void badCommandLines_data()
    {
        // The rows expect 2 for arguments that are wrong whatever the address books hold, and 1
        // for well-formed ones that name a suggestion or person that does not exist.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("decline zero") << QStringList{"duplicates", "--decline", "0"} << 2;
        QTest::newRow("decline a word") << QStringList{"duplicates", "--decline", "first"} << 2;
        QTest::newRow("decline too far") << QStringList{"duplicates", "--decline", "100000"} << 1;
        QTest::newRow("decline and merge")
            << QStringList{"duplicates", "--decline", "1", "--merge"} << 2;
        QTest::newRow("all without merge") << QStringList{"duplicates", "--all"} << 2;
        QTest::newRow("bad region") << QStringList{"duplicates", "--region", "USA"} << 2;
        QTest::newRow("unknown region") << QStringList{"duplicates", "--region", "XX"} << 2;
        QTest::newRow("keep-apart one") << QStringList{"keep-apart", "vcard:/x"} << 2;
        // Naming one person twice is a usage error, so it gives 2, not the 1 of the unknown
        // persons below.
        QTest::newRow("keep-apart twice") << QStringList{"keep-apart", "vcard:/x", "vcard:/x"} << 2;
        QTest::newRow("keep-apart unknown")
            << QStringList{"keep-apart", "nosuch:1", "nosuch:2"} << 1;
    }

    void badCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        // Taken before the bad command so that the listing afterwards can be compared with it as a
        // whole, numbers and order included. A refused "--decline 1 --merge", for instance, must
        // have neither declined nor merged anything.
        const QJsonArray before = json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                                      .value(QLatin1String("matches"))
                                      .toArray();
        const Run run = amity(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, QString());
        // Counts all non-empty lines on standard error, not just the tool's own, so a library
        // warning beside the message fails the test too.
        QCOMPARE(run.errorLines.size(), 1);
        QVERIFY(run.errorLines.constFirst().startsWith(QLatin1String("amity: ")));
        QCOMPARE(json({QStringLiteral("duplicates"), QStringLiteral("--json")})
                     .value(QLatin1String("matches"))
                     .toArray(),
                 before);
    }

    void helpNamesTheOptions()
    {
        const Run help = amity({QStringLiteral("duplicates"), QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        for (const char *option :
             {"--exact", "--merge", "--all", "--decline", "--region", "--json"}) {
            // The option doubles as the failure message, which tells which one the help text
            // lacks.
            QVERIFY2(help.out.contains(QLatin1String(option)), option);
        }
        QCOMPARE(amity({QStringLiteral("keep-apart"), QStringLiteral("--help")}).exitCode, 0);
    }
};

// No GUI is needed, so the test runs without a display; the core application still provides the
// event loop in which amity() waits for the process to finish. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AmityDuplicatesTest)

#include "tst_amityduplicates.moc"
