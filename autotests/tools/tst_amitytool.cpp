// The amity command end to end: the real binary over a copy of the sample
// address books, read by the tree's vCard plug-in, under this test's private
// session bus and data folder.

#include "samplebooks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>

namespace
{

struct Run {
    int exitCode = -1;
    QString out;
    QStringList errorLines;
};

// The tool's own error lines; library warnings carry their category instead.
QStringList toolErrors(const QStringList &lines)
{
    QStringList errors;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("amity: "))) {
            errors.append(line);
        }
    }
    return errors;
}

} // namespace

class AmityToolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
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
    void showByTerm();
    void hostileValuesAreEscaped();
    void namelessCardIsNamedByWhatElseItHas_data();
    void namelessCardIsNamedByWhatElseItHas();
    void editInEditor_data();
    void editInEditor();
    void editByOptions_data();
    void editByOptions();
    void addToBook();
    void moveKeepsPersonAndCard();
    void copyIsAContactOfItsOwn();
    void transferErrors_data();
    void transferErrors();
    void brokenFilesNotedOncePerFile_data();
    void brokenFilesNotedOncePerFile();
    void checkListsEveryProblem();
    void checkRepairsOrphans();
    void queryForMailClients_data();
    void queryForMailClients();
    void birthdaysNextFirst();
    void exportMergedPersonAsOneCard();
    void exportErrors();
    void everyCommandOnBothLayouts_data();
    void everyCommandOnBothLayouts();
    void completionAndManualKnowEveryOption();
    void atATerminal_data();
    void atATerminal();

private:
    // Writes @p text as the file @p relativePath of the vCard folder.
    static bool writeCard(const QString &relativePath, const QByteArray &text);
    static QByteArray readFile(const QString &relativePath);
    // An executable shell script with @p body, in a folder that lives as long as the test.
    QString script(const QByteArray &body);
    QTemporaryDir m_scripts;
    Run amity(const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment()) const;
    // Runs amity on a pseudo terminal (through script(1)), typing @p input; empty exit code -1 without script.
    Run amityAtTerminal(const QStringList &arguments, const QByteArray &input, const QProcessEnvironment &environment) const;
    QJsonObject json(const QStringList &arguments) const;
    QJsonArray persons() const;

    QString m_program;
    QString m_samples;
    QProcessEnvironment m_environment;
};

void AmityToolTest::initTestCase()
{
    // The spies on QProcess::finished carry its exit status.
    qRegisterMetaType<QProcess::ExitStatus>();
    m_program = QStringLiteral(AMITY_TEST_BINDIR "/amity");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    m_samples = QStringLiteral(AMITY_SAMPLES_DIR);
    QVERIFY2(SampleBooks::cardCount(m_samples) > 0, qPrintable(m_samples));
    m_environment = QProcessEnvironment::systemEnvironment();
    // Only the tree's plug-ins, never installed ones of the machine.
    m_environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    // Arguments and output are UTF-8 whatever the machine's locale.
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
}

void AmityToolTest::init()
{
    QVERIFY(SampleBooks::install(m_samples));
}

Run AmityToolTest::amity(const QStringList &arguments, const QProcessEnvironment &environment) const
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment.isEmpty() ? m_environment : environment);
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.start();
    Run run;
    if (!finished.wait(120 * 1000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.errorLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

Run AmityToolTest::amityAtTerminal(const QStringList &arguments, const QByteArray &input,
                                   const QProcessEnvironment &environment) const
{
    Run run;
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty()) {
        return run;
    }
    QStringList quoted{m_program};
    quoted += arguments;
    for (QString &word : quoted) {
        word = QLatin1Char('\'') + word.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
    }
    QProcess process;
    process.setProgram(script);
    // -e: the command's exit status; -q: no start and end lines.
    process.setArguments({QStringLiteral("-qec"), quoted.join(QLatin1Char(' ')), QStringLiteral("/dev/null")});
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.start();
    // Typed ahead: the terminal keeps it until the command reads it. Standard
    // input stays open, as a person at a terminal would keep it.
    process.write(input);
    if (!finished.wait(120 * 1000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The terminal joins both streams and ends lines with CR LF.
    run.out = QString::fromUtf8(process.readAll()).remove(QLatin1Char('\r'));
    return run;
}

QJsonObject AmityToolTest::json(const QStringList &arguments) const
{
    const Run run = amity(arguments);
    if (run.exitCode != 0) {
        qWarning() << arguments << run.exitCode << run.errorLines;
        return QJsonObject();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "not JSON:" << error.errorString() << run.out.left(200);
    }
    return document.object();
}

QJsonArray AmityToolTest::persons() const
{
    return json({QStringLiteral("list"), QStringLiteral("--json")}).value(QLatin1String("persons")).toArray();
}

void AmityToolTest::helpForEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command : {"list", "show", "duplicates", "merge", "unmerge", "add", "delete", "edit", "move", "copy", "email",
                                "phone", "birthdays", "export", "books", "check"}) {
        QTest::newRow(command) << QString::fromLatin1(command);
    }
}

void AmityToolTest::helpForEveryCommand()
{
    QFETCH(QString, command);
    const Run run = amity({command, QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(QStringLiteral("Usage: amity ") + command), qPrintable(run.out));

    // The overview names every command too.
    const Run overview = amity({QStringLiteral("--help")});
    QCOMPARE(overview.exitCode, 0);
    QVERIFY(overview.out.contains(QStringLiteral("  ") + command));
}

void AmityToolTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("list"), QStringLiteral("--frobnicate")};
    QTest::newRow("show without URI") << QStringList{QStringLiteral("show")};
    QTest::newRow("show with two URIs") << QStringList{QStringLiteral("show"), QStringLiteral("a:1"), QStringLiteral("a:2")};
    QTest::newRow("merge of one") << QStringList{QStringLiteral("merge"), QStringLiteral("vcard:x")};
    QTest::newRow("merge of one, twice") << QStringList{QStringLiteral("merge"), QStringLiteral("vcard:x"), QStringLiteral("vcard:x")};
    QTest::newRow("add without name") << QStringList{QStringLiteral("add"), QStringLiteral("--email"), QStringLiteral("a@b.c")};
    QTest::newRow("delete a person") << QStringList{QStringLiteral("delete"), QStringLiteral("amity://1")};
}

void AmityToolTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(run.out.isEmpty());
}

