// "amity import" and "amity export --format" end to end: the real binary over
// a copy of the sample address books (or an empty vCard folder), under this
// test's private bus and data folder, with the fixtures under importdata/.

#include "tooltest.h"

#include "vcardparser.h"
#include "vcardwriter.h"

#include <algorithm>

namespace
{
// Runs the real binary through amity() or amityWithInput() and judges it mainly by exit code,
// output text and the card files it leaves in the vCard folder. The sample books are installed
// anew before each test, and tests that need bigger or odder input write it to a temporary folder
// first. cardsIn() reads a book back as sorted content lines, so that its states before and after
// a command can be compared as plain values. problemLines() takes the informational notes off
// standard error, so that the complaints left can be counted.
QString fixturePath(const QString &name)
{
    // AMITY_TEST_SOURCEDIR has to be a string literal defined by the build, since the compiler
    // joins it with the text after it.
    return QStringLiteral(AMITY_TEST_SOURCEDIR "/importdata/") + name;
}

// A book is a folder directly under the vCard folder. Nothing here asks whether it exists, so
// tests also use the path to prove that a book was not created.
QString bookFolder(const QString &book)
{
    return SampleBooks::vcardFolder() + QLatin1Char('/') + book;
}

// The cards of a book: file name (without .vcf) to the card's sorted content lines.
QMap<QString, QStringList> cardsIn(const QString &book)
{
    QMap<QString, QStringList> cards;
    const QDir folder(bookFolder(book));
    // A folder that does not exist lists no entries, so a book that was never created gives an
    // empty map, just as an empty one does. Tests that must tell the two apart look at the folder
    // itself.
    for (const QString &name : folder.entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        // A file that cannot be opened is left out and shows up in the callers as a wrong number
        // of cards.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const VCardDocument document = VCardParser::parse(file.readAll());
        QStringList lines;
        for (const VCard &card : document.cards()) {
            for (const VCardProperty &property : card.properties()) {
                // The lines keep their CRLF ending, so a caller that looks for a whole line has to
                // include it, as importTwice() does with its UID line.
                lines.append(QString::fromUtf8(
                    VCardWriter::writeProperty(property, card.version(), "\r\n")));
            }
        }
        // Sorted, because the order of the properties is no part of what the tests compare: the
        // same lines in another order count as the same card.
        std::sort(lines.begin(), lines.end());
        // The name filter above guarantees the ending, so chopped(4) takes off exactly ".vcf":
        // "abc.vcf" is stored under "abc".
        cards.insert(name.chopped(4), lines);
    }
    return cards;
}

// The tool's error lines without its notes: what each file was read as, and a new book.
QStringList problemLines(const QStringList &lines)
{
    QStringList problems = toolErrors(lines);
    // remove_if() only moves the lines to keep to the front and returns where they end; erase()
    // then cuts off the rest. The kept lines stay in their order, which unreadableRecords() needs
    // when it reads them by index.
    problems.erase(std::remove_if(problems.begin(), problems.end(),
                                  [](const QString &line) {
                                      // The notes are known by their wording alone. If the tool
                                      // words them differently, they count as problems here and
                                      // the tests that expect none, or a certain number, fail.
                                      return line.contains(QLatin1String(" read as "))
                                          || line.endsWith(QLatin1String("\" is new"));
                                  }),
                   problems.end());
    return problems;
}

// Follows the tool's own wording: 1 gives "1 card", 2 gives "2 cards", and 0 takes the plural too.
QString countOf(int cards)
{
    return cards == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(cards);
}

// Compares the start of each line, so "FN:" finds a name line whatever its value is. An empty list
// gives false.
bool containsLine(const QStringList &lines, const QString &start)
{
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString &line) { return line.startsWith(start); });
}
} // namespace

class AmityImportTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        setUpProgram();
    }
    // Runs before every test function and again before every data row. importTwice() depends on
    // that: each of its rows expects "brought-in" to be a new book, although the row before it has
    // just filled one of that name.
    void init()
    {
        installSamples();
    }

    void importTwice_data();
    void importTwice();
    void overlappingExport();
    void dryRunWritesNothing();
    void standardInput();
    void unreadableRecords();
    void nothingReadable_data();
    void nothingReadable();
    void exportRoundTrip_data();
    void exportRoundTrip();
    void progressOnTerminal();
    void largeImportAsksFirst();
    void importIsOneChangeToUndo();
    void usageErrors_data();
    void usageErrors();

