// Faults of the person database: a folder that cannot be written, a file of
// random bytes where the database should be, and a database locked by another
// process past the busy timeout. Each must be reported in the core category,
// keep the rows stored before, and leave the process able to work on.

#include "warningrecorder.h"

#include <amity/personmanager.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace AmityTest;

namespace
{
QMultiHash<QString, QString> storedPair()
{
    QMultiHash<QString, QString> rows;
    rows.insert(QStringLiteral("amity://1"), QStringLiteral("a"));
    rows.insert(QStringLiteral("amity://1"), QStringLiteral("b"));
    return rows;
}

// Makes a folder unwritable for as long as the object lives. Root ignores
// permission bits, so as root the folder is made immutable instead.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
    {
        if (geteuid() == 0) {
            m_immutable =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
            m_active = m_immutable;
        } else {
            m_active =
                QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else if (m_active)
            QFile::setPermissions(
                m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool isActive() const
    {
        return m_active;
    }

private:
    QString m_path;
    bool m_active = false;
    bool m_immutable = false;
};
} // namespace

class StoreFaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readOnlyFolder();
    void randomBytesInsteadOfDatabase();
    void lockedByAnotherProcess();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void StoreFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("persondb"));
}

void StoreFaultsTest::readOnlyFolder()
{
    PersonManager manager(m_path);
    QCOMPARE(manager.mergeContacts({QStringLiteral("a"), QStringLiteral("b")}),
             QStringLiteral("amity://1"));

    {
        ReadOnlyFolder readOnly(m_dir->path());
        if (!readOnly.isActive())
            QSKIP("this file system cannot make a folder read-only");
        WarningRecorder warnings("amity.core");
        QSignalSpy added(&manager, &PersonManager::contactAddedToPerson);

        QVERIFY(manager.mergeContacts({QStringLiteral("amity://1"), QStringLiteral("c")}).isNull());
        QVERIFY(manager.mergeContacts({QStringLiteral("x"), QStringLiteral("y")}).isNull());
        QVERIFY(!manager.unmergeContact(QStringLiteral("amity://1")));
        QVERIFY(!warnings.warnings().isEmpty());

        // What was stored can still be read, also by a manager opened now.
        QCOMPARE(manager.allPersons(), storedPair());
        PersonManager reader(m_path);
        QCOMPARE(reader.contactsForPersonUri(QStringLiteral("amity://1")), (QStringList{"a", "b"}));
        QCOMPARE(added.count(), 0);
    }

    // Writable again: the same manager works on.
    QCOMPARE(manager.mergeContacts({QStringLiteral("amity://1"), QStringLiteral("c")}),
             QStringLiteral("amity://1"));
    QCOMPARE(manager.contactsForPersonUri(QStringLiteral("amity://1")).size(), 3);
}

void StoreFaultsTest::randomBytesInsteadOfDatabase()
{
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20261222);
    for (char &byte : garbage)
        byte = char(generator.bounded(256));
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(garbage), qint64(garbage.size()));
    }

    {
        WarningRecorder warnings("amity.core");
        PersonManager manager(m_path);
        QVERIFY(manager.allPersons().isEmpty());
        QVERIFY(manager.contactsForPersonUri(QStringLiteral("amity://1")).isEmpty());
        QVERIFY(manager.personUriForContact(QStringLiteral("a")).isNull());
        QVERIFY(manager.mergeContacts({QStringLiteral("a"), QStringLiteral("b")}).isNull());
        QVERIFY(!manager.unmergeContact(QStringLiteral("amity://1")));
        QVERIFY(!warnings.warnings().isEmpty());
    }

    // The file is left exactly as it was: it may be someone's data.
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);

    // The process works on with a good database.
    PersonManager good(m_dir->filePath(QStringLiteral("other")));
    QCOMPARE(good.mergeContacts({QStringLiteral("a"), QStringLiteral("b")}),
             QStringLiteral("amity://1"));
}

void StoreFaultsTest::lockedByAnotherProcess()
{
    PersonManager manager(m_path);
    QCOMPARE(manager.mergeContacts({QStringLiteral("a"), QStringLiteral("b")}),
             QStringLiteral("amity://1"));

    QProcess locker;
    locker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    locker.start(QStringLiteral(AMITY_TEST_BINDIR "/amitydblocker"), {m_path});
    QVERIFY(locker.waitForReadyRead(10000));
    QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));

    {
        WarningRecorder warnings("amity.core");
        QSignalSpy removed(&manager, &PersonManager::contactRemovedFromPerson);
        // Each call waits out the busy timeout, then gives up.
        QVERIFY(manager.mergeContacts({QStringLiteral("amity://1"), QStringLiteral("c")}).isNull());
        QVERIFY(!manager.unmergeContact(QStringLiteral("a")));
        QCOMPARE(warnings.warnings().size(), 2);
        QVERIFY(warnings.warnings().constFirst().contains(QLatin1String("locked")));
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("amity://1")),
                 (QStringList{"a", "b"}));
        QCOMPARE(removed.count(), 0);
    }

    locker.write("\n");
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(10000));
    QCOMPARE(locker.exitCode(), 0);

    QCOMPARE(manager.mergeContacts({QStringLiteral("amity://1"), QStringLiteral("c")}),
             QStringLiteral("amity://1"));
    QCOMPARE(manager.allPersons().size(), 3);
}

QTEST_GUILESS_MAIN(StoreFaultsTest)

#include "tst_storefaults.moc"