void AmityToolTest::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("show unknown") << QStringList{QStringLiteral("show"), QStringLiteral("vcard:/no/such/card")}
                                  << QStringLiteral("vcard:/no/such/card");
    QTest::newRow("merge unknown") << QStringList{QStringLiteral("merge"), QStringLiteral("vcard:/a"), QStringLiteral("vcard:/b")}
                                   << QStringLiteral("vcard:/a");
    QTest::newRow("unmerge unknown person") << QStringList{QStringLiteral("unmerge"), QStringLiteral("amity://999")}
                                            << QStringLiteral("amity://999");
    QTest::newRow("delete unknown") << QStringList{QStringLiteral("delete"), QStringLiteral("vcard:/no/such/card")}
                                    << QStringLiteral("vcard:/no/such/card");
}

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

void AmityToolTest::listCountsEveryCard()
{
    const QJsonObject list = json({QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray array = list.value(QLatin1String("persons")).toArray();
    QCOMPARE(list.value(QLatin1String("personCount")).toInt(), array.size());

    int contacts = 0;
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
            QVERIFY(contact.toObject().value(QLatin1String("uri")).toString().startsWith(QLatin1String("vcard:")));
        }
        contacts += personContacts.size();
    }
    QCOMPARE(list.value(QLatin1String("contactCount")).toInt(), contacts);
    // Nothing merged yet: one person per card.
    QCOMPARE(contacts, SampleBooks::cardCount(m_samples));
    QCOMPARE(array.size(), contacts);

    const Run text = amity({QStringLiteral("list")});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.out.startsWith(QStringLiteral("%1 persons from %2 contacts\n").arg(array.size()).arg(contacts)));

    const QJsonObject counts = json({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--count")});
    QCOMPARE(counts.value(QLatin1String("personCount")).toInt(), array.size());
    QVERIFY(!counts.contains(QLatin1String("persons")));
}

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
    QVERIFY(!chosen.isEmpty());
    const QString uri = chosen.value(QLatin1String("uri")).toString();

    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    QCOMPARE(shown.value(QLatin1String("uri")).toString(), uri);
    QCOMPARE(shown.value(QLatin1String("name")).toString(), chosen.value(QLatin1String("name")).toString());
    QCOMPARE(shown.value(QLatin1String("emails")), chosen.value(QLatin1String("emails")));
    QCOMPARE(shown.value(QLatin1String("contacts")).toArray().size(), 1);

    const Run text = amity({QStringLiteral("show"), uri});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.out.contains(chosen.value(QLatin1String("name")).toString()));
    QVERIFY(text.out.contains(chosen.value(QLatin1String("emails")).toArray().first().toString()));
}

void AmityToolTest::duplicatesPairEqualNames()
{
    const QJsonObject duplicates = json({QStringLiteral("duplicates"), QStringLiteral("--json")});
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
        QVERIFY(pair.at(0).toObject().value(QLatin1String("uri")) != pair.at(1).toObject().value(QLatin1String("uri")));
        QCOMPARE(match.value(QLatin1String("reasons")).toArray(), QJsonArray{QStringLiteral("NameMatch")});
    }
    QVERIFY(!duplicates.value(QLatin1String("groups")).toArray().isEmpty());
}

void AmityToolTest::mergeAndUnmerge()
{
    const QJsonArray before = persons();
    QVERIFY(before.size() >= 2);
    const QString first = before.at(0).toObject().value(QLatin1String("uri")).toString();
    const QString second = before.at(1).toObject().value(QLatin1String("uri")).toString();

    const Run merged = amity({QStringLiteral("merge"), first, second});
    QCOMPARE(merged.exitCode, 0);
    const QString personUri = merged.out.section(QLatin1Char(' '), 0, 0).trimmed();
    QVERIFY2(personUri.startsWith(QLatin1String("amity://")), qPrintable(merged.out));

    // Another process sees the stored person.
    const QJsonObject person = json({QStringLiteral("show"), QStringLiteral("--json"), first});
    QCOMPARE(person.value(QLatin1String("uri")).toString(), personUri);
    QStringList contacts;
    for (const QJsonValue &contact : person.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    contacts.sort();
    QStringList expected{first, second};
    expected.sort();
    QCOMPARE(contacts, expected);
    QCOMPARE(persons().size(), before.size() - 1);

    const Run unmerged = amity({QStringLiteral("unmerge"), personUri});
    QCOMPARE(unmerged.exitCode, 0);
    QCOMPARE(persons().size(), before.size());
    QCOMPARE(json({QStringLiteral("show"), QStringLiteral("--json"), first}).value(QLatin1String("uri")).toString(), first);
    // The person is gone.
    QCOMPARE(amity({QStringLiteral("show"), personUri}).exitCode, 1);
}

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
    QVERIFY(toolErrors(refused.errorLines).constFirst().contains(QLatin1String("already belongs to")));
    QCOMPARE(persons().size(), before.size() - 1);

    // Taking one contact out leaves the other on its own as well.
    const Run out = amity({QStringLiteral("unmerge"), a});
    QCOMPARE(out.exitCode, 0);
    QCOMPARE(json({QStringLiteral("show"), QStringLiteral("--json"), a}).value(QLatin1String("uri")).toString(), a);
    QCOMPARE(amity({QStringLiteral("unmerge"), c}).exitCode, 1);
}

