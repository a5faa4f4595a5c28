// The amity command and the person store: deleted contacts leave their
// persons, a damaged database is reported and never written, keep-apart of
// contacts that are merged, and what check --repair keeps. End to end through
// the real binary over the sample address books.

#include "tooltest.h"

#include <QDir>

namespace
{
const QByteArray s_annaUid("a9ad3904-f632-4735-aa15-38ca89cc5377");
const QString s_anna =
    QStringLiteral("vcard:/personal/contacts.vcf#a9ad3904-f632-4735-aa15-38ca89cc5377");

QString databasePath()
{
    return SampleBooks::dataFolder() + QStringLiteral("/persondb");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class AmityStoreTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void deletedContactLeavesItsPerson();
    void damagedDatabase_data();
    void damagedDatabase();
    void keepApartOfOnePersonRefused();

private:
    // Merges Anna with the first listed person; returns the person's URI.
    QString mergeAnna(QString *other);
    QStringList contactsOf(const QString &person) const;
};

void AmityStoreTest::initTestCase()
{
    setUpProgram();
}

void AmityStoreTest::init()
{
    installSamples();
}

QString AmityStoreTest::mergeAnna(QString *other)
{
    *other = persons().at(0).toObject().value(QLatin1String("uri")).toString();
    const Run merged = amity({QStringLiteral("merge"), s_anna, *other});
    if (merged.exitCode != 0) {
        qWarning() << merged.errorLines;
        return QString();
    }
    return merged.out.section(QLatin1Char(' '), 0, 0);
}

QStringList AmityStoreTest::contactsOf(const QString &person) const
{
    QStringList contacts;
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), person});
    for (const QJsonValue &contact : shown.value(QLatin1String("contacts")).toArray()) {
        contacts.append(contact.toObject().value(QLatin1String("uri")).toString());
    }
    contacts.sort();
    return contacts;
}

void AmityStoreTest::deletedContactLeavesItsPerson()
{
    QString other;
    const QString person = mergeAnna(&other);
    QVERIFY(person.startsWith(QLatin1String("amity://")));
    const QByteArray card = cardBytes(readFile(QStringLiteral("personal/contacts.vcf")), s_annaUid);
    QVERIFY(!card.isEmpty());

    const Run deleted = amity({QStringLiteral("delete"), s_anna});
    QCOMPARE(deleted.exitCode, 0);
    QVERIFY(toolErrors(deleted.errorLines).isEmpty());
    QCOMPARE(contactsOf(person), QStringList{other});
    // Nothing stored names the deleted card.
    const Run check = amity({QStringLiteral("check")});
    QVERIFY2(!check.out.contains(s_anna), qPrintable(check.out));

    // A card that comes back with the same UID is a contact of its own.
    QVERIFY(writeCard(QStringLiteral("personal/contacts.vcf"),
                      readFile(QStringLiteral("personal/contacts.vcf")) + card));
    const QJsonObject shown = json({QStringLiteral("show"), QStringLiteral("--json"), s_anna});
    QCOMPARE(shown.value(QLatin1String("uri")).toString(), s_anna);
    QCOMPARE(contactsOf(person), QStringList{other});
}

void AmityStoreTest::damagedDatabase_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<QString>("command");
    for (const char *command : {"list", "check", "merge"}) {
        QTest::addRow("not a database, %s", command) << QByteArray("garbage") << command;
        QTest::addRow("cut short, %s", command) << QByteArray("truncated") << command;
    }
}

void AmityStoreTest::damagedDatabase()
{
    QFETCH(QByteArray, damage);
    QFETCH(QString, command);
    if (damage == "garbage") {
        QVERIFY(QDir().mkpath(SampleBooks::dataFolder()));
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(6000, '\x5a'));
    } else {
        // A real database with merges, then cut to half its size.
        const QJsonArray listed = persons();
        for (int i = 0; i + 1 < listed.size() && i < 40; i += 2) {
            QCOMPARE(amity({QStringLiteral("merge"),
                            listed.at(i).toObject().value(QLatin1String("uri")).toString(),
                            listed.at(i + 1).toObject().value(QLatin1String("uri")).toString()})
                         .exitCode,
                     0);
        }
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() >= 2 * 4096);
        QVERIFY(file.resize(file.size() / 2));
    }
    const QByteArray before = fileBytes(databasePath());

    QStringList arguments{command};
    if (command == QLatin1String("merge")) {
        arguments << s_anna << persons().at(0).toObject().value(QLatin1String("uri")).toString();
    }
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.errorLines.size(), 1);
    QVERIFY2(run.errorLines.constFirst().contains(QLatin1String("database cannot be read")),
             qPrintable(run.errorLines.constFirst()));
    QCOMPARE(fileBytes(databasePath()), before);
}

void AmityStoreTest::keepApartOfOnePersonRefused()
{
    QString other;
    const QString person = mergeAnna(&other);
    QVERIFY(!person.isEmpty());
    QStringList both{s_anna, other};
    both.sort();
    for (const QStringList &uris :
         {QStringList{s_anna, other}, QStringList{person, s_anna}, QStringList{other, person}}) {
        const Run run = amity(QStringList{QStringLiteral("keep-apart")} + uris);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(toolErrors(run.errorLines).size(), 1);
        QVERIFY2(toolErrors(run.errorLines).constFirst().contains(person),
                 qPrintable(run.errorLines.join(QLatin1Char('\n'))));
        QCOMPARE(contactsOf(person), both);
    }
}

QTEST_GUILESS_MAIN(AmityStoreTest)
#include "tst_amitystore.moc"