private:
    Run amityWithInput(const QStringList &arguments, const QByteArray &input) const;
};

// The counterpart of amity() for an import from "-": it starts the tool, queues the input, closes
// the channel and then waits. When the tool does not end in time, it is killed and the Run goes
// back as it was constructed, without any output.
Run AmityImportTest::amityWithInput(const QStringList &arguments, const QByteArray &input) const
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(arguments);
    process.setProcessEnvironment(m_environment);
    // The signal arrives through the event loop that wait() runs further down. In that same loop
    // QProcess sends the queued input and collects the output, so a large input cannot block the
    // test.
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.start();
    process.write(input);
    // Marks the end of the input; without it a tool that reads to the end would wait on for more.
    // QProcess closes the channel only once the queued bytes are written, so nothing is cut off.
    process.closeWriteChannel();
    Run run;
    // In milliseconds, so two minutes. After kill() the process is waited for, because a QProcess
    // must not be destroyed while its program is still running.
    if (!finished.wait(120 * 1000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash. Such a run gets -1, which no test can mistake for
    // one of the codes 0, 1 and 2 they expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    // Skipping empty parts drops the empty string after the last newline, so that the size of the
    // list is the number of lines with text in them.
    run.errorLines = QString::fromUtf8(process.readAllStandardError())
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// "cards" is both the number of card files expected and the number that the summary has to report.
// The command gets no --format, so the tool must recognise each of these formats by itself.
void AmityImportTest::importTwice_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("cards");

    QTest::newRow("google csv") << "google-old.csv" << 2;
    QTest::newRow("outlook csv") << "outlook-en.csv" << 2;
    QTest::newRow("thunderbird ldif") << "thunderbird.ldif" << 2;
    QTest::newRow("phone vcard") << "phone-21.vcf" << 2;
}

// Runs one command twice. The first run has to create the book and add all cards; the second has
// to find them all there and leave the files as the snapshot between the two runs shows them.
void AmityImportTest::importTwice()
{
    QFETCH(QString, file);
    QFETCH(int, cards);

    const QStringList arguments{QStringLiteral("import"), QStringLiteral("--book"),
                                QStringLiteral("brought-in"), fixturePath(file)};
    const Run first = amity(arguments);
    QVERIFY2(first.exitCode == 0, qPrintable(first.errorLines.join('\n')));
    QVERIFY2(problemLines(first.errorLines).isEmpty(), qPrintable(first.errorLines.join('\n')));
    // Looked for in the unfiltered lines, since problemLines() takes out this very note.
    QVERIFY(
        first.errorLines.contains(QStringLiteral("amity: the address book \"brought-in\" is new")));
    QVERIFY2(
        first.out.contains(QStringLiteral("imported into \"brought-in\": %1 added, 0 already there")
                               .arg(countOf(cards))),
        qPrintable(first.out));

    // One file per card, named after its UID, holding one vCard 4.0 card.
    const QMap<QString, QStringList> written = cardsIn(QStringLiteral("brought-in"));
    // This counts files, so two cards written into one file would fail here even though the
    // summary is right.
    QCOMPARE(written.size(), cards);
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        // contains() on a list compares whole entries, so the UID line must match to the end, not
        // merely begin with the file's name.
        QVERIFY2(it.value().contains(QStringLiteral("UID:%1\r\n").arg(it.key())),
                 qPrintable(it.value().join(QString())));
        QVERIFY(it.value().contains(QStringLiteral("VERSION:4.0\r\n")));
    }
    const Run second = amity(arguments);
    QCOMPARE(second.exitCode, 0);
    // The bare number this time, because the word "cards" already stands in the first half: for
    // two cards the text is "0 cards added, 2 already there".
    QVERIFY2(second.out.contains(QStringLiteral("0 cards added, %1 already there").arg(cards)),
             qPrintable(second.out));
    // Same file names and same content lines, so the second run has neither added, dropped nor
    // rewritten a card in a way that changes its properties.
    QCOMPARE(cardsIn(QStringLiteral("brought-in")), written);
}