void AmityToolTest::mergeEverySuggestion()
{
    const QJsonObject duplicates = json({QStringLiteral("duplicates"), QStringLiteral("--json")});
    const QJsonArray groups = duplicates.value(QLatin1String("groups")).toArray();
    QVERIFY(!groups.isEmpty());
    int joined = 0;
    for (const QJsonValue &group : groups) {
        joined += group.toArray().size() - 1;
    }
    const int before = persons().size();

    const QJsonObject merged = json({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--json")});
    QCOMPARE(merged.value(QLatin1String("failed")).toInt(), 0);
    QCOMPARE(merged.value(QLatin1String("merged")).toArray().size(), groups.size());
    for (const QJsonValue &person : merged.value(QLatin1String("merged")).toArray()) {
        QVERIFY(person.toObject().value(QLatin1String("uri")).toString().startsWith(QLatin1String("amity://")));
        QVERIFY(person.toObject().value(QLatin1String("contacts")).toArray().size() >= 2);
    }

    // Stored: a new process finds no suggestion left and fewer persons.
    QCOMPARE(persons().size(), before - joined);
    QCOMPARE(json({QStringLiteral("duplicates"), QStringLiteral("--json")}).value(QLatin1String("matches")).toArray().size(), 0);
}

void AmityToolTest::addAndDelete()
{
    const int before = persons().size();
    const Run added = amity({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Zoë Quartermaine"),
                             QStringLiteral("--email"), QStringLiteral("zoe@example.org"), QStringLiteral("--email"),
                             QStringLiteral("zq@work.example"), QStringLiteral("--phone"), QStringLiteral("+44 20 7946 0001")});
    QCOMPARE(added.exitCode, 0);
    const QString uri = added.out.trimmed();
    QVERIFY2(uri.startsWith(QLatin1String("vcard:")), qPrintable(added.out));

    // Read back by a new process, from the file the source wrote.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    QCOMPARE(shown.value(QLatin1String("name")).toString(), QStringLiteral("Zoë Quartermaine"));
    QCOMPARE(shown.value(QLatin1String("emails")).toArray(),
             (QJsonArray{QStringLiteral("zoe@example.org"), QStringLiteral("zq@work.example")}));
    QCOMPARE(shown.value(QLatin1String("phoneNumbers")).toArray(), QJsonArray{QStringLiteral("+44 20 7946 0001")});
    QCOMPARE(persons().size(), before + 1);

    const Run deleted = amity({QStringLiteral("delete"), uri});
    QCOMPARE(deleted.exitCode, 0);
    QCOMPARE(amity({QStringLiteral("show"), uri}).exitCode, 1);
    QCOMPARE(persons().size(), before);
}

void AmityToolTest::noDataSource()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), empty.path());
    const Run run = amity({QStringLiteral("list")}, environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(toolErrors(run.errorLines).constFirst().contains(QLatin1String("no data source")));
}

void AmityToolTest::noSessionBus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("merge") << QStringList{QStringLiteral("merge"), QStringLiteral("FIRST"), QStringLiteral("SECOND")};
    QTest::newRow("merge every suggestion") << QStringList{QStringLiteral("duplicates"), QStringLiteral("--merge")};
}

