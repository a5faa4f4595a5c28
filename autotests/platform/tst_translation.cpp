/*
 * Checks text look-up, plural choice and placeholder filling, first with no catalogue and then
 * with the test's own. The translation calls run while the _data functions build their rows, so
 * the test functions only compare finished strings. The translation directory is shared by the
 * whole process: withCatalogue_data() switches it and nothing switches it back. Qt Test runs the
 * slots in the order they are declared, so those that expect the source text must stay before
 * withCatalogue().
 */
#include <amity/translation.h>

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace Amity;

// Runs with LANGUAGE=xx under a UTF-8 locale (see CMakeLists.txt). Until the
// test's catalogue directory is set, no catalogue of the domain is installed.
class TranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutCatalogue_data();
    void withoutCatalogue();
    void argumentsAreFilledInOnce();
    void rejectsMissingDirectory();
    void withCatalogue_data();
    void withCatalogue();
};

void TranslationTest::withoutCatalogue_data()
{
    QTest::addColumn<QString>("translated");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << translate("Hello") << QStringLiteral("Hello");
    QTest::newRow("context") << translateWithContext("@title:column", "Name")
                             << QStringLiteral("Name");
    QTest::newRow("one argument") << translate("Could not load %1", QStringLiteral("x.so"))
                                  << QStringLiteral("Could not load x.so");
    QTest::newRow("context, arguments")
        << translateWithContext("@info", "%1 of %2", 3, QStringLiteral("four"))
        << QStringLiteral("3 of four");
    // A double, a QVariant, a Latin-1 string and a char: 'c' has to appear as the letter, not as
    // its character code.
    QTest::newRow("argument types")
        << translate("%1 %2 %3 %4", 1.5, QVariant(7), QLatin1String("l1"), 'c')
        << QStringLiteral("1.5 7 l1 c");
    QTest::newRow("utf-8 text") << translate("Zusammenführen") << QStringLiteral("Zusammenführen");
    // QString() compares equal to an empty string that is not null, so this row accepts either.
    QTest::newRow("empty text") << translate("") << QString();
    QTest::newRow("empty context") << translateWithContext("", "Hello") << QStringLiteral("Hello");
    QTest::newRow("plural, one") << translatePlural(nullptr, "card", "cards", 1)
                                 << QStringLiteral("card");
    // Without a catalogue 0 takes the plural form, as in English.
    QTest::newRow("plural, none") << translatePlural(nullptr, "card", "cards", 0)
                                  << QStringLiteral("cards");
    // The first 2 picks the form, the second fills %1.
    QTest::newRow("plural, context, argument")
        << translatePlural("@info", "%1 person", "%1 persons", 2, 2) << QStringLiteral("2 persons");
}

void TranslationTest::withoutCatalogue()
{
    QFETCH(QString, translated);
    QFETCH(QString, expected);
    QCOMPARE(translated, expected);
}

// Replacing one placeholder after the other would turn "%1 and %2" into "%2 and %2" and then into
// "b and b".
void TranslationTest::argumentsAreFilledInOnce()
{
    // A placeholder inside an argument is text, not a further placeholder.
    QCOMPARE(translate("%1 and %2", QStringLiteral("%2"), QStringLiteral("b")),
             QStringLiteral("%2 and b"));
    QCOMPARE(translate("%2 before %1", QStringLiteral("a"), QStringLiteral("b")),
             QStringLiteral("b before a"));
    QCOMPARE(translate("%1", "bytes"), QStringLiteral("bytes"));
}

void TranslationTest::rejectsMissingDirectory()
{
    const QString before = translationDirectory();
    // Must precede the call that warns. The test also fails if the announced warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not exist")));
    QVERIFY(!setTranslationDirectory(QStringLiteral("/nonexistent/amity/locale")));
    QCOMPARE(translationDirectory(), before);
}

void TranslationTest::withCatalogue_data()
{
    // Has to come before the rows, because each translate() below is evaluated as its row is
    // added.
    QVERIFY(setTranslationDirectory(QStringLiteral(AMITY_TEST_LOCALEDIR)));
    QCOMPARE(translationDirectory(), QDir(QStringLiteral(AMITY_TEST_LOCALEDIR)).absolutePath());

    QTest::addColumn<QString>("translated");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << translate("Hello") << QStringLiteral("Grüezi");
    QTest::newRow("context") << translateWithContext("@title:column", "Name")
                             << QStringLiteral("Näme");
    // The context is part of the key: "Name" has one translation under "@title:column" and another
    // without context. An unknown context gives the source text and does not fall back to the
    // entry without context.
    QTest::newRow("same text without context")
        << translate("Name") << QStringLiteral("Name without context");
    QTest::newRow("unknown context")
        << translateWithContext("@label", "Name") << QStringLiteral("Name");
    QTest::newRow("untranslated text") << translate("Goodbye") << QStringLiteral("Goodbye");
    // The translation puts %2 first, so the arguments 1 and 2 come out as "2 hat 1".
    QTest::newRow("reordered arguments")
        << translate("%1 of %2", 1, 2) << QStringLiteral("2 hat 1");
    QTest::newRow("context, argument") << translateWithContext("@info", "Merged %1 contacts", 5)
                                       << QStringLiteral("5 Kontakte zusammengeführt");
    QTest::newRow("plural, one") << translatePlural(nullptr, "card", "cards", 1)
                                 << QStringLiteral("Kärtli");
    // An empty context finds the same entry as a null one.
    QTest::newRow("plural, many") << translatePlural("", "card", "cards", 3)
                                  << QStringLiteral("Kärtlis");
    // -1 must choose the form for 1; converted straight to an unsigned type it would be a huge
    // count.
    QTest::newRow("plural, negative count")
        << translatePlural(nullptr, "card", "cards", -1) << QStringLiteral("Kärtli");
    QTest::newRow("plural, context, argument")
        << translatePlural("@info", "%1 person", "%1 persons", 1, 1)
        << QStringLiteral("ein Mensch (1)");
    QTest::newRow("plural, context, many")
        << translatePlural("@info", "%1 person", "%1 persons", 4, 4)
        << QStringLiteral("4 Menschen");
    // The fallback still picks the form by the count and fills in the argument.
    QTest::newRow("plural, unknown context")
        << translatePlural("@label", "%1 person", "%1 persons", 1, 1) << QStringLiteral("1 person");
    QTest::newRow("plural, untranslated")
        << translatePlural(nullptr, "file", "files", 2) << QStringLiteral("files");
}

void TranslationTest::withCatalogue()
{
    QFETCH(QString, translated);
    QFETCH(QString, expected);
    QCOMPARE(translated, expected);
}

QTEST_GUILESS_MAIN(TranslationTest)

#include "tst_translation.moc"