void AmityImportTest::overlappingExport()
{
    // The same person, without a UID and with other details, in another export:
    // same normalised name and one shared e-mail address, so she is skipped.
    QVERIFY(amity({QStringLiteral("import"), QStringLiteral("--book"), QStringLiteral("mixed"),
                   fixturePath(QStringLiteral("google-old.csv"))})
                .exitCode
            == 0);
    QTemporaryDir dir;
    QFile ldif(dir.filePath(QStringLiteral("more.ldif")));
    QVERIFY(ldif.open(QIODevice::WriteOnly));
    // The first record has its name and address in capitals, so it can only be matched by a
    // comparison that ignores case. The empty line after each record is what separates it from the
    // next in LDIF.
    ldif.write("dn: cn=amelie sorensen,mail=amelie@example.org\ncn: AMÉLIE SØRENSEN\n"
               "mail: AMELIE@example.org\ntitle: Head of studio\n\n"
               "dn: cn=Someone New\ncn: Someone New\nmail: new@example.org\n\n");
    // Closed before the tool starts, so that everything QFile still holds in its buffer has
    // reached the disk.
    ldif.close();
    const Run run = amity({QStringLiteral("import"), QStringLiteral("--book"),
                           QStringLiteral("mixed"), ldif.fileName()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("1 card added, 1 already there")),
             qPrintable(run.out));
    // Two cards from the CSV file and, of the two LDIF records, only Someone New: three in all.
    QCOMPARE(cardsIn(QStringLiteral("mixed")).size(), 3);
}

// Makes the same trial twice, once for the text and once for the JSON, and checks after each that
// the book has no folder: a dry run must not even create the book it names.
void AmityImportTest::dryRunWritesNothing()
{
    // A sample person (same name and address as in the personal book) and a new one.
    QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("contacts.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("First Name,Last Name,E-mail Address\r\n"
              "Kaito,Achterberg,kaito.achterberg@example.com\r\n"
              "Nobody,Knownhere,nobody@example.org\r\n");
    csv.close();
    const QStringList arguments{QStringLiteral("import"), QStringLiteral("--book"),
                                QStringLiteral("trial"), QStringLiteral("--dry-run"),
                                csv.fileName()};
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("add   Kaito Achterberg")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("add   Nobody Knownhere")), qPrintable(run.out));
    // A likely duplicate in another book is reported but does not keep the record out. That is why
    // the summary below counts 2 cards to add and not 1, and why the JSON has two entries under
    // "added" and one under "likelyDuplicates".
    QVERIFY2(run.out.contains(QStringLiteral("Kaito Achterberg is likely Kaito Achterberg")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("would import into \"trial\": 2 cards to add")),
             qPrintable(run.out));
    QVERIFY(!QFileInfo::exists(bookFolder(QStringLiteral("trial"))));

    QStringList withJson = arguments;
    withJson.append(QStringLiteral("--json"));
    const QJsonObject result = json(withJson);
    QCOMPARE(result.value(QLatin1String("added")).toArray().size(), 2);
    const QJsonArray duplicates = result.value(QLatin1String("likelyDuplicates")).toArray();
    QCOMPARE(duplicates.size(), 1);
    QCOMPARE(duplicates.at(0).toObject().value(QLatin1String("name")).toString(),
             QStringLiteral("Kaito Achterberg"));
    // Says which existing person the record resembles. Its exact value is left open; it just has
    // to name somebody.
    QVERIFY(!duplicates.at(0).toObject().value(QLatin1String("person")).toString().isEmpty());
    QVERIFY(!QFileInfo::exists(bookFolder(QStringLiteral("trial"))));
}

// With "-" there is neither a file name nor a --format to go by, so the tool has to find out from
// the bytes alone that this is LDIF.
void AmityImportTest::standardInput()
{
    QFile file(fixturePath(QStringLiteral("thunderbird.ldif")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Run run = amityWithInput({QStringLiteral("import"), QStringLiteral("--book"),
                                    QStringLiteral("piped"), QStringLiteral("-")},
                                   file.readAll());
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorLines.join('\n')));
    QCOMPARE(cardsIn(QStringLiteral("piped")).size(), 2);
}