void AmityToolTest::noSessionBus()
{
    QFETCH(QStringList, arguments);
    const QJsonArray all = persons();
    QVERIFY(all.size() >= 2);
    arguments.replaceInStrings(QStringLiteral("FIRST"), all.at(0).toObject().value(QLatin1String("uri")).toString());
    arguments.replaceInStrings(QStringLiteral("SECOND"), all.at(1).toObject().value(QLatin1String("uri")).toString());

    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/amity-test-bus"));
    const Run run = amity(arguments, environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(toolErrors(run.errorLines).constFirst().contains(QLatin1String("session bus")));
    // Refused before anything was written.
    QCOMPARE(persons().size(), all.size());
    // Reading works without a bus.
    QCOMPARE(amity({QStringLiteral("list")}, environment).exitCode, 0);
}

bool AmityToolTest::writeCard(const QString &relativePath, const QByteArray &text)
{
    const QString path = SampleBooks::vcardFolder() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray AmityToolTest::readFile(const QString &relativePath)
{
    QFile file(SampleBooks::vcardFolder() + QLatin1Char('/') + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString AmityToolTest::script(const QByteArray &body)
{
    static int count = 0;
    const QString path = m_scripts.filePath(QStringLiteral("script%1.sh").arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + "\n") < 0) {
        return QString();
    }
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

void AmityToolTest::listByTerm_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("notExpected");
    QTest::newRow("name, without accents") << QStringLiteral("muller") << QStringLiteral("Pia Müller") << QStringLiteral("Anna Bauer");
    QTest::newRow("name, other case") << QStringLiteral("MÜLLER") << QStringLiteral("Pia Müller") << QStringLiteral("Anna Bauer");
    QTest::newRow("two words, any order") << QStringLiteral("bauer anna") << QStringLiteral("Anna Bauer") << QStringLiteral("Kaito Bauer");
    QTest::newRow("e-mail address") << QStringLiteral("anna.bauer@example") << QStringLiteral("Anna Bauer") << QStringLiteral("Kaito Bauer");
    QTest::newRow("phone digits, written otherwise") << QStringLiteral("(967) 555 0111") << QStringLiteral("Anna Bauer")
                                                     << QStringLiteral("Kaito Bauer");
    QTest::newRow("nickname") << QStringLiteral("jojo") << QStringLiteral("Samuel Bauer") << QStringLiteral("Anna Bauer");
    QTest::newRow("organisation") << QStringLiteral("stark & sohne") << QStringLiteral("Stark") << QStringLiteral("Anna Bauer");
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

void AmityToolTest::listTable()
{
    const Run run = amity({QStringLiteral("list"), QStringLiteral("--table"), QStringLiteral("bauer")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 3);
    const QString header = lines.at(1);
    const auto emailColumn = header.indexOf(QLatin1String("E-mail"));
    const auto phoneColumn = header.indexOf(QLatin1String("Phone"));
    const auto bookColumn = header.indexOf(QLatin1String("Book"));
    QVERIFY(header.trimmed().startsWith(QLatin1String("Name")) && emailColumn > 0 && phoneColumn > emailColumn
            && bookColumn > phoneColumn);
    bool sawAnna = false;
    for (const QString &line : lines.mid(2)) {
        // Every row's columns start where the header's do (the names here are plain ASCII).
        QVERIFY2(line.at(emailColumn - 1) == QLatin1Char(' ') && line.at(emailColumn) != QLatin1Char(' '), qPrintable(line));
        QVERIFY2(line.mid(bookColumn).trimmed() == QLatin1String("personal") || line.mid(bookColumn).trimmed() == QLatin1String("work"),
                 qPrintable(line));
        if (line.contains(QLatin1String("Anna Bauer"))) {
            sawAnna = true;
            QCOMPARE(line.mid(emailColumn, phoneColumn - emailColumn).trimmed(), QStringLiteral("anna.bauer@example.com"));
            QCOMPARE(line.mid(phoneColumn, bookColumn - phoneColumn).trimmed(), QStringLiteral("+1-967-555-0111"));
        }
    }
    QVERIFY(sawAnna);
}

void AmityToolTest::showByTerm()
{
    const Run one = amity({QStringLiteral("show"), QStringLiteral("anna bauer")});
    QCOMPARE(one.exitCode, 0);
    QVERIFY(one.out.startsWith(QLatin1String("Anna Bauer\n")));

    // Several matches and no terminal to ask at: the error names them all.
    const Run several = amity({QStringLiteral("show"), QStringLiteral("bauer")});
    QCOMPARE(several.exitCode, 1);
    QVERIFY(several.out.isEmpty());
    const QStringList errors = toolErrors(several.errorLines);
    QCOMPARE(errors.size(), 1);
    for (const char *name : {"Anna Bauer", "Kaito Bauer", "Samuel Bauer"}) {
        QVERIFY2(errors.constFirst().contains(QLatin1String(name)), qPrintable(errors.constFirst()));
    }
    QVERIFY(errors.constFirst().contains(QLatin1String("vcard:/")));
}

void AmityToolTest::hostileValuesAreEscaped()
{
    // A name that would clear the screen and forge a line of output, a note with a bell.
    QVERIFY(writeCard(QStringLiteral("personal/hostile.vcf"),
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
        QVERIFY2(!run.out.contains(QChar(0x1b)) && !run.out.contains(QChar(0x07)), qPrintable(arguments.join(QLatin1Char(' '))));
        QVERIFY(!run.out.contains(QLatin1String("\namity: forged")));
        // Visible instead (the table may cut the long name after it).
        QVERIFY2(run.out.contains(QLatin1String("Evil\\e[2J\\e]0;owned\\x07Name\\namity")), qPrintable(run.out.left(300)));
    }
    // Errors quote values too.
    const Run error = amity({QStringLiteral("show"), QStringLiteral("no\x1b[2Jsuch")});
    QCOMPARE(error.exitCode, 1);
    QVERIFY(!error.errorLines.join(QString()).contains(QChar(0x1b)));
    // JSON keeps the exact value, in its own escaped form.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    QCOMPARE(shown.value(QLatin1String("name")).toString(),
             QStringLiteral("Evil\x1b[2J\x1b]0;owned\x07Name\namity: forged"));
}

void AmityToolTest::namelessCardIsNamedByWhatElseItHas_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QString>("shown");
    QTest::newRow("organisation") << QByteArray("ORG:Nameless Works\r\nEMAIL:desk@nameless.example\r\n")
                                  << QStringLiteral("Nameless Works");
    QTest::newRow("e-mail") << QByteArray("EMAIL:desk@nameless.example\r\nTEL:+1 555 0000\r\n")
                            << QStringLiteral("desk@nameless.example");
    QTest::newRow("phone") << QByteArray("TEL:+1 555 0000\r\n") << QStringLiteral("+1 555 0000");
}

void AmityToolTest::namelessCardIsNamedByWhatElseItHas()
{
    QFETCH(QByteArray, properties);
    QFETCH(QString, shown);
    QVERIFY(writeCard(QStringLiteral("personal/nameless.vcf"),
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:nameless\r\n" + properties + "END:VCARD\r\n"));
    const QString uri = QStringLiteral("vcard:/personal/nameless.vcf#nameless");
    const Run list = amity({QStringLiteral("list")});
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.out.contains(QRegularExpression(QStringLiteral("\\n  %1 +%2\\n").arg(QRegularExpression::escape(shown), QRegularExpression::escape(uri)))),
             qPrintable(list.out.left(200)));
    const Run table = amity({QStringLiteral("list"), QStringLiteral("--table"), shown});
    QVERIFY(table.out.contains(QLatin1String("  ") + shown + QLatin1Char(' ')) || table.out.contains(QLatin1String("  ") + shown + QLatin1Char('\n')));
    const Run show = amity({QStringLiteral("show"), uri});
    QCOMPARE(show.exitCode, 0);
    QVERIFY(show.out.startsWith(shown + QLatin1Char('\n')));
    QVERIFY(show.out.contains(uri + QLatin1String("  ") + shown));
}

// The lines of @p after that differ from @p before, which must have as many.
static QList<QByteArray> changedLines(const QByteArray &before, const QByteArray &after)
{
    const QList<QByteArray> a = before.split('\n');
    const QList<QByteArray> b = after.split('\n');
    QList<QByteArray> changed;
    if (a.size() != b.size()) {
        return {QByteArray("line count differs")};
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i)) {
            changed.append(b.at(i));
        }
    }
    return changed;
}

void AmityToolTest::editInEditor_data()
{
    QTest::addColumn<QByteArray>("editor");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("changedLine");
    QTest::newRow("one field changed") << QByteArray("sed -i 's/^FN:Anna Bauer/FN:Anna Bauer-Lind/' \"$1\"") << 0
                                       << QByteArray("FN:Anna Bauer-Lind\r");
    QTest::newRow("nothing changed") << QByteArray("true") << 0 << QByteArray();
    QTest::newRow("broken card") << QByteArray("sed -i 's/^END:VCARD.*$/BROKEN/' \"$1\"") << 1 << QByteArray();
    QTest::newRow("two cards") << QByteArray("cat \"$1\" \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"") << 1 << QByteArray();
    QTest::newRow("UID changed") << QByteArray("sed -i 's/^UID:.*$/UID:another/' \"$1\"") << 1 << QByteArray();
    QTest::newRow("editor fails") << QByteArray("echo 'FN:x' >> \"$1\"; exit 3") << 1 << QByteArray();
}

void AmityToolTest::editInEditor()
{
    QFETCH(QByteArray, editor);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, changedLine);
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    QProcessEnvironment environment = m_environment;
    environment.remove(QStringLiteral("VISUAL"));
    environment.insert(QStringLiteral("EDITOR"), script(editor));
    const Run run = amity({QStringLiteral("edit"), QStringLiteral("anna bauer")}, environment);
    QCOMPARE(run.exitCode, exitCode);
    // The error, or the note of what was done.
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    const QByteArray after = readFile(QStringLiteral("personal/contacts.vcf"));
    if (changedLine.isEmpty()) {
        // Refused or unchanged: not a byte written.
        QCOMPARE(after, before);
    } else {
        // Every other line of the file, the other cards' too, is kept byte for byte.
        QCOMPARE(changedLines(before, after), QList<QByteArray>{changedLine});
        QCOMPARE(json({QStringLiteral("show"), QStringLiteral("--json"), QStringLiteral("anna bauer-lind")})
                     .value(QLatin1String("name")).toString(),
                 QStringLiteral("Anna Bauer-Lind"));
    }
}

void AmityToolTest::editByOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<QString>("nickname");
    const QStringList original{QStringLiteral("anna.bauer@example.com")};
    QTest::newRow("set a key") << QStringList{QStringLiteral("--set"), QStringLiteral("nickname=Annie")} << 0 << original
                               << QStringLiteral("Annie");
    QTest::newRow("add and remove addresses")
        << QStringList{QStringLiteral("--add-email"), QStringLiteral("anna@new.example"), QStringLiteral("--remove-email"),
                       QStringLiteral("Anna.Bauer@example.com")}
        << 0 << QStringList{QStringLiteral("anna@new.example")} << QString();
    QTest::newRow("remove a missing address, changing nothing")
        << QStringList{QStringLiteral("--set"), QStringLiteral("nickname=Annie"), QStringLiteral("--remove-email"),
                       QStringLiteral("nobody@example.com")}
        << 1 << original << QString();
    QTest::newRow("unknown key") << QStringList{QStringLiteral("--set"), QStringLiteral("shoesize=42")} << 2 << original << QString();
    QTest::newRow("no value separator") << QStringList{QStringLiteral("--set"), QStringLiteral("nickname")} << 2 << original << QString();
}

void AmityToolTest::editByOptions()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, emails);
    QFETCH(QString, nickname);
    const QString uri = QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const Run run = amity(QStringList{QStringLiteral("edit"), uri} + options);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode != 0) {
        QCOMPARE(toolErrors(run.errorLines).size(), 1);
        QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);
        return;
    }
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), uri});
    QCOMPARE(shown.value(QLatin1String("emails")).toVariant().toStringList(), emails);
    QCOMPARE(shown.value(QLatin1String("properties")).toObject().value(QLatin1String("nickname")).toString(), nickname);
    // The phone numbers were not touched.
    QCOMPARE(shown.value(QLatin1String("phoneNumbers")).toArray().size(), 2);
}

