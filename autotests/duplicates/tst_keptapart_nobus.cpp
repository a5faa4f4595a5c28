// Without a session bus the decisions still reach this process's listeners,
// from the event loop, once they are stored.
#include <amity/personmanager.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class KeptApartNoBusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliveredLocally()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No session bus"));
        PersonManager store(dir.filePath(QStringLiteral("persondb")));
        QSignalSpy changed(&store, &PersonManager::keptApartChanged);
        QVERIFY(store.keepApart({QStringLiteral("x:b"), QStringLiteral("x:a")}));
        QCOMPARE(changed.count(), 0);
        QVERIFY(store.isKeptApart(QStringLiteral("x:a"), QStringLiteral("x:b")));
        QVERIFY(changed.wait());
        QCOMPARE(changed.at(0).at(0).toStringList(), (QStringList{"x:a", "x:b"}));
    }
};

QTEST_GUILESS_MAIN(KeptApartNoBusTest)

#include "tst_keptapart_nobus.moc"
