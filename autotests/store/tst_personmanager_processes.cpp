// The person store across processes: a helper program opens the same database
// file on the same private session bus.

#include "storehelper.h"
#include "storetestutils.h"

#include <amity/personmanager.h>

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using AmityTest::storeHelperProgram;

// Runs a helper program against a database that this process also has open, and checks what the
// helper prints, what the local manager then reads and which changes the recorder receives. init()
// gives each test function an empty database, so person numbers start at 1 and can be written out
// in the expectations. Two tests go through runHelper(), which waits for one helper at a time; the
// concurrent one starts its processes itself because they must overlap.
class PersonManagerProcessesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void helperChangesArriveInOrder();
    void concurrentNewPersons();
    void bulkMergeAnnouncedBeforeExit();

private:
    // Runs the helper on this test's database; returns its output lines.
    QStringList runHelper(const QStringList &command, int expectedExitCode = 0);

    // The members depend on each other from top to bottom: the manager has its database in the
    // folder, and the recorder listens to the manager.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<PersonManager> m_manager;
    std::unique_ptr<ChangeRecorder> m_recorder;
};

// The manager and its recorder are set up before any helper starts, so they are already listening
// when its first change is broadcast.
void PersonManagerProcessesTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("persondb"));
    m_manager.reset(new PersonManager(m_path));
    m_recorder.reset(new ChangeRecorder(m_manager.get()));
}

// Takes things down in the reverse order of init(): the recorder before the manager it watches,
// the manager before the folder with its database file.
void PersonManagerProcessesTest::cleanup()
{
    m_recorder.reset();
    m_manager.reset();
    m_dir.reset();
}

