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

private:
    Run amity(const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment()) const;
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
    for (const char *command : {"list", "show", "duplicates", "merge", "unmerge", "add", "delete"}) {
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
    const QJsonObject duplicates = json({QStringLiteral("duplicates"), QStringLiteral("--exact"), QStringLiteral("--json")});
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

    const QJsonObject merged =
        json({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all"), QStringLiteral("--json")});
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

QTEST_GUILESS_MAIN(AmityToolTest)
#include "tst_amitytool.moc"
