// amity history and amity undo end to end: the real binary over a copy of the
// sample address books, under this test's private session bus and data folder.

#include "tooltest.h"

#include <QDirIterator>

namespace
{
// Every file of the vCard folder with its bytes, hidden ones (locks, the
// temporary files of a write) left out.
QMap<QString, QByteArray> cardFiles()
{
    // Keyed by path and sorted, so comparing two of these maps catches a file added, removed or
    // changed by a single byte.
    QMap<QString, QByteArray> files;
    const QString root = SampleBooks::vcardFolder();
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QLatin1Char('.'))) {
            continue;
        }
        QFile file(path);
        // A file that cannot be opened gets no key, so in a comparison it looks the same as a
        // missing one.
        if (file.open(QIODevice::ReadOnly)) {
            // The key is relative to the folder; undoRefusedWhenTheCardChanged hands it to
            // writeCard() and looks for it in the error message.
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
        }
    }
    return files;
}
} // namespace

// Each test drives the program through its command line and judges it by exit code, output,
// persons() and the raw card files. The tests count history entries and address entry 1 by number,
// so they rely on starting with an empty history.
class AmityHistoryTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void usageErrors_data();
    void usageErrors();
    void bulkMergeAsksFirst();
    void bulkMergeIsOneEntryAndUndoes();
    void cardChangesUndo_data();
    void cardChangesUndo();
    void undoRefusedWhenTheCardChanged();
    void undoDependentsNeedsYes();
};

void AmityHistoryTest::initTestCase()
{
    setUpProgram();
}

void AmityHistoryTest::init()
{
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the changes of the one before.
    installSamples();
}

void AmityHistoryTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("history: no date") << QStringList{"history", "--since", "yesterday-ish"};
    QTest::newRow("history: argument") << QStringList{"history", "12"};
    QTest::newRow("history: no entry to show") << QStringList{"history", "--show", "x"};
    QTest::newRow("history: no days") << QStringList{"history", "--keep-days", "0"};
    QTest::newRow("undo: no number") << QStringList{"undo", "first"};
    // Both the entry and the time are well formed here; it is the combination that has to be
    // refused.
    QTest::newRow("undo: entry and time") << QStringList{"undo", "3", "--to", "2027-01-01"};
    QTest::newRow("undo: no date") << QStringList{"undo", "--to", "soon"};
}

void AmityHistoryTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = amity(arguments);
    // Exit code 2 stands for a wrong command line, apart from the 1 that the other tests expect
    // when a valid command is refused.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
}

// More than a tenth of the sample persons would change: not without --yes or
// a yes at the terminal.
void AmityHistoryTest::bulkMergeAsksFirst()
{
    const int before = persons().size();
    // This run has no terminal to ask at, so the command must stop with an error that names --yes.
    const Run refused = amity({"duplicates", "--merge", "--all"});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(toolErrors(refused.errorLines).size(), 1);
    QVERIFY2(refused.errorLines.join('\n').contains("--yes"),
             qPrintable(refused.errorLines.join('\n')));
    QCOMPARE(persons().size(), before);

    const Run declined = amityAtTerminal({"duplicates", "--merge", "--all"}, "n\n", m_environment);
    // An exit code of -1 is taken to mean that script(1) could not be run. The skip ends the
    // function here, after the checks without a terminal have already counted.
    if (declined.exitCode == -1) {
        QSKIP("script(1) is not installed");
    }
    QCOMPARE(declined.exitCode, 1);
    QVERIFY2(declined.out.contains("Go ahead?"), qPrintable(declined.out));
    QCOMPARE(persons().size(), before);

    // The two refused runs left the persons alone, so the same command still has its merges to do.
    const Run accepted = amityAtTerminal({"duplicates", "--merge", "--all"}, "y\n", m_environment);
    QCOMPARE(accepted.exitCode, 0);
    QVERIFY(persons().size() < before);
}

void AmityHistoryTest::bulkMergeIsOneEntryAndUndoes()
{
    const QJsonArray before = persons();
    const QMap<QString, QByteArray> files = cardFiles();
    const QJsonObject merged = json({"duplicates", "--merge", "--all", "--yes", "--json"});
    const int merges = merged.value("merged").toArray().size();
    // Guards the test itself: with only a few merges, the single history entry below would prove
    // little.
    QVERIFY(merges > 20);
    const QJsonArray afterMerge = persons();

    const Run history = amity({"history"});
    QCOMPARE(history.exitCode, 0);
    const QStringList lines = history.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    // The entry shows the command as typed, two spaces, then the count: 25 merges would give
    // "--json  25 merges".
    QVERIFY2(lines.constFirst().contains(
                 QStringLiteral("duplicates --merge --all --yes --json  %1 merges").arg(merges)),
             qPrintable(lines.constFirst()));

    // Without a number, undo takes the newest entry, here the merge.
    const Run undo = amity({"undo"});
    QCOMPARE(undo.exitCode, 0);
    QCOMPARE(persons(), before);
    QCOMPARE(cardFiles(), files);

    // The undo is an entry of its own, and the merge is marked as undone.
    const QJsonArray entries =
        QJsonDocument::fromJson(amity({"history", "--json"}).out.toUtf8()).array();
    // The newest entry comes first, so the undo is at 0 and the merge at 1.
    QCOMPARE(entries.size(), 2);
    const QJsonObject undoEntry = entries.at(0).toObject();
    const QJsonObject mergeEntry = entries.at(1).toObject();
    // The link is kept on both sides: "undoes" is an array of ids, "undoneBy" a single id.
    QCOMPARE(undoEntry.value("undoes").toArray(), QJsonArray{mergeEntry.value("id")});
    QCOMPARE(mergeEntry.value("undoneBy"), undoEntry.value("id"));
    QCOMPARE(mergeEntry.value("counts").toObject().value("merge").toInt(), merges);

    // Undoing the undo merges again, into the same persons.
    QCOMPARE(amity({"undo"}).exitCode, 0);
    // The newest entry was the undo itself, so a plain undo reversed it. Only the persons are
    // compared here, not the bytes of the files.
    QCOMPARE(persons(), afterMerge);
}