// Failures come back as a one-line list such as "exit code 1" rather than as a test failure, so
// the caller's QCOMPARE fails and shows the reason.
QStringList PersonManagerProcessesTest::runHelper(const QStringList &command, int expectedExitCode)
{
    QProcess helper;
    // The helper's error output goes to the test's own, so its warnings stay visible without
    // getting into the lines that are compared.
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(storeHelperProgram(), QStringList{QStringLiteral("--db"), m_path} + command);
    if (!helper.waitForStarted()) {
        qWarning() << "Could not start" << storeHelperProgram() << helper.errorString();
        return {QStringLiteral("not started")};
    }
    // Waiting this way keeps the event loop running, so broadcasts can arrive while the helper
    // works. On a timeout the return destroys the QProcess, which kills the helper.
    if (!QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 60000))
        return {QStringLiteral("did not finish")};
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != expectedExitCode)
        return {QStringLiteral("exit code %1").arg(helper.exitCode())};
    // Skipping empty parts drops the piece after the last newline and turns no output at all into
    // an empty list, which callers compare with QStringList{}.
    return QString::fromUtf8(helper.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void PersonManagerProcessesTest::helperChangesArriveInOrder()
{
    QCOMPARE(runHelper({"merge", "a", "b"}), QStringList{"amity://1"});
    // The helper has exited by now, but its broadcasts may still be on their way, hence the
    // retrying comparison.
    QTRY_COMPARE(m_recorder->changes, (QStringList{"added a amity://1", "added b amity://1"}));
    m_recorder->changes.clear();

    QCOMPARE(m_manager->mergeContacts({"x", "y"}), QStringLiteral("amity://2"));
    // Wait for this process's own two changes before clearing, or a late one would end up in the
    // next comparison.
    QTRY_COMPARE(m_recorder->changes.size(), 2);
    m_recorder->changes.clear();

    // The person named first survives, not the one with the lower number: a and b move from 1 to
    // 2, and c is new. x and y already belong to 2 and are not reported.
    QCOMPARE(runHelper({"merge", "amity://2", "amity://1", "c"}), QStringList{"amity://2"});
    QTRY_COMPARE(m_recorder->changes,
                 (QStringList{"removed a", "added a amity://2", "removed b", "added b amity://2",
                              "added c amity://2"}));
    m_recorder->changes.clear();

    // A contact that already belongs to a person: the helper's merge fails.
    QCOMPARE(runHelper({"merge", "c", "z"}, 1), QStringList{});

    QCOMPARE(runHelper({"unmerge", "a"}), QStringList{"true"});
    // The list was not cleared after the failed merge, so this exact comparison also shows that
    // the failure broadcast nothing.
    QTRY_COMPARE(m_recorder->changes, QStringList{"removed a"});
    m_recorder->changes.clear();

    QCOMPARE(runHelper({"unmerge", "amity://2"}), QStringList{"true"});
    // The expected order is that in which the contacts first entered the database: b came with the
    // first merge, x and y with the second, c with the third. That b joined person 2 after x and y
    // makes no difference.
    QTRY_COMPARE(m_recorder->changes,
                 (QStringList{"removed b", "removed x", "removed y", "removed c"}));
    QVERIFY(m_manager->allPersons().isEmpty());
    QCOMPARE(runHelper({"persons"}), QStringList{});
}

// A program that merges many groups and exits at once: every broadcast,
// sent from the store's own thread, still leaves the process, in order.
void PersonManagerProcessesTest::bulkMergeAnnouncedBeforeExit()
{
    const int groups = 500;
    QStringList persons;
    QStringList expected;
    for (int n = 1; n <= groups; ++n) {
        const QString person = QStringLiteral("amity://%1").arg(n);
        persons << person;
        expected << QStringLiteral("added g%1-a %2").arg(n).arg(person)
                 << QStringLiteral("added g%1-b %2").arg(n).arg(person);
    }
    QCOMPARE(runHelper({"merge-groups", QString::number(groups), "g"}), persons);
    // Wait for the full number first, then compare the contents and their order once.
    QTRY_COMPARE(m_recorder->changes.size(), expected.size());
    QCOMPARE(m_recorder->changes, expected);
}

// Four helpers create 40 persons each in one database at the same time. No two merges may end up
// with the same person, and none of the 320 contacts may be lost.
void PersonManagerProcessesTest::concurrentNewPersons()
{
    const int helperCount = 4;
    const int mergesEach = 40;

    // QProcess cannot be copied or moved, so the vector holds pointers. If a check fails and
    // returns early, their destruction kills the helpers still running.
    std::vector<std::unique_ptr<QProcess>> helpers;
    for (int i = 0; i < helperCount; ++i) {
        auto helper = std::make_unique<QProcess>();
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper->start(storeHelperProgram(),
                      {"--db", m_path, "--sync", "race", QString::number(mergesEach),
                       QStringLiteral("h%1:").arg(i)});
        QVERIFY2(helper->waitForStarted(), qPrintable(helper->errorString()));
        helpers.push_back(std::move(helper));
    }
    for (const auto &helper : helpers) {
        // Each helper reports "ready" and then waits for a line of input. Reading the report here
        // also takes it out of the output, so that only the results are left to parse further
        // down.
        QTRY_VERIFY_WITH_TIMEOUT(helper->canReadLine(), 30000);
        QCOMPARE(helper->readLine(), QByteArray("ready\n"));
    }
    // Every helper has its database open; let them all go at once.
    for (const auto &helper : helpers)
        helper->write("\n");

    QSet<QString> persons;
    for (int i = 0; i < helperCount; ++i) {
        QProcess *helper = helpers[i].get();
        // The helpers compete for one database file, so each wait has a generous limit.
        QTRY_COMPARE_WITH_TIMEOUT(helper->state(), QProcess::NotRunning, 120000);
        QCOMPARE(helper->exitCode(), 0);
        const QStringList results = QString::fromUtf8(helper->readAllStandardOutput())
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(results.size(), mergesEach);
        for (int n = 1; n <= mergesEach; ++n) {
            // Line n of the output is the result of merge n, which ties each person to its
            // contacts: helper 2, merge 7 must have joined "h2:7-a" and "h2:7-b".
            const QString &person = results.at(n - 1);
            QVERIFY2(person.startsWith(QLatin1String("amity://")), qPrintable(person));
            persons.insert(person);
            const QString stem = QStringLiteral("h%1:%2").arg(i).arg(n);
            QStringList contacts = m_manager->contactsForPersonUri(person);
            // The order of the contacts within a person is not under test.
            std::sort(contacts.begin(), contacts.end());
            QCOMPARE(contacts, (QStringList{stem + "-a", stem + "-b"}));
        }
    }
    // A set drops duplicates, so it reaches 160 only if every merge got a person of its own.
    QCOMPARE(persons.size(), helperCount * mergesEach);
    // This result has one entry for each contact, not for each person: 2 * 4 * 40 = 320.
    QCOMPARE(m_manager->allPersons().size(), 2 * helperCount * mergesEach);
    // Every broadcast of every helper reached this process.
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->changes.size(), 2 * helperCount * mergesEach, 30000);
}

QTEST_GUILESS_MAIN(PersonManagerProcessesTest)
#include "tst_personmanager_processes.moc"