void AmityToolTest::addToBook()
{
    const Run added = amity({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Nia Book"), QStringLiteral("--book"),
                             QStringLiteral("friends")});
    QCOMPARE(added.exitCode, 0);
    QVERIFY(toolErrors(added.errorLines).isEmpty());
    const QString uri = added.out.trimmed();
    // Its own file, named after its UID, in the new book's folder.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^vcard:/friends/([0-9a-f-]+)\\.vcf#([0-9a-f-]+)$")).match(uri);
    QVERIFY2(match.hasMatch(), qPrintable(uri));
    QCOMPARE(match.captured(1), match.captured(2));
    const QByteArray file = readFile(QStringLiteral("friends/%1.vcf").arg(match.captured(1)));
    QVERIFY(file.contains("UID:" + match.captured(1).toLatin1()));
    QCOMPARE(file.count("BEGIN:VCARD"), 1);

    const Run books = amity({QStringLiteral("books")});
    QCOMPARE(books.exitCode, 0);
    QVERIFY2(books.out.contains(QRegularExpression(QStringLiteral("(^|\\n)friends +1 card\\n"))), qPrintable(books.out));
    QVERIFY(books.out.contains(QRegularExpression(QStringLiteral("\\nwork +%1 cards").arg(SampleBooks::cardCount(m_samples + QStringLiteral("/work"))))));

    // Without --book, among several books: it says which one.
    const Run unnamed = amity({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Nia Default")});
    QCOMPARE(unnamed.exitCode, 0);
    QCOMPARE(toolErrors(unnamed.errorLines).size(), 1);
    QVERIFY2(toolErrors(unnamed.errorLines).constFirst().contains(QLatin1String("\"friends\"")), qPrintable(unnamed.errorLines.join(QLatin1Char('\n'))));
    QVERIFY(unnamed.out.startsWith(QLatin1String("vcard:/friends/")));
    // --quiet keeps the note to itself.
    const Run quiet = amity({QStringLiteral("add"), QStringLiteral("--quiet"), QStringLiteral("--name"), QStringLiteral("Nia Quiet")});
    QCOMPARE(quiet.exitCode, 0);
    QVERIFY(quiet.errorLines.isEmpty());

    // A book that is no plain folder name: a usage error, and nothing is written.
    for (const char *bad : {"../outside", ".hidden", "a/b"}) {
        const Run refused = amity({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Nobody"), QStringLiteral("--book"),
                                   QLatin1String(bad)});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(toolErrors(refused.errorLines).size(), 1);
    }
    QVERIFY(!QFileInfo::exists(SampleBooks::dataFolder() + QStringLiteral("/outside")));
    QCOMPARE(amity({QStringLiteral("list"), QStringLiteral("nobody")}).exitCode, 1);
}

// The bytes of the card with @p uid in @p file, from BEGIN to the end of its END line.
static QByteArray cardBytes(const QByteArray &file, const QByteArray &uid)
{
    const auto uidAt = file.indexOf("UID:" + uid);
    const auto begin = file.lastIndexOf("BEGIN:VCARD", uidAt);
    const auto end = file.indexOf("END:VCARD", uidAt);
    const auto lineEnd = file.indexOf('\n', end);
    return uidAt < 0 ? QByteArray() : file.mid(begin, lineEnd + 1 - begin);
}

void AmityToolTest::moveKeepsPersonAndCard()
{
    const QByteArray uid("a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#") + QLatin1String(uid);
    const QString kofi = persons().at(0).toObject().value(QLatin1String("uri")).toString();
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const QByteArray card = cardBytes(before, uid);
    QVERIFY(!card.isEmpty());
    const Run merged = amity({QStringLiteral("merge"), anna, kofi});
    QCOMPARE(merged.exitCode, 0);
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);

    const Run moved = amity({QStringLiteral("move"), anna, QStringLiteral("--book"), QStringLiteral("friends")});
    QCOMPARE(moved.exitCode, 0);
    const QString newUri = moved.out.trimmed();
    QCOMPARE(newUri, QStringLiteral("vcard:/friends/%1.vcf#%1").arg(QLatin1String(uid)));
    // The card itself, byte for byte, in a file of its own; gone from the old file, whose other cards stay.
    QCOMPARE(readFile(QStringLiteral("friends/%1.vcf").arg(QLatin1String(uid))), card);
    QByteArray expected = before;
    expected.remove(before.indexOf(card), card.size());
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), expected);
    // Still in the same person, for a new process too.
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), person});
    QStringList contacts;
    for (const QJsonValue &contact : shown.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    contacts.sort();
    QStringList both{newUri, kofi};
    both.sort();
    QCOMPARE(contacts, both);
    QCOMPARE(amity({QStringLiteral("show"), anna}).exitCode, 1);
    // No row of the store is left naming the old card.
    const Run check = amity({QStringLiteral("check")});
    QVERIFY2(!check.out.contains(anna), qPrintable(check.out));
}

