// Every command of the amity command on the sample address books as they are
// (several cards in some files) and laid out as sync tools write them (one
// card per file, named after its UID), through the real binary.

#include "tooltest.h"

class AmityLayoutsTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void everyCommandOnBothLayouts_data();
    void everyCommandOnBothLayouts();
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
        {{QStringLiteral("duplicates")}, QStringLiteral("Amélie Horváth")},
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

QTEST_GUILESS_MAIN(AmityLayoutsTest)
#include "tst_amitylayouts.moc"
