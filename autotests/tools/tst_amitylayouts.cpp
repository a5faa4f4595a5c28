// Every command of the amity command on the sample address books as they are
// (several cards in some files) and laid out as sync tools write them (one
// card per file, named after its UID), through the real binary.

#include "tooltest.h"

#include <QCollator>

class AmityLayoutsTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void everyCommandOnBothLayouts_data();
    void everyCommandOnBothLayouts();
    void manyPersonsListedInOrder();
};

void AmityLayoutsTest::initTestCase()
{
    setUpProgram();
}

void AmityLayoutsTest::init()
{
    installSamples();
}

void AmityLayoutsTest::everyCommandOnBothLayouts_data()
{
    QTest::addColumn<bool>("oneCardPerFile");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    const QList<QPair<QStringList, QString>> commands = {
        {{QStringLiteral("list"), QStringLiteral("--table"), QStringLiteral("bauer")},
         QStringLiteral("Anna Bauer")},
        {{QStringLiteral("show"), QStringLiteral("anna bauer")},
         QStringLiteral("anna.bauer@example.com")},
        {{QStringLiteral("email"), QStringLiteral("--parsable"), QStringLiteral("anna bauer")},
         QStringLiteral("anna.bauer@example.com\tAnna Bauer\tpersonal")},
        {{QStringLiteral("phone"), QStringLiteral("anna bauer")},
         QStringLiteral("+1-967-555-0111")},
        {{QStringLiteral("birthdays")}, QStringLiteral("Anna Bauer")},
        {{QStringLiteral("export"), QStringLiteral("anna bauer")}, QStringLiteral("FN:Anna Bauer")},
        {{QStringLiteral("books")}, QStringLiteral("personal")},
        {{QStringLiteral("check")}, QStringLiteral("no problems")},
        {{QStringLiteral("edit"), QStringLiteral("anna bauer"), QStringLiteral("--set"),
          QStringLiteral("title=Chair")},
         QString()},
        {{QStringLiteral("copy"), QStringLiteral("anna bauer"), QStringLiteral("--book"),
          QStringLiteral("work")},
         QStringLiteral("vcard:/work/")},
        {{QStringLiteral("move"), QStringLiteral("anna bauer"), QStringLiteral("--book"),
          QStringLiteral("work")},
         QStringLiteral("vcard:/work/")},
        {{QStringLiteral("duplicates")}, QStringLiteral("Felix Romero")},
    };
    for (const bool split : {false, true}) {
        for (const auto &command : commands) {
            QTest::addRow("%s, %s", split ? "one card per file" : "sample files",
                          qPrintable(command.first.join(QLatin1Char(' '))))
                << split << command.first << command.second;
        }
    }
}

void AmityLayoutsTest::everyCommandOnBothLayouts()
{
    QFETCH(bool, oneCardPerFile);
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    if (oneCardPerFile) {
        QVERIFY(SampleBooks::installOneCardPerFile(m_samples));
        QVERIFY(QFileInfo::exists(
            SampleBooks::vcardFolder()
            + QStringLiteral("/personal/a9ad3904-f632-4735-aa15-38ca89cc5377.vcf")));
    }
    const Run run = amity(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(output), qPrintable(run.out.left(400)));
    // Nothing but the notes of what was done: no warnings.
    QVERIFY2(run.errorLines.size() <= 1, qPrintable(run.errorLines.join(QLatin1Char('\n'))));
    QCOMPARE(persons().size(),
             SampleBooks::cardCount(m_samples)
                 + (arguments.constFirst() == QLatin1String("copy") ? 1 : 0));
}

namespace
{

// Names that differ in case only, and every name on four cards, so that
// the URI decides between them.
QString manyName(int i)
{
    static const char *const first[] = {"Anna ", "anna ", "Bo ", "BO ", "carl "};
    return QLatin1String(first[i % 5]) + QString::number((i * 7919) % 1500);
}

QString manyUri(int i)
{
    return QStringLiteral("vcard:/many/cards-%1.vcf#many-%2")
        .arg(i / 100, 2, 10, QLatin1Char('0'))
        .arg(i);
}

} // namespace

