// Amity People as a program: opened offscreen on the sample address books,
// after merging the duplicate suggestions with the amity command, it saves a
// screenshot of its window with a merged person selected.

#include "samplebooks.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>

// Runs the built programs as separate processes and judges them by exit code, output and the
// picture they write. initTestCase() installs the sample books and prepares the environment that
// run() hands to each process. screenshot() builds on run() and turns a failed run into a null
// image, so a test can simply check isNull(). The first test merges duplicates on the command
// line, reads the list back as JSON to find a person to select, and inspects the image; the second
// selects a URI meant to match nobody.
class PeopleScreenshotTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void screenshotOfAMergedPerson();
    void unknownSelectionStillSavesTheWindow();

private:
    int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr) const;
    QImage screenshot(const QStringList &extraArguments);

    QProcessEnvironment m_environment;
    QTemporaryDir m_dir;
};

void PeopleScreenshotTest::initTestCase()
{
    // The spies on QProcess::finished carry its exit status.
    qRegisterMetaType<QProcess::ExitStatus>();
    QVERIFY(m_dir.isValid());
    QVERIFY(SampleBooks::install(QStringLiteral(AMITY_SAMPLES_DIR)));
    // Copied after install(), so whatever that changes in this process's environment reaches the
    // programs too. The two values set below go only to the child processes.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
}

int PeopleScreenshotTest::run(const QString &program, const QStringList &arguments,
                              QByteArray *out) const
{
    QProcess process;
    process.setProgram(QStringLiteral(AMITY_TEST_BINDIR "/") + program);
    process.setArguments(arguments);
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    // Connected before start(), so a quick exit cannot be missed. A program that fails to start
    // never emits finished(), so that case also ends in the timeout and -1.
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.start();
    if (!finished.wait(120 * 1000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out) {
        *out = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QImage PeopleScreenshotTest::screenshot(const QStringList &extraArguments)
{
    const QString file = m_dir.filePath(QStringLiteral("window.png"));
    // A picture left by an earlier call would otherwise pass for the result of a program that
    // wrote nothing.
    QFile::remove(file);
    if (run(QStringLiteral("amity-people"),
            QStringList{QStringLiteral("--screenshot"), file} + extraArguments)
        != 0) {
        return QImage();
    }
    return QImage(file);
}

void PeopleScreenshotTest::screenshotOfAMergedPerson()
{
    QCOMPARE(
        run(QStringLiteral("amity"), {QStringLiteral("duplicates"), QStringLiteral("--merge")}), 0);
    QByteArray listing;
    QCOMPARE(
        run(QStringLiteral("amity"), {QStringLiteral("list"), QStringLiteral("--json")}, &listing),
        0);
    QString merged;
    const QJsonArray persons =
        QJsonDocument::fromJson(listing).object().value(QLatin1String("persons")).toArray();
    for (const QJsonValue &person : persons) {
        const QJsonObject object = person.toObject();
        // The first person with at least two contacts and a phone number will do; if none
        // qualifies, merged stays empty and the check below fails.
        if (object.value(QLatin1String("contacts")).toArray().size() > 1
            && !object.value(QLatin1String("phoneNumbers")).toArray().isEmpty()) {
            merged = object.value(QLatin1String("uri")).toString();
            break;
        }
    }
    QVERIFY2(!merged.isEmpty(), "the samples should hold a merged person with a phone number");

    const QImage image = screenshot({QStringLiteral("--select"), merged});
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 600 && image.height() >= 400);
    // Something was drawn: a blank or single-colour window has a handful of colours at most.
    QSet<QRgb> colours;
    // Every seventh pixel each way is enough: at the smallest accepted size, 600 by 400, that
    // samples 86 columns in 58 rows, 4988 pixels.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    // Kept in the build tree for a person to look at.
    QFile::remove(QStringLiteral(AMITY_SCREENSHOT_COPY));
    QVERIFY(image.save(QStringLiteral(AMITY_SCREENSHOT_COPY)));
}

void PeopleScreenshotTest::unknownSelectionStillSavesTheWindow()
{
    const QImage image =
        screenshot({QStringLiteral("--select"), QStringLiteral("vcard:/no/such/card")});
    QVERIFY(!image.isNull());
}

QTEST_GUILESS_MAIN(PeopleScreenshotTest)
#include "tst_peoplescreenshot.moc"
