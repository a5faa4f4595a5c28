// Sixteen processes create persons in one database at the same moment while
// this process watches through a persons model: every merge must succeed, no
// two new persons may share an identifier, the table must hold exactly what was
// merged, and the watching model must end equal to one built afresh from the table.

#include "fakecontactsource.h"
#include "reliabilitytestutils.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace AmityTest;

namespace
{
const int Writers = 16;
const int MergesPerWriter = 200;
// The observer's source holds the contacts of the first few writers only, as a
// process usually shows only some of the contacts that others merge: their
// merges reshape its rows, the others only reach its associations. (The model
// tester walks the whole model after every row change, so this also keeps the
// test from spending its time in the tester.)
const int ShownWriters = 4;

QString writerPrefix(int writer)
{
    return QStringLiteral("load:w%1-").arg(writer);
}
} // namespace

class ConcurrentMergesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sixteenWritersAndOneObserver();

private:
    QTemporaryDir m_dir;
    FakeContactSource *m_source = nullptr;
};

void ConcurrentMergesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    m_source = new FakeContactSource(QStringLiteral("load"));
    for (int writer = 1; writer <= ShownWriters; ++writer) {
        for (int merge = 1; merge <= MergesPerWriter; ++merge) {
            const QString stem = writerPrefix(writer) + QString::number(merge);
            for (const QString &suffix : {QStringLiteral("-a"), QStringLiteral("-b")}) {
                const QString uri = stem + suffix;
                m_source->insertContact(uri, {{QStringLiteral("uri"), uri}});
            }
        }
    }
    Amity::PersonPluginManager::setDataSourcePlugins({{m_source->dataSourceId(), m_source}});
}

void ConcurrentMergesTest::sixteenWritersAndOneObserver()
{
    Amity::PersonsModel observer;
    QAbstractItemModelTester tester(&observer,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QVERIFY(waitForInitialized(&observer));
    QCOMPARE(observer.rowCount(), ShownWriters * MergesPerWriter * 2);

    std::vector<std::unique_ptr<QProcess>> writers;
    for (int writer = 1; writer <= Writers; ++writer) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(AMITY_TEST_BINDIR "/amitystorehelper"),
                       {QStringLiteral("--db"), m_dir.filePath(QStringLiteral("persondb")),
                        QStringLiteral("race"), QString::number(MergesPerWriter),
                        writerPrefix(writer)});
        writers.push_back(std::move(process));
    }
    for (const auto &process : writers)
        QVERIFY(process->waitForStarted());

    // The observer keeps its event loop running meanwhile, so it takes in the
    // broadcasts as they come.
    const auto allFinished = [&writers] {
        for (const auto &process : writers) {
            if (process->state() != QProcess::NotRunning)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 1200000);

    QSet<QString> newPersons;
    for (int writer = 1; writer <= Writers; ++writer) {
        QProcess &process = *writers.at(writer - 1);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QStringList results = QString::fromUtf8(process.readAllStandardOutput())
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(results.size(), MergesPerWriter);
        for (const QString &person : results) {
            QVERIFY2(person.startsWith(QLatin1String("amity://")), qPrintable(person));
            QVERIFY2(!newPersons.contains(person),
                     qPrintable(QStringLiteral("two new persons share ") + person));
            newPersons.insert(person);
        }
    }
    QCOMPARE(newPersons.size(), Writers * MergesPerWriter);

    const QMultiHash<QString, QString> rows = PersonManager::instance()->allPersons();
    QCOMPARE(rows.size(), Writers * MergesPerWriter * 2);
    const QMap<QString, QSet<QString>> stored = personsOf(rows);
    QCOMPARE(stored.size(), Writers * MergesPerWriter);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QCOMPARE(it.value().size(), 2);
        const QString first = *it.value().cbegin();
        const QString stem = first.left(first.size() - 2);
        QCOMPARE(it.value(),
                 (QSet<QString>{stem + QStringLiteral("-a"), stem + QStringLiteral("-b")}));
    }

    // The persons whose contacts the observer's source holds.
    QMap<QString, QSet<QString>> shown;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString contact = *it.value().cbegin();
        if (m_source->contactObject(contact))
            shown.insert(it.key(), it.value());
    }
    QCOMPARE(shown.size(), ShownWriters * MergesPerWriter);
    QTRY_COMPARE_WITH_TIMEOUT(observer.rowCount(), ShownWriters * MergesPerWriter, 600000);
    QTRY_COMPARE_WITH_TIMEOUT(personsOf(observer), shown, 600000);

    Amity::PersonsModel fresh;
    QVERIFY(waitForInitialized(&fresh));
    QCOMPARE(personsOf(fresh), personsOf(observer));
}

QTEST_GUILESS_MAIN(ConcurrentMergesTest)

#include "tst_concurrentmerges.moc"
