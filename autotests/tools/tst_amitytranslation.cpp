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
    void answersInTheLanguage_data();
    void answersInTheLanguage();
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
    QTest::newRow("details and labels")
        << QStringList{QStringLiteral("show"), QStringLiteral("Anna Bauer")} << 0
        << QStringLiteral("  Telefon:      +1-967-555-0111 (mobil), +49 30 6767056 (privat)\n");
    QTest::newRow("summary") << QStringList{QStringLiteral("check")} << 0
                             << QStringLiteral(" Dateien geprüft: keine Probleme\n");
    QTest::newRow("no match") << QStringList{QStringLiteral("list"), QStringLiteral("zzzz")} << 1
                              << QStringLiteral("amity: keine Person passt zu „zzzz“");
    // Output for programs stays as it is.
    QTest::newRow("parsable fields")
        << QStringList{QStringLiteral("phone"), QStringLiteral("--parsable"),
                       QStringLiteral("Anna Bauer")}
        << 0 << QStringLiteral("\n+1-967-555-0111\tAnna Bauer\tpersonal\tcell\n");
    QTest::newRow("JSON keys") << QStringList{QStringLiteral("birthdays"), QStringLiteral("--json")}
                               << 0 << QStringLiteral("\"daysUntil\": ");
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

void AmityTranslationTest::answersInTheLanguage_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("merged");
    QTest::newRow("ja") << QByteArray("j\n") << true;
    QTest::newRow("yes, as everywhere") << QByteArray("y\n") << true;
    QTest::newRow("nein") << QByteArray("n\n") << false;
    QTest::newRow("nothing: no by default") << QByteArray("\n") << false;
}

// A question asked in German takes the German yes; "y" stays understood.
void AmityTranslationTest::answersInTheLanguage()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, merged);
    const int before = persons().size();
    QProcessEnvironment german = m_environment;
    german.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    // Merging every suggestion changes more than a tenth of the sample persons: it asks.
    const Run run = amityAtTerminal(
        {QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}, answer,
        german);
    if (run.exitCode == -1) {
        QSKIP("script(1) is needed for a pseudo terminal");
    }
    QVERIFY2(run.out.contains(QStringLiteral("Ausführen? [j/N]")), qPrintable(run.out));
    QCOMPARE(run.exitCode, merged ? 0 : 1);
    QCOMPARE(persons().size() < before, merged);
}

QTEST_GUILESS_MAIN(AmityTranslationTest)

#include "tst_amitytranslation.moc"