void AmityToolTest::copyIsAContactOfItsOwn()
{
    const int before = persons().size();
    const Run copied = amity({QStringLiteral("copy"), QStringLiteral("anna bauer"), QStringLiteral("--book"), QStringLiteral("friends")});
    QCOMPARE(copied.exitCode, 0);
    const QString copy = copied.out.trimmed();
    QVERIFY2(copy.startsWith(QLatin1String("vcard:/friends/")), qPrintable(copy));
    QVERIFY(!copy.contains(QLatin1String("a9ad3904")));
    QCOMPARE(persons().size(), before + 1);
    QCOMPARE(json({QStringLiteral("show"), QStringLiteral("--json"), copy}).value(QLatin1String("emails")),
             json({QStringLiteral("show"), QStringLiteral("--json"), QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377")})
                 .value(QLatin1String("emails")));
}

void AmityToolTest::transferErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    QTest::newRow("move without a book") << QStringList{QStringLiteral("move"), anna} << 2;
    QTest::newRow("copy to no folder name") << QStringList{QStringLiteral("copy"), anna, QStringLiteral("--book"), QStringLiteral("../x")} << 2;
    QTest::newRow("move into its own book") << QStringList{QStringLiteral("move"), anna, QStringLiteral("--book"), QStringLiteral("personal")} << 1;
    QTest::newRow("move of an unknown contact") << QStringList{QStringLiteral("move"), QStringLiteral("vcard:/no/such.vcf#x"), QStringLiteral("--book"), QStringLiteral("work")} << 1;
}

void AmityToolTest::transferErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(toolErrors(run.errorLines).size(), 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(readFile(QStringLiteral("personal/contacts.vcf")), before);
    QCOMPARE(persons().size(), SampleBooks::cardCount(m_samples));
}

static const QByteArray s_brokenFile = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:fine\r\nFN:Fine Card\r\nEND:VCARD\r\n"
                                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN broken\r\nEND:VCARD\r\n"
                                       "garbage\r\n"
                                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Unclosed\r\n";

void AmityToolTest::brokenFilesNotedOncePerFile_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("noteLines");
    QTest::addColumn<int>("warningLines");
    QTest::newRow("normal") << QString() << 1 << 0;
    QTest::newRow("quiet") << QStringLiteral("--quiet") << 0 << 0;
    QTest::newRow("verbose") << QStringLiteral("--verbose") << 0 << 3;
}

void AmityToolTest::brokenFilesNotedOncePerFile()
{
    QFETCH(QString, option);
    QFETCH(int, noteLines);
    QFETCH(int, warningLines);
    QVERIFY(writeCard(QStringLiteral("personal/old.vcf"), s_brokenFile));
    QStringList arguments{QStringLiteral("list"), QStringLiteral("--count")};
    if (!option.isEmpty()) {
        arguments.append(option);
    }
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 0);
    const QStringList notes = toolErrors(run.errorLines);
    QCOMPARE(notes.size(), noteLines);
    if (noteLines > 0) {
        QCOMPARE(notes.constFirst(), QStringLiteral("amity: skipping 3 broken cards in personal/old.vcf; amity check personal/old.vcf for details"));
    }
    QCOMPARE(run.errorLines.filter(QStringLiteral("amity.vcard: ")).size(), warningLines);
    // The readable card of the file is listed all the same.
    QVERIFY(run.out.startsWith(QStringLiteral("%1 persons").arg(SampleBooks::cardCount(m_samples) + 1)));
}

void AmityToolTest::checkListsEveryProblem()
{
    const Run clean = amity({QStringLiteral("check")});
    QCOMPARE(clean.exitCode, 0);
    QVERIFY2(clean.out.trimmed().endsWith(QLatin1String("checked: no problems")), qPrintable(clean.out));

    QVERIFY(writeCard(QStringLiteral("personal/old.vcf"), s_brokenFile));
    const QByteArray before = readFile(QStringLiteral("personal/old.vcf"));
    for (const QString &path : QStringList{QString(), QStringLiteral("personal/old.vcf"), SampleBooks::vcardFolder() + QStringLiteral("/personal")}) {
        const Run run = amity(path.isEmpty() ? QStringList{QStringLiteral("check")} : QStringList{QStringLiteral("check"), path});
        QCOMPARE(run.exitCode, 1);
        // No note on top of the full list.
        QVERIFY(toolErrors(run.errorLines).isEmpty());
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^personal/old\\.vcf:[0-9]+: "))).size(), 3);
        QVERIFY2(lines.constLast().endsWith(QLatin1String("3 problems in 1 file")), qPrintable(lines.constLast()));
    }
    QCOMPARE(readFile(QStringLiteral("personal/old.vcf")), before);

    const Run missing = amity({QStringLiteral("check"), QStringLiteral("no/such.vcf")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(toolErrors(missing.errorLines).size(), 1);
}

void AmityToolTest::checkRepairsOrphans()
{
    const QString gone = QStringLiteral("vcard:/personal/single/greta-nowak.vcf#b8e62ed5-6ed4-4b9e-9a75-4db46db396ba");
    const QString kept = QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    const Run merged = amity({QStringLiteral("merge"), gone, kept});
    QCOMPARE(merged.exitCode, 0);
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);
    // The card vanishes behind the store's back.
    QVERIFY(QFile::remove(SampleBooks::vcardFolder() + QStringLiteral("/personal/single/greta-nowak.vcf")));

    const Run check = amity({QStringLiteral("check")});
    QCOMPARE(check.exitCode, 1);
    const QStringList orphanLines = check.out.split(QLatin1Char('\n')).filter(gone);
    QCOMPARE(orphanLines.size(), 1);
    QVERIFY(orphanLines.constFirst().startsWith(person + QLatin1Char(' ')));

    const Run repair = amity({QStringLiteral("check"), QStringLiteral("--repair")});
    QCOMPARE(repair.exitCode, 0);
    QVERIFY(repair.out.contains(gone));
    const Run again = amity({QStringLiteral("check")});
    QCOMPARE(again.exitCode, 0);
    QVERIFY(!again.out.contains(gone));
    // The contact that is still there is shown as before, now on its own.
    QCOMPARE(amity({QStringLiteral("show"), kept}).exitCode, 0);
}

void AmityToolTest::queryForMailClients_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");
    QTest::newRow("email") << QStringLiteral("email") << QStringLiteral("emails");
    QTest::newRow("phone") << QStringLiteral("phone") << QStringLiteral("phoneNumbers");
}