void AmityImportTest::unreadableRecords()
{
    const QString file = fixturePath(QStringLiteral("broken.csv"));
    const Run run =
        amity({QStringLiteral("import"), QStringLiteral("--book"), QStringLiteral("partly"), file});
    // Some records could be read: not a failure, but each bad one is named with its line.
    QCOMPARE(run.exitCode, 0);
    const QStringList errors = problemLines(run.errorLines);
    QCOMPARE(errors.size(), 2);
    // Each error has the form "amity: FILE:LINE: reason", in the order of the file. The 4 and the
    // 7 are lines of broken.csv, so an edit that moves the records of that fixture has to change
    // them here as well.
    QVERIFY2(errors.at(0).startsWith(QStringLiteral("amity: %1:4: ").arg(file)),
             qPrintable(errors.at(0)));
    QVERIFY2(errors.at(1).startsWith(QStringLiteral("amity: %1:7: ").arg(file)),
             qPrintable(errors.at(1)));
    QVERIFY2(
        run.out.contains(QStringLiteral("2 cards added, 0 already there, 2 records unreadable")),
        qPrintable(run.out));
    QCOMPARE(cardsIn(QStringLiteral("partly")).size(), 2);
}

// "kind" is a keyword that nothingReadable() turns into a file, and "error" is a part of the one
// message expected for it.
void AmityImportTest::nothingReadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");

    QTest::newRow("binary data") << "binary"
                                 << "binary data, not an address book export";
    // 1 GiB is 1024 MiB, four times the limit that the message names.
    QTest::newRow("1 GiB of one line") << "huge"
                                       << "larger than 256 MiB";
    QTest::newRow("no such file") << "missing"
                                  << "No such file";
    QTest::newRow("empty") << "empty"
                           << "the file is empty";
    QTest::newRow("not an export") << "text"
                                   << "the format is not recognised";
}

// All kinds have to end alike: exit code 1, one problem line with the expected text, and no folder
// for the book.
void AmityImportTest::nothingReadable()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export"));
    // "missing" creates nothing, so the path leads nowhere. "empty" does come in here but matches
    // none of the branches below: opening the file for writing is enough to create it with no
    // bytes.
    if (kind != QLatin1String("missing")) {
        // Lives in this block only, so that its destructor has flushed and closed the file before
        // the tool opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("binary")) {
            for (int i = 0; i < 4096; ++i) {
                // 7919 is odd, so the low byte takes all 256 values before it repeats: 0, 239, 222
                // and so on. The 4096 bytes hold that cycle 16 times, zero bytes and other control
                // characters included.
                file.putChar(char((i * 7919) & 0xff));
            }
        } else if (kind == QLatin1String("huge")) {
            // Sparse: a gigabyte of zero bytes that costs no disk space.
            QVERIFY(file.resize(qint64(1) << 30));
        } else if (kind == QLatin1String("text")) {
            file.write("Dear Ann,\nthe meeting is on Monday.\n");
        }
    }
    const Run run = amity(
        {QStringLiteral("import"), QStringLiteral("--book"), QStringLiteral("nothing"), path});
    QCOMPARE(run.exitCode, 1);
    const QStringList errors = problemLines(run.errorLines);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(error), qPrintable(errors.constFirst()));
    QVERIFY(!QFileInfo::exists(bookFolder(QStringLiteral("nothing"))));
}

// Each fixture is exported to the kind of format it came in, so no row depends on what one format
// can hold and another cannot.
void AmityImportTest::exportRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");

    QTest::newRow("google csv") << "google-old.csv"
                                << "google-csv";
    QTest::newRow("outlook csv") << "outlook-en.csv"
                                 << "outlook-csv";
    QTest::newRow("thunderbird ldif") << "thunderbird.ldif"
                                      << "ldif";
    QTest::newRow("vcard") << "phone-21.vcf"
                           << "vcard";
}

