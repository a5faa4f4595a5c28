// Bad input through the amity command: empty, very long, control-character,
// non-UTF-8-looking and SQL-looking URIs, malformed person URIs and paths that
// try to leave the address-book folder. Every call ends with one clear error
// line and a non-zero exit, and neither the persons nor any file change.

#include "../tools/samplebooks.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace
{
// Result of one call of the tool. The defaults stay when the process times out or cannot be
// started, and a crash gives -1 too, so a check for an exit code above zero fails in all three
// cases.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    // Holds just the lines that begin with "amity: "; other text on standard error, such as a
    // library's warnings, is dropped and does not count as an error line.
    QStringList errors;
};
} // namespace

// Qt Test runs the slots in the order declared here: the snapshots come first, then refused() once
// per row, then nothingChanged(), which has to stay last to cover every row.
class ToolBadInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refused_data();
    void refused();
    void nothingChanged();

private:
    Run amity(const QStringList &arguments) const;
    QByteArray personsJson() const;
    QByteArray folderDigest() const;

    QProcessEnvironment m_environment;
    QByteArray m_personsBefore;
    QByteArray m_folderBefore;
    QString m_outside;
};

void ToolBadInputTest::initTestCase()
{
    QVERIFY(SampleBooks::install(QStringLiteral(AMITY_SAMPLES_DIR)));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // A card beside the address books, which no call may read, change or delete.
    m_outside = SampleBooks::dataFolder() + QStringLiteral("/outside.vcf");
    QFile outside(m_outside);
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:outside\r\nFN:Outside\r\nEND:VCARD\r\n");
    outside.close();
    m_personsBefore = personsJson();
    // personsJson() returns an empty array on failure, and two failures would compare equal at the
    // end. A store without persons gives "[]" and passes.
    QVERIFY(!m_personsBefore.isEmpty());
    // Taken once the outside card is written, so that its path and contents are part of the
    // digest.
    m_folderBefore = folderDigest();
}

Run ToolBadInputTest::amity(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral(AMITY_TEST_BINDIR "/amity"), arguments);
    Run run;
    if (!process.waitForFinished(120000)) {
        // The second wait collects the killed process before its QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    const QStringList lines = QString::fromUtf8(process.readAllStandardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("amity: ")))
            run.errors << line;
    }
    return run;
}

QByteArray ToolBadInputTest::personsJson() const
{
    const Run run = amity({QStringLiteral("list"), QStringLiteral("--json")});
    if (run.exitCode != 0)
        return QByteArray();
    const QJsonArray persons =
        QJsonDocument::fromJson(run.out).object().value(QLatin1String("persons")).toArray();
    return QJsonDocument(persons).toJson(QJsonDocument::Compact);
}

// Every file below the data folder with its contents, the outside card included.
QByteArray ToolBadInputTest::folderDigest() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(SampleBooks::dataFolder(), QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order, and the hash depends on it.
    files.sort();
    for (const QString &path : qAsConst(files)) {
        // The match is on the whole path, so a file such as persondb-journal is left out too. A
        // database file can change its bytes while its rows stay the same; the rows are compared
        // through personsJson().
        if (path.contains(QLatin1String("persondb")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // With the path hashed as well, a rename or a new empty file changes the digest.
        hash.addData(path.toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}

void ToolBadInputTest::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 7 characters of scheme and slash plus 102400 make 102407.
    const QString longUri = QStringLiteral("vcard:/") + QString(100 * 1024, QLatin1Char('x'));
    const QString control = QStringLiteral("vcard:/a\x01\x1b[31m\n\r\tb\x7f");
    // fromLatin1() maps each byte to the code point of the same value, so 0xE9 becomes U+00E9: the
    // string is valid Unicode, though the same raw bytes would not be valid UTF-8.
    const QString latin1 = QString::fromLatin1("vcard:/\xff\xfe\x80\xc3(caf\xe9)");
    const QString sql = QStringLiteral("vcard:/x'); DROP TABLE persons; --");

    QTest::newRow("show empty") << QStringList{"show", ""};
    QTest::newRow("show 100 KB") << QStringList{"show", longUri};
    QTest::newRow("show control characters") << QStringList{"show", control};
    QTest::newRow("show non-UTF-8-looking") << QStringList{"show", latin1};
    QTest::newRow("show SQL") << QStringList{"show", sql};
    QTest::newRow("show malformed person") << QStringList{"show", "amity://abc"};
    QTest::newRow("merge unknown SQL") << QStringList{"merge", sql, "vcard:/nope#x"};
    QTest::newRow("merge malformed persons") << QStringList{"merge", "amity://007", "amity://-1"};
    QTest::newRow("merge one") << QStringList{"merge", "amity://1"};
    QTest::newRow("merge 100 KB") << QStringList{"merge", longUri, control};
    QTest::newRow("unmerge malformed") << QStringList{"unmerge", "amity://"};
    QTest::newRow("unmerge SQL") << QStringList{"unmerge", sql};
    QTest::newRow("delete dot-dot") << QStringList{"delete", "vcard:/../outside.vcf#outside"};
    // %2E is an encoded dot, so this is the path of the row above once decoded.
    QTest::newRow("delete encoded dot-dot")
        << QStringList{"delete", "vcard:/%2E%2E/outside.vcf#outside"};
    QTest::newRow("delete absolute path")
        << QStringList{"delete", "vcard://" + m_outside + "#outside"};
    QTest::newRow("delete plain path") << QStringList{"delete", m_outside};
    QTest::newRow("delete person") << QStringList{"delete", "amity://1"};
}

void ToolBadInputTest::refused()
{
    QFETCH(QStringList, arguments);
    const Run run = amity(arguments);
    // Also turns down the -1 of a crash or a timeout.
    QVERIFY2(run.exitCode > 0, qPrintable(QString::number(run.exitCode)));
    QCOMPARE(run.errors.size(), 1);
    // An error line may be long just when the arguments are: the SQL rows must stay under 1000
    // characters, while the 100 KB rows may echo their URI.
    QVERIFY(run.errors.constFirst().size() < 1000 || arguments.join(QString()).size() > 1000);
}

void ToolBadInputTest::nothingChanged()
{
    QCOMPARE(personsJson(), m_personsBefore);
    QCOMPARE(folderDigest(), m_folderBefore);
    QVERIFY(QFile::exists(m_outside));
}

QTEST_GUILESS_MAIN(ToolBadInputTest)

#include "tst_toolbadinput.moc"