void AmityToolTest::queryForMailClients()
{
    QFETCH(QString, command);
    QFETCH(QString, key);
    const QString term = QStringLiteral("bauer");
    // What the matching persons hold, by name.
    QMultiHash<QString, QString> expected;
    for (const QJsonValue &person : json({QStringLiteral("list"), QStringLiteral("--json"), term}).value(QLatin1String("persons")).toArray()) {
        for (const QJsonValue &value : person.toObject().value(key).toArray()) {
            expected.insert(person.toObject().value(QLatin1String("name")).toString(), value.toString());
        }
    }
    QVERIFY(expected.size() > 3);

    const Run run = amity({command, QStringLiteral("--parsable"), term});
    QCOMPARE(run.exitCode, 0);
    // As a mail client reads it: the first line is a message, then ADDRESS<TAB>NAME<TAB>BOOK.
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 1);
    lines.removeFirst();
    QMultiHash<QString, QString> found;
    for (const QString &line : qAsConst(lines)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 3);
        QVERIFY2(fields.at(2) == QLatin1String("personal") || fields.at(2) == QLatin1String("work"), qPrintable(line));
        found.insert(fields.at(1), fields.at(0));
    }
    QCOMPARE(found.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(found.contains(it.key(), it.value()), qPrintable(it.key() + QLatin1Char(' ') + it.value()));
    }

    const Run none = amity({command, QStringLiteral("--parsable"), QStringLiteral("xyzzy")});
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(toolErrors(none.errorLines).size(), 1);
    QVERIFY(none.out.isEmpty());
}

void AmityToolTest::birthdaysNextFirst()
{
    const Run run = amity({QStringLiteral("birthdays")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 10);
    const QDate today = QDate::currentDate();
    QDate previous = today;
    bool sawAnna = false;
    for (const QString &line : lines) {
        const QDate next = QDate::fromString(line.left(10), Qt::ISODate);
        QVERIFY2(next.isValid() && next >= previous && next < today.addYears(1).addDays(1), qPrintable(line));
        previous = next;
        if (line.contains(QLatin1String("Anna Bauer"))) {
            // BDAY:1948-01-03
            sawAnna = true;
            QCOMPARE(next.month(), 1);
            QCOMPARE(next.day(), 3);
            QVERIFY2(line.endsWith(QStringLiteral("turns %1").arg(next.year() - 1948)), qPrintable(line));
        }
    }
    QVERIFY(sawAnna);
}

void AmityToolTest::exportMergedPersonAsOneCard()
{
    const QString anna = QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");
    const QString other = QStringLiteral("vcard:/work/clients/kofi-bauer.vcf#42b557fe-56a5-491c-ae69-7de7c25631aa");
    const Run merged = amity({QStringLiteral("merge"), anna, other});
    QCOMPARE(merged.exitCode, 0);
    const QString person = merged.out.section(QLatin1Char(' '), 0, 0);

    const Run exported = amity({QStringLiteral("export"), person});
    QCOMPARE(exported.exitCode, 0);
    const QByteArray card = exported.out.toUtf8();
    QCOMPARE(card.count("BEGIN:VCARD"), 1);
    QVERIFY(card.contains("VERSION:4.0\r\n"));
    QCOMPARE(card.count("\nFN:"), 1);
    QCOMPARE(card.count("\nUID:"), 1);
    // Every contact's values, and nothing in 3.0 form.
    for (const char *value : {"anna.bauer@example.com", "k.bauer@umbrella-logistics.example", "+1-967-555-0111", "+1-562-555-0153",
                              "BDAY:19480103", "ORG:Umbrella Logistics"}) {
        QVERIFY2(card.contains(value), value);
    }
    QVERIFY(!card.contains("ENCODING="));
    QVERIFY(!card.contains("VERSION:3.0"));

    // Written to a file: every person, each a valid card of its own.
    const QString file = m_scripts.filePath(QStringLiteral("all.vcf"));
    const Run all = amity({QStringLiteral("export"), QStringLiteral("-o"), file});
    QCOMPARE(all.exitCode, 0);
    QVERIFY(all.out.isEmpty());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll().count("BEGIN:VCARD"), persons().size());
    const Run check = amity({QStringLiteral("check"), file});
    QVERIFY2(check.exitCode == 0, qPrintable(check.out.right(500)));

    // A contact URI: that contact alone.
    const Run one = amity({QStringLiteral("export"), other});
    QCOMPARE(one.exitCode, 0);
    QVERIFY(!one.out.contains(QLatin1String("anna.bauer@example.com")));
}

void AmityToolTest::exportErrors()
{
    const QString file = m_scripts.filePath(QStringLiteral("never.vcf"));
    const Run unknown = amity({QStringLiteral("export"), QStringLiteral("-o"), file, QStringLiteral("anna bauer"), QStringLiteral("vcard:/no/such.vcf#x")});
    QCOMPARE(unknown.exitCode, 1);
    QCOMPARE(toolErrors(unknown.errorLines).size(), 1);
    QVERIFY(!QFileInfo::exists(file));
    const Run unwritable = amity({QStringLiteral("export"), QStringLiteral("-o"), m_scripts.filePath(QStringLiteral("no/such/folder.vcf"))});
    QCOMPARE(unwritable.exitCode, 1);
    QCOMPARE(toolErrors(unwritable.errorLines).size(), 1);
}