// Enough persons that the listing reads them and writes their JSON on several
// threads, in many parts: every person once, in order, with its own values,
// in the JSON and in the lines alike.
void AmityLayoutsTest::manyPersonsListedInOrder()
{
    const int count = 6000;
    for (int file = 0; file < count / 100; ++file) {
        QByteArray text;
        for (int i = file * 100; i < (file + 1) * 100; ++i) {
            text += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:many-" + QByteArray::number(i)
                + "\r\nFN:" + manyName(i).toUtf8() + "\r\nEMAIL:user" + QByteArray::number(i)
                + "@example.org\r\nTEL:+46 8 " + QByteArray::number(1000000 + i)
                + "\r\nEND:VCARD\r\n";
        }
        QVERIFY(writeCard(QStringLiteral("many/cards-%1.vcf").arg(file, 2, 10, QLatin1Char('0')),
                          text));
    }
    // One person of two contacts among them.
    const Run merge = amity({QStringLiteral("merge"), manyUri(1), manyUri(2)});
    QCOMPARE(merge.exitCode, 0);

    const QJsonObject list = json({QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray persons = list.value(QLatin1String("persons")).toArray();
    QCOMPARE(list.value(QLatin1String("personCount")).toInt(), persons.size());
    QCOMPARE(persons.size(), SampleBooks::cardCount(m_samples) + count - 1);
    // The order of the command's locale (LC_ALL=C.UTF-8), as its collator gives it.
    QCollator collator{QLocale::c()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList listed;
    // Each person's first e-mail address, for the table.
    QStringList emails;
    QString previousName;
    QString previousUri;
    int many = 0;
    for (const QJsonValue &value : persons) {
        const QJsonObject person = value.toObject();
        const QString uri = person.value(QLatin1String("uri")).toString();
        listed.append(uri);
        emails.append(person.value(QLatin1String("emails")).toArray().at(0).toString());
        const QJsonArray contacts = person.value(QLatin1String("contacts")).toArray();
        const QString contactUri = contacts.at(0).toObject().value(QLatin1String("uri")).toString();
        if (!contactUri.startsWith(QLatin1String("vcard:/many/"))) {
            continue;
        }
        ++many;
        const int i = contactUri.section(QLatin1Char('-'), -1).toInt();
        const QString name = person.value(QLatin1String("name")).toString();
        const int byName = previousUri.isEmpty()
            ? 1
            : collator.sortKey(name).compare(collator.sortKey(previousName));
        QVERIFY2(byName > 0 || (byName == 0 && uri > previousUri), qPrintable(uri));
        previousName = name;
        previousUri = uri;
        const QString email = QStringLiteral("user%1@example.org").arg(i);
        QCOMPARE(person.value(QLatin1String("email")).toString(), email);
        if (contacts.size() == 2) {
            // The merged person: named after one of its contacts.
            QCOMPARE(i, 1);
            QVERIFY(name == manyName(1) || name == manyName(2));
            QVERIFY(uri.startsWith(QLatin1String("amity://")));
            QCOMPARE(contacts.at(1).toObject().value(QLatin1String("name")).toString(),
                     manyName(2));
            QCOMPARE(person.value(QLatin1String("emails")).toArray().size(), 2);
            continue;
        }
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(name, manyName(i));
        QCOMPARE(uri, manyUri(i));
        QCOMPARE(contactUri, uri);
        QCOMPARE(contacts.at(0).toObject().value(QLatin1String("name")).toString(), name);
        QCOMPARE(person.value(QLatin1String("emails")).toArray(), QJsonArray{email});
        QCOMPARE(person.value(QLatin1String("phoneNumbers")).toArray(),
                 QJsonArray{QStringLiteral("+46 8 %1").arg(1000000 + i)});
    }
    QCOMPARE(many, count - 1);

    // The lines list the same persons in the same order.
    const Run text = amity({QStringLiteral("list")});
    QCOMPARE(text.exitCode, 0);
    QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeFirst();
    QCOMPARE(lines.size(), listed.size());
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines.at(i).contains(QLatin1String("  ") + listed.at(i)), qPrintable(lines.at(i)));
    }

    // And so does the table, with each one's first address, under its header.
    const Run table = amity({QStringLiteral("list"), QStringLiteral("--table")});
    QCOMPARE(table.exitCode, 0);
    QStringList rows = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), listed.size() + 2);
    QVERIFY(rows.at(1).contains(QLatin1String("E-mail")));
    for (int i = 0; i < listed.size(); ++i) {
        // The generated ones, which are short enough never to be cut.
        const bool generated = emails.at(i).startsWith(QLatin1String("user"))
            && emails.at(i).endsWith(QLatin1String("@example.org"));
        QVERIFY2(!generated || rows.at(i + 2).contains(emails.at(i) + QLatin1String("  ")),
                 qPrintable(rows.at(i + 2)));
    }
}

QTEST_GUILESS_MAIN(AmityLayoutsTest)
#include "tst_amitylayouts.moc"
