/*
 * Feeds each presence name in one table to two functions, one giving an icon name and one giving a
 * number to sort by. Every row of presence_data() leads to one call of presence(), so the icon and
 * rank of a name are checked together.
 */
#include <amity/presence.h>

#include <QTest>

class PresenceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void presence_data();
    void presence();
};

void PresenceTest::presence_data()
{
    QTest::addColumn<QString>("presenceName");
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<int>("priority");

    QTest::newRow("available") << QStringLiteral("available") << QStringLiteral("user-online") << 0;
    QTest::newRow("busy") << QStringLiteral("busy") << QStringLiteral("user-busy") << 1;
    // Two names may share both icon and rank: "dnd" gets the same pair as "busy".
    QTest::newRow("dnd") << QStringLiteral("dnd") << QStringLiteral("user-busy") << 1;
    QTest::newRow("hidden") << QStringLiteral("hidden") << QStringLiteral("user-invisible") << 2;
    QTest::newRow("away") << QStringLiteral("away") << QStringLiteral("user-away") << 3;
    QTest::newRow("xa") << QStringLiteral("xa") << QStringLiteral("user-away-extended") << 4;
    // "unknown" is a listed name with its own rank 5, not the fallback for unlisted strings.
    QTest::newRow("unknown") << QStringLiteral("unknown") << QStringLiteral("user-offline") << 5;
    QTest::newRow("offline") << QStringLiteral("offline") << QStringLiteral("user-offline") << 6;
    // A string that matches no listed name ranks 7, behind "offline" at 6, though both show the
    // same icon. The match is exact, as the next rows show.
    QTest::newRow("empty") << QString() << QStringLiteral("user-offline") << 7;
    QTest::newRow("other case") << QStringLiteral("Available") << QStringLiteral("user-offline")
                                << 7;
    QTest::newRow("surrounding blanks")
        << QStringLiteral(" away ") << QStringLiteral("user-offline") << 7;
    QTest::newRow("prefix only") << QStringLiteral("avail") << QStringLiteral("user-offline") << 7;
    QTest::newRow("unlisted") << QStringLiteral("lunch") << QStringLiteral("user-offline") << 7;
}

void PresenceTest::presence()
{
    QFETCH(QString, presenceName);
    QFETCH(QString, iconName);
    QFETCH(int, priority);

    QCOMPARE(Amity::iconNameForPresenceString(presenceName), iconName);
    QCOMPARE(Amity::presenceSortPriority(presenceName), priority);
}

QTEST_GUILESS_MAIN(PresenceTest)
#include "tst_presence.moc"