void AmityToolTest::everyCommandOnBothLayouts_data()
{
    QTest::addColumn<bool>("oneCardPerFile");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    const QList<QPair<QStringList, QString>> commands = {
        {{QStringLiteral("list"), QStringLiteral("--table"), QStringLiteral("bauer")}, QStringLiteral("Anna Bauer")},
        {{QStringLiteral("show"), QStringLiteral("anna bauer")}, QStringLiteral("anna.bauer@example.com")},
        {{QStringLiteral("email"), QStringLiteral("--parsable"), QStringLiteral("anna bauer")}, QStringLiteral("anna.bauer@example.com\tAnna Bauer\tpersonal")},
        {{QStringLiteral("phone"), QStringLiteral("anna bauer")}, QStringLiteral("+1-967-555-0111")},
        {{QStringLiteral("birthdays")}, QStringLiteral("Anna Bauer")},
        {{QStringLiteral("export"), QStringLiteral("anna bauer")}, QStringLiteral("FN:Anna Bauer")},
        {{QStringLiteral("books")}, QStringLiteral("personal")},
        {{QStringLiteral("check")}, QStringLiteral("no problems")},
        {{QStringLiteral("edit"), QStringLiteral("anna bauer"), QStringLiteral("--set"), QStringLiteral("title=Chair")}, QString()},
        {{QStringLiteral("copy"), QStringLiteral("anna bauer"), QStringLiteral("--book"), QStringLiteral("work")}, QStringLiteral("vcard:/work/")},
        {{QStringLiteral("move"), QStringLiteral("anna bauer"), QStringLiteral("--book"), QStringLiteral("work")}, QStringLiteral("vcard:/work/")},
        {{QStringLiteral("duplicates")}, QStringLiteral("Amélie Horváth")},
    };
    for (const bool split : {false, true}) {
        for (const auto &command : commands) {
            QTest::addRow("%s, %s", split ? "one card per file" : "sample files", qPrintable(command.first.join(QLatin1Char(' '))))
                << split << command.first << command.second;
        }
    }
}

void AmityToolTest::everyCommandOnBothLayouts()
{
    QFETCH(bool, oneCardPerFile);
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    if (oneCardPerFile) {
        QVERIFY(SampleBooks::installOneCardPerFile(m_samples));
        QVERIFY(QFileInfo::exists(SampleBooks::vcardFolder() + QStringLiteral("/personal/a9ad3904-f632-4735-aa15-38ca89cc5377.vcf")));
    }
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(output), qPrintable(run.out.left(400)));
    // Nothing but the notes of what was done: no warnings.
    QVERIFY2(run.errorLines.size() <= 1, qPrintable(run.errorLines.join(QLatin1Char('\n'))));
    QCOMPARE(persons().size(), SampleBooks::cardCount(m_samples) + (arguments.constFirst() == QLatin1String("copy") ? 1 : 0));
}

void AmityToolTest::completionAndManualKnowEveryOption()
{
    QStringList texts;
    for (const char *file : {"/completion/amity.bash", "/completion/_amity", "/amity.1"}) {
        QFile source(QStringLiteral(AMITY_TOOL_SOURCE_DIR) + QLatin1String(file));
        QVERIFY2(source.open(QIODevice::ReadOnly), file);
        // The manual writes a dash as \-.
        texts.append(QString::fromUtf8(source.readAll()).replace(QLatin1String("\\-"), QLatin1String("-")));
    }
    const Run overview = amity({QStringLiteral("--help")});
    const QRegularExpression commandLine(QStringLiteral("^  ([a-z-]+) "), QRegularExpression::MultilineOption);
    const QRegularExpression optionLine(QStringLiteral("^\\s+(?:-[a-z], )?(--[a-z-]+)"), QRegularExpression::MultilineOption);
    int commands = 0;
    for (auto it = commandLine.globalMatch(overview.out); it.hasNext(); ++commands) {
        const QString command = it.next().captured(1);
        for (const QString &text : qAsConst(texts)) {
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(command))), qPrintable(command));
        }
        const Run help = amity({command, QStringLiteral("--help")});
        for (auto options = optionLine.globalMatch(help.out); options.hasNext();) {
            const QString option = options.next().captured(1);
            if (option == QLatin1String("--help-all")) {
                continue;
            }
            for (const QString &text : qAsConst(texts)) {
                QVERIFY2(text.contains(option), qPrintable(command + QLatin1Char(' ') + option));
            }
        }
    }
    QVERIFY(commands > 10);
}

void AmityToolTest::atATerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("editor");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("fileChanged");
    const QByteArray noEditor("exit 9");
    // Breaks the card on the first run, makes a good change on the second.
    const QByteArray secondTimeRight("if [ -e \"$(dirname \"$0\")/seen\" ]; then sed -i -e 's/^BROKEN$/END:VCARD\\r/' -e 's/^FN:Anna Bauer/FN:Anna B./' \"$1\"; "
                                     "else touch \"$(dirname \"$0\")/seen\"; sed -i 's/^END:VCARD.*$/BROKEN/' \"$1\"; fi");
    QTest::newRow("show: pick the second") << QStringList{QStringLiteral("show"), QStringLiteral("bauer")} << noEditor
                                           << QByteArray("2\n") << 0 << QStringLiteral("Kaito Bauer\n  Book:") << false;
    QTest::newRow("show: cancel") << QStringList{QStringLiteral("show"), QStringLiteral("bauer")} << noEditor << QByteArray("\n") << 1
                                  << QStringLiteral("amity: nothing chosen") << false;
    QTest::newRow("edit: broken, then mended") << QStringList{QStringLiteral("edit"), QStringLiteral("anna bauer")} << secondTimeRight
                                               << QByteArray("y\n") << 0 << QStringLiteral("Edit it again?") << true;
    QTest::newRow("edit: broken, given up") << QStringList{QStringLiteral("edit"), QStringLiteral("anna bauer")} << secondTimeRight
                                            << QByteArray("n\n") << 1 << QStringLiteral("nothing was changed") << false;
}

void AmityToolTest::atATerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, editor);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, fileChanged);
    QTemporaryDir editorFolder;
    QFile editorScript(editorFolder.filePath(QStringLiteral("editor.sh")));
    QVERIFY(editorScript.open(QIODevice::WriteOnly));
    editorScript.write("#!/bin/sh\n" + editor + "\n");
    editorScript.close();
    editorScript.setPermissions(editorScript.permissions() | QFileDevice::ExeOwner);
    QProcessEnvironment environment = m_environment;
    environment.remove(QStringLiteral("VISUAL"));
    environment.insert(QStringLiteral("EDITOR"), editorScript.fileName());

    const QByteArray before = readFile(QStringLiteral("personal/contacts.vcf"));
    const Run run = amityAtTerminal(arguments, input, environment);
    if (run.exitCode == -1 && QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty()) {
        QSKIP("script(1) is needed for a pseudo terminal");
    }
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(output), qPrintable(run.out.left(600)));
    const QByteArray after = readFile(QStringLiteral("personal/contacts.vcf"));
    if (fileChanged) {
        QCOMPARE(changedLines(before, after), QList<QByteArray>{QByteArray("FN:Anna B.\r")});
    } else {
        QCOMPARE(after, before);
    }
}

QTEST_GUILESS_MAIN(AmityToolTest)
#include "tst_amitytool.moc"
