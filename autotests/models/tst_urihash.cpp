// The persons model's open-addressing URI table against QHash, over long runs
// of insertions, replacements and removals: a removal that moved the wrong
// entry back would leave a key unreachable or make a removed one reappear.
#include "codefilter_p.h"
#include "urihash_p.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using Amity::CodeFilter;
using Amity::UriHash;

class UriHashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matchesQHash_data();
    void matchesQHash();
    void valuesAndCodes();
    void codeFilter_data();
    void codeFilter();
};

void UriHashTest::matchesQHash_data()
{
    QTest::addColumn<int>("keyCount");
    QTest::addColumn<int>("reserved");
    QTest::addColumn<int>("steps");

    // Few keys: the table stays small and full, every removal shifts runs
    // that wrap around its end. Many keys: it grows through several sizes.
    QTest::newRow("few keys, grown from empty") << 40 << 0 << 20000;
    QTest::newRow("few keys, reserved") << 40 << 40 << 20000;
    QTest::newRow("many keys, grown from empty") << 5000 << 0 << 60000;
    QTest::newRow("many keys, reserved") << 5000 << 5000 << 60000;
}

void UriHashTest::matchesQHash()
{
    QFETCH(int, keyCount);
    QFETCH(int, reserved);
    QFETCH(int, steps);

    QStringList keys;
    for (int i = 0; i < keyCount; ++i) {
        keys.append(QStringLiteral("mem://contact/%1").arg(i));
    }
    UriHash<int> table;
    table.reserve(reserved);
    QHash<QString, int> reference;
    QRandomGenerator random(20261222);
    for (int step = 0; step < steps; ++step) {
        const QString &key = keys.at(int(random.bounded(keyCount)));
        // Removals a little rarer than insertions, so the table fills up.
        if (random.bounded(5) < 2) {
            QCOMPARE(table.remove(key), reference.remove(key) > 0);
        } else {
            table.insert(key, step);
            reference.insert(key, step);
        }
        QCOMPARE(table.size(), qsizetype(reference.size()));
        const int *found = table.find(key);
        QCOMPARE(found != nullptr, reference.contains(key));
        if (found) {
            QCOMPARE(*found, reference.value(key));
        }
    }
    for (const QString &key : qAsConst(keys)) {
        QCOMPARE(table.value(key, -1), reference.value(key, -1));
    }
    table.clear();
    QCOMPARE(table.size(), 0);
    QVERIFY(!table.find(keys.first()));
}

void UriHashTest::valuesAndCodes()
{
    UriHash<QString> table;
    const QString contact = QStringLiteral("vcard:/home/ann/contacts/ann.vcf");
    QVERIFY(!table.find(contact));
    QVERIFY(!table.remove(contact));
    QCOMPARE(table.value(contact, contact), contact);

    // An insertion with the code computed beforehand finds the same entry.
    const uint code = Amity::uriHashCode(contact);
    table.prefetch(code);
    table.insert(contact, code, QStringLiteral("amity://1"));
    QCOMPARE(*table.find(contact), QStringLiteral("amity://1"));
    QCOMPARE(*table.find(contact, code), QStringLiteral("amity://1"));
    table.insert(contact, QStringLiteral("amity://2"));
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.value(contact, QString()), QStringLiteral("amity://2"));

    // Case matters, and the empty URI is a key like any other.
    QVERIFY(!table.find(contact.toUpper()));
    table.insert(QString(), QStringLiteral("amity://3"));
    QCOMPARE(table.value(QStringLiteral(""), QString()), QStringLiteral("amity://3"));
    QVERIFY(table.remove(QString()));
    QCOMPARE(table.size(), 1);
}

void UriHashTest::codeFilter_data()
{
    QTest::addColumn<int>("reserved");
    QTest::addColumn<int>("inserted");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("as reserved") << 30000 << 30000;
    QTest::newRow("ten times more than reserved") << 100 << 1000;
}

// A filter never turns away a code it was given, however crowded; and while
// it is not crowded it lets few absent codes through, or it would save no
// look-up in the table behind it.
void UriHashTest::codeFilter()
{
    QFETCH(int, reserved);
    QFETCH(int, inserted);

    CodeFilter filter;
    filter.resetFor(reserved);
    QCOMPARE(filter.isCrowded(), false);
    QSet<uint> codes;
    for (int i = 0; i < inserted; ++i) {
        const uint code =
            Amity::uriHashCode(QStringLiteral("mem://c%1").arg(i, 7, 10, QLatin1Char('0')));
        filter.insert(code);
        codes.insert(code);
    }
    QCOMPARE(filter.isCrowded(), inserted > reserved);
    for (const uint code : qAsConst(codes)) {
        QVERIFY(filter.mayContain(code));
    }
    if (filter.isCrowded()) {
        return;
    }
    int passed = 0;
    const int absent = 10000;
    for (int i = 0; i < absent; ++i) {
        const uint code = Amity::uriHashCode(QStringLiteral("mem://fresh%1").arg(i));
        passed += codes.contains(code) ? 0 : int(filter.mayContain(code));
    }
    QVERIFY2(passed < absent / 5, qPrintable(QString::number(passed)));
}

QTEST_GUILESS_MAIN(UriHashTest)
#include "tst_urihash.moc"