// Makes three imports: the fixture into "first", its export into "first" again, which must add
// nothing, and the export into "second", which must give the same cards under the same file names.
void AmityImportTest::exportRoundTrip()
{
    QFETCH(QString, file);
    QFETCH(QString, format);

    // Only the imported cards: the export then holds exactly them.
    QVERIFY(QDir(SampleBooks::vcardFolder()).removeRecursively());
    QVERIFY(QDir().mkpath(SampleBooks::vcardFolder()));
    QCOMPARE(amity({QStringLiteral("import"), QStringLiteral("--book"), QStringLiteral("first"),
                    fixturePath(file)})
                 .exitCode,
             0);
    // Taken before the book is removed below; both later imports are measured against this
    // snapshot.
    const QMap<QString, QStringList> first = cardsIn(QStringLiteral("first"));

    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("export"));
    const Run run = amity({QStringLiteral("export"), QStringLiteral("--format"), format,
                           QStringLiteral("-o"), exported});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorLines.join('\n')));

    // Imported again into the same book it adds nothing; into another, the same cards.
    const Run again = amity(
        {QStringLiteral("import"), QStringLiteral("--book"), QStringLiteral("first"), exported});
    QVERIFY2(
        again.out.contains(QStringLiteral("0 cards added, %1 already there").arg(first.size())),
        qPrintable(again.out));
    // With "first" gone there is nothing left to recognise the cards by, so "second" has to be
    // built from the exported file alone.
    QVERIFY(QDir(bookFolder(QStringLiteral("first"))).removeRecursively());
    QCOMPARE(amity({QStringLiteral("import"), QStringLiteral("--book"), QStringLiteral("second"),
                    exported})
                 .exitCode,
             0);
    const QMap<QString, QStringList> second = cardsIn(QStringLiteral("second"));
    // The names are compared first because the loop below only visits the cards of "first": an
    // extra card in "second" would otherwise go unnoticed.
    QCOMPARE(second.keys(), first.keys());
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        QCOMPARE(second.value(it.key()), it.value());
    }
    // Two cards without content would compare equal too; this makes sure that there is at least a
    // name in them.
    QVERIFY(containsLine(second.first(), QStringLiteral("FN:")));
}

