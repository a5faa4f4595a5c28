// The amity command in German: its help, summaries and errors come from the
// tree's German catalogue (compiled beside bin/, where the command looks first)
// and Qt's own translations for the command-line parser's words.

#include "tooltest.h"

class AmityTranslationTest : public ToolTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void speaksGerman_data();
    void speaksGerman();
    void englishWithoutLanguage();
};

void AmityTranslationTest::initTestCase()
{
    setUpProgram();
}

void AmityTranslationTest::init()
{
    installSamples();
}

void AmityTranslationTest::speaksGerman_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Text of standard output, or with "amity: " the one line of standard error.
    QTest::addColumn<QString>("line");

    QTest::newRow("overview") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("Aufruf: amity BEFEHL [Optionen] [Argumente]");
    QTest::newRow("help of a command")
        << QStringList{QStringLiteral("list"), QStringLiteral("--help")} << 0
        << QStringLiteral("Jede Warnung und Debug-Meldung der Bibliotheken ausgeben.");
    QTest::newRow("Qt's words in the help")
        << QStringList{QStringLiteral("list"), QStringLiteral("--help")} << 0
        << QStringLiteral("Optionen:");
    QTest::newRow("unknown command")
        << QStringList{QStringLiteral("frobnicate")} << 2
        << QStringLiteral("amity: unbekannter Befehl „frobnicate“ (siehe „amity --help“)");
    QTest::newRow("parser error")
        << QStringList{QStringLiteral("list"), QStringLiteral("--frobnicate")} << 2
        << QStringLiteral(
               "amity: list: Unbekannte Option 'frobnicate'. (siehe „amity list --help“)");
}

void AmityTranslationTest::speaksGerman()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    QProcessEnvironment german = m_environment;
    // gettext reads LANGUAGE under any locale but "C"; Qt's translator reads it too.
    german.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    const Run run = amity(arguments, german);
    QCOMPARE(run.exitCode, exitCode);
    if (line.startsWith(QLatin1String("amity: "))) {
        QCOMPARE(toolErrors(run.errorLines), QStringList{line});
    } else {
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
    }
}

void AmityTranslationTest::englishWithoutLanguage()
{
    // The tests of the other commands compare English: the catalogue beside
    // the program is not read unless a language asks for it.
    const Run run = amity({QStringLiteral("frobnicate")});
    QCOMPARE(toolErrors(run.errorLines),
             QStringList{
                 QStringLiteral("amity: unknown command \"frobnicate\" (see \"amity --help\")")});
}

QTEST_GUILESS_MAIN(AmityTranslationTest)

#include "tst_amitytranslation.moc"
