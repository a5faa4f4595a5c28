#ifndef AMITY_TOOLTEST_H
#define AMITY_TOOLTEST_H

// What the tests of the amity command share: running the real binary over a
// copy of the sample address books, read by the tree's vCard plug-in, under
// the test's private session bus and data folder, and reading what it wrote.

#include "samplebooks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>

struct Run
{
    int exitCode = -1;
    QString out;
    QStringList errorLines;
};

// The tool's own error lines; library warnings carry their category instead.
inline QStringList toolErrors(const QStringList &lines)
{
    QStringList errors;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("amity: "))) {
            errors.append(line);
        }
    }
    return errors;
}

// The lines of @p after that differ from @p before, which must have as many.
inline QList<QByteArray> changedLines(const QByteArray &before, const QByteArray &after)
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

// The bytes of the card with @p uid in @p file, from BEGIN to the end of its END line.
inline QByteArray cardBytes(const QByteArray &file, const QByteArray &uid)
{
    const auto uidAt = file.indexOf(QByteArray("UID:" + uid));
    const auto begin = file.lastIndexOf("BEGIN:VCARD", uidAt);
    const auto end = file.indexOf("END:VCARD", uidAt);
    const auto lineEnd = file.indexOf('\n', end);
    return uidAt < 0 ? QByteArray() : file.mid(begin, lineEnd + 1 - begin);
}

inline const QByteArray s_brokenFile =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:fine\r\nFN:Fine Card\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN broken\r\nEND:VCARD\r\n"
    "garbage\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Unclosed\r\n";

/** The base of the amity command's test classes: the program, the samples and the helpers. */
class ToolTest : public QObject
{
protected:
    // Finds the program and the samples; called from each test class's initTestCase().
    void setUpProgram();
    // Installs fresh samples; called from each test class's init().
    void installSamples();

    Run amity(const QStringList &arguments,
              const QProcessEnvironment &environment = QProcessEnvironment()) const;
    // Runs amity on a pseudo terminal (through script(1)), typing @p input; exit code -1 without
    // script.
    Run amityAtTerminal(const QStringList &arguments, const QByteArray &input,
                        const QProcessEnvironment &environment) const;
    QJsonObject json(const QStringList &arguments) const;
    QJsonArray persons() const;
    // Writes @p text as the file @p relativePath of the vCard folder.
    static bool writeCard(const QString &relativePath, const QByteArray &text);
    static QByteArray readFile(const QString &relativePath);
    // An executable shell script with @p body, in a folder that lives as long as the test.
    QString script(const QByteArray &body);

    QString m_program;
    QString m_samples;
    QProcessEnvironment m_environment;
    QTemporaryDir m_scripts;
};

inline void ToolTest::setUpProgram()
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
    // The output compared is English, whatever language the machine's user reads.
    m_environment.remove(QStringLiteral("LANGUAGE"));
}

inline void ToolTest::installSamples()
{
    QVERIFY(SampleBooks::install(m_samples));
}

inline Run ToolTest::amity(const QStringList &arguments,
                           const QProcessEnvironment &environment) const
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
    run.errorLines = QString::fromUtf8(process.readAllStandardError())
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

inline Run ToolTest::amityAtTerminal(const QStringList &arguments, const QByteArray &input,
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
        word = QLatin1Char('\'') + word.replace(QLatin1Char('\''), QLatin1String("'\\''"))
            + QLatin1Char('\'');
    }
    QProcess process;
    process.setProgram(script);
    // -e: the command's exit status; -q: no start and end lines.
    process.setArguments(
        {QStringLiteral("-qec"), quoted.join(QLatin1Char(' ')), QStringLiteral("/dev/null")});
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

inline QJsonObject ToolTest::json(const QStringList &arguments) const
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

inline QJsonArray ToolTest::persons() const
{
    return json({QStringLiteral("list"), QStringLiteral("--json")})
        .value(QLatin1String("persons"))
        .toArray();
}

inline bool ToolTest::writeCard(const QString &relativePath, const QByteArray &text)
{
    const QString path = SampleBooks::vcardFolder() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

inline QByteArray ToolTest::readFile(const QString &relativePath)
{
    QFile file(SampleBooks::vcardFolder() + QLatin1Char('/') + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString ToolTest::script(const QByteArray &body)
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

#endif