void AmityHistoryTest::cardChangesUndo_data()
{
    QTest::addColumn<QStringList>("change");
    QTest::newRow("add") << QStringList{
        "add", "--name", "Nia Okafor", "--email", "nia@example.org", "--book", "personal"};
    QTest::newRow("edit") << QStringList{"edit", "anna bauer", "--set", "nickname=Annie"};
    QTest::newRow("move") << QStringList{"move", "anna bauer", "--book", "friends",
                                         "--create-book"};
    QTest::newRow("copy") << QStringList{"copy", "anna bauer", "--book", "friends",
                                         "--create-book"};
    // This row names one card by its address, the file path and then the card's id after the #,
    // where the others go by name.
    QTest::newRow("delete") << QStringList{
        "delete", "vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377"};
}

void AmityHistoryTest::cardChangesUndo()
{
    QFETCH(QStringList, change);
    const QMap<QString, QByteArray> files = cardFiles();
    const QJsonArray before = persons();
    const Run changed = amity(change);
    QVERIFY2(changed.exitCode == 0, qPrintable(changed.errorLines.join('\n')));
    // Without this check, a command that changed nothing would pass the undo comparison below.
    QVERIFY(cardFiles() != files);

    const Run undo = amity({"undo"});
    QVERIFY2(undo.exitCode == 0, qPrintable(undo.errorLines.join('\n')));
    QCOMPARE(cardFiles(), files);
    QCOMPARE(persons(), before);
}

void AmityHistoryTest::undoRefusedWhenTheCardChanged()
{
    QCOMPARE(amity({"edit", "anna bauer", "--set", "nickname=Annie"}).exitCode, 0);
    QMap<QString, QByteArray> files = cardFiles();
    QString edited;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.value().contains("NICKNAME:Annie")) {
            edited = it.key();
        }
    }
    QVERIFY(!edited.isEmpty());
    // Another program changes the card after the edit.
    QByteArray text = files.value(edited);
    // The text is written straight to the file, not through amity, so the history holds no entry
    // for it.
    text.replace("NICKNAME:Annie", "NICKNAME:Nan");
    QVERIFY(writeCard(edited, text));
    // Taken again after the outside change, so the comparison below shows that the refused undo
    // left that change in place.
    files = cardFiles();

    const Run undo = amity({"undo"});
    QCOMPARE(undo.exitCode, 1);
    const QStringList errors = toolErrors(undo.errorLines);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(edited) && errors.constFirst().contains("history --show"),
             qPrintable(errors.constFirst()));
    QCOMPARE(cardFiles(), files);
    // Both versions can be looked at.
    const Run show = amity({"history", "--show", "1"});
    QCOMPARE(show.exitCode, 0);
    // The file now says Nan, so Annie has to come from what entry 1 stored.
    QVERIFY(show.out.contains("NICKNAME:Annie"));
}

void AmityHistoryTest::undoDependentsNeedsYes()
{
    const QJsonArray before = persons();
    const QMap<QString, QByteArray> files = cardFiles();
    QCOMPARE(amity({"edit", "anna bauer", "--set", "nickname=Annie"}).exitCode, 0);
    // A second edit of the same card, so entry 2 builds on the result of entry 1.
    QCOMPARE(amity({"edit", "anna bauer", "--set", "title=Dr"}).exitCode, 0);

    const Run refused = amity({"undo", "1"});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(toolErrors(refused.errorLines).join('\n').contains("--yes"),
             qPrintable(refused.errorLines.join('\n')));
    // Still two lines: a refused undo adds no entry.
    QCOMPARE(amity({"history"}).out.trimmed().split('\n').size(), 2);

    const Run undone = amity({"undo", "1", "--yes"});
    QVERIFY2(undone.exitCode == 0, qPrintable(undone.errorLines.join('\n')));
    // With --yes both edits are taken back, not just entry 1: the files match the state before
    // either, so the title is gone along with the nickname.
    QCOMPARE(cardFiles(), files);
    QCOMPARE(persons(), before);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(AmityHistoryTest)
#include "tst_amityhistory.moc"