void AmityImportTest::progressOnTerminal()
{
    QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("many.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("First Name,Last Name,E-mail Address\r\n");
    for (int i = 0; i < 300; ++i) {
        // Every record has a name and an address of its own, from Number0 with p0 to Number299
        // with p299, so none of them can be skipped as a copy of another.
        csv.write(QStringLiteral("Person,Number%1,p%1@example.org\r\n").arg(i).toUtf8());
    }
    csv.close();
    // --yes: 300 new cards are more than a tenth of the sample persons.
    const QStringList arguments{QStringLiteral("import"), QStringLiteral("--book"),
                                QStringLiteral("many"), QStringLiteral("--yes"), csv.fileName()};
    const Run terminal = amityAtTerminal(arguments, QByteArray(), m_environment);
    // QSKIP leaves the function, so without a terminal run the piped half is not tried either.
    if (terminal.exitCode == -1) {
        QSKIP("script(1) is not installed");
    }
    QCOMPARE(terminal.exitCode, 0);
    QVERIFY2(terminal.out.contains(QStringLiteral("importing 300 of 300 records")),
             qPrintable(terminal.out.right(300)));
    // Not on a pipe: there only the summary.
    const Run piped = amity(arguments);
    QCOMPARE(piped.exitCode, 0);
    // This second run meets a book that already holds the 300 cards. That does not matter here,
    // since all that counts is that no progress text reaches standard error.
    QVERIFY(!piped.errorLines.join(QString()).contains(QStringLiteral("importing")));
}

void AmityImportTest::largeImportAsksFirst()
{
    // More new cards than a tenth of the persons there (and more than 20).
    const int before = persons().size();
    // Integer division, then enough on top to pass both limits: 200 persons give 200 / 10 + 21 =
    // 41, more than a tenth (20) and more than 20. Without any persons it is still 21.
    const int count = before / 10 + 21;
    QTemporaryDir dir;
    QFile csv(dir.filePath(QStringLiteral("large.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("First Name,Last Name,E-mail Address\r\n");
    for (int i = 0; i < count; ++i) {
        csv.write(QStringLiteral("Large,Import%1,l%1@example.org\r\n").arg(i).toUtf8());
    }
    csv.close();
    const QStringList arguments{QStringLiteral("import"), QStringLiteral("--book"),
                                QStringLiteral("large"), csv.fileName()};

    // Off a terminal it is refused in one line, and nothing is written.
    const Run refused = amity(arguments);
    // 1 and not the 2 of usageErrors(): the command line is correct, only the consent is missing.
    QCOMPARE(refused.exitCode, 1);
    const QStringList errors = problemLines(refused.errorLines);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(QLatin1String("give --yes")),
             qPrintable(errors.constFirst()));
    // Holds for an empty book and for one that was never created, as cardsIn() does not tell them
    // apart.
    QVERIFY(cardsIn(QStringLiteral("large")).isEmpty());
    QCOMPARE(persons().size(), before);

    const Run confirmed = amity(arguments + QStringList{QStringLiteral("--yes")});
    QCOMPARE(confirmed.exitCode, 0);
    QCOMPARE(cardsIn(QStringLiteral("large")).size(), count);
    // Each new card has to become a person of its own: 200 persons before and 41 cards make 241.
    QCOMPARE(persons().size(), before + count);
}

// Both cards of one import must share a single history entry, or one undo would take back only a
// part of it.
void AmityImportTest::importIsOneChangeToUndo()
{
    const QStringList arguments{QStringLiteral("import"), QStringLiteral("--book"),
                                QStringLiteral("undone"),
                                fixturePath(QStringLiteral("thunderbird.ldif"))};
    QCOMPARE(amity(arguments).exitCode, 0);
    QCOMPARE(cardsIn(QStringLiteral("undone")).size(), 2);

    // The whole import is one entry of the history...
    const Run history = amity({QStringLiteral("history"), QStringLiteral("--json")});
    QCOMPARE(history.exitCode, 0);
    // The history is a JSON array at the top level, while json() hands out an object, so the
    // output is parsed here.
    const QJsonArray entries = QJsonDocument::fromJson(history.out.toUtf8()).array();
    // The import is the only change since init() installed the samples, hence exactly one entry.
    QCOMPARE(entries.size(), 1);
    const QJsonObject entry = entries.at(0).toObject();
    QCOMPARE(entry.value(QLatin1String("operation")).toString(), QStringLiteral("import"));
    QCOMPARE(
        entry.value(QLatin1String("counts")).toObject().value(QLatin1String("cardAdded")).toInt(),
        2);

    // ...which one undo takes back, after which the export can be imported afresh.
    const Run undo = amity({QStringLiteral("undo")});
    QVERIFY2(undo.exitCode == 0, qPrintable(undo.errorLines.join('\n')));
    // Counts the card files; whether an empty folder stays behind is left open.
    QCOMPARE(cardsIn(QStringLiteral("undone")).size(), 0);
    const Run again = amity(arguments);
    // Both count as new again, so nothing the tool remembers of the undone cards may make it skip
    // them.
    QVERIFY2(again.out.contains(QStringLiteral("2 cards added, 0 already there")),
             qPrintable(again.out));
}

void AmityImportTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // A good file, so that in the three rows that use it the option in front of it is the only
    // thing wrong.
    const QString file = fixturePath(QStringLiteral("google-old.csv"));
    QTest::newRow("no file") << QStringList{} << "give at least one FILE";
    QTest::newRow("unknown format")
        << QStringList{QStringLiteral("--format"), QStringLiteral("xls"), file}
        << "unknown format \"xls\"";
    QTest::newRow("unknown encoding")
        << QStringList{QStringLiteral("--encoding"), QStringLiteral("EBCDIC"), file}
        << "unknown encoding \"EBCDIC\"";
    // As a folder name this would lead out of the vCard folder, to a place beside it.
    QTest::newRow("a path as the book")
        << QStringList{QStringLiteral("--book"), QStringLiteral("../elsewhere"), file}
        << "cannot be an address book";
    QTest::newRow("standard input twice")
        << QStringList{QStringLiteral("-"), QStringLiteral("-")} << "only once";
}

// Exit code 2 sets wrong usage apart from 1, with which a well-formed command fails. The rows
// leave out the word "import", which is put in front here.
void AmityImportTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    arguments.prepend(QStringLiteral("import"));
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errorLines.join('\n').contains(error), qPrintable(run.errorLines.join('\n')));
    // No row names the book "imported"; they give either no --book at all or one that is refused.
    QCOMPARE(cardsIn(QStringLiteral("imported")).size(), 0);
}

// Provides a main() without a GUI application, so no display is needed. The .moc file has to be
// included after the class, because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(AmityImportTest)
#include "tst_amityimport.moc"
