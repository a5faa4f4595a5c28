// One table of searches, run through every place where a person is searched:
// the library's search function, the persons proxy, the app's list, the
// Qt Quick filter and the amity command, over the same vCard book. They must
// all find the same persons.

#include <amity/matchrules.h>
#include <amity/personmanager.h>
#include <amity/personsearch.h>
#include <amity/personsmodel.h>
#include <amity/personssortfilterproxymodel.h>

#include <personlistproxymodel.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace
{

// Written into the vCard folder of the test's own data folder.
const QByteArray s_book = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna Bauer\r\n"
                          "N:Bauer;Anna;;;\r\nNICKNAME:Annie\r\n"
                          "EMAIL:anna.bauer@example.org\r\nTEL;TYPE=CELL:+49 30 5550111\r\n"
                          "END:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:joerg\r\nFN:Jörg Müller\r\n"
                          "ORG:Œuvre Verlag\r\nTEL:030 5550112\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:lukasz\r\nFN:Łukasz Øster\r\n"
                          "ORG:Großmann GmbH\r\nEMAIL:lo@example.net\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:aesa\r\nFN:Æsa Bauer\r\n"
                          "TEL:+1 (555) 011-1000\r\nEND:VCARD\r\n";

// The FN values of the cards in s_book. The order here is free, since comparisons sort both sides.
const QStringList s_everyone{QStringLiteral("Anna Bauer"), QStringLiteral("Jörg Müller"),
                             QStringLiteral("Æsa Bauer"), QStringLiteral("Łukasz Øster")};

// Takes a copy, so the caller's list keeps its order. QStringList::sort() compares code units
// rather than using the locale, which gives the same order on every system.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// The names of the person rows of @p model.
QStringList personNames(const QAbstractItemModel *model)
{
    QStringList names;
    // Visits top-level rows only. The contacts of a merged person are child rows and add no names
    // here.
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data(Qt::DisplayRole).toString());
    }
    return sorted(names);
}

} // namespace

// All searches share one model and its three filters, built once in initTestCase().
// mergedPersonIsFoundByEveryContact() changes the stored persons for good, leaving three instead
// of four, so it has to run after search(), whose rows expect all four names.
class PersonSearchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void search_data();
    void search();
    void mergedPersonIsFoundByEveryContact();
    void foldingIsTheDuplicateRulesFolding_data();
    void foldingIsTheDuplicateRulesFolding();

private:
    QStringList commandFinds(const QString &text) const;

    // Members are destroyed in reverse order, so the model outlives the proxies that read from it,
    // and the QML filter goes before the engine that created it.
    std::unique_ptr<Amity::PersonsModel> m_model;
    std::unique_ptr<Amity::PersonsSortFilterProxyModel> m_proxy;
    std::unique_ptr<AmityPeople::PersonListProxyModel> m_listProxy;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_quickFilter;
    // Owns nothing: each tester is a child of the model it watches and is deleted with it.
    QVector<QAbstractItemModelTester *> m_testers;
};

void PersonSearchTest::initTestCase()
{
    // Without this variable the generic data location is the user's own data folder, and the test
    // book would be written there.
    QVERIFY(qEnvironmentVariableIsSet("XDG_DATA_HOME"));
    // QSignalSpy can record the exit status argument of QProcess::finished only if its type is
    // registered.
    qRegisterMetaType<QProcess::ExitStatus>();
    // Set before the model is created, so that plug-ins of the build tree can be found when it
    // loads.
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    const QString book = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity/vcards/personal");
    QVERIFY(QDir().mkpath(book));
    QFile file(book + QStringLiteral("/search.vcf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(s_book), qint64(s_book.size()));
    // Closing flushes the buffered text, so the whole book is on disk before the model, and later
    // the command, reads it.
    file.close();

    m_model = std::make_unique<Amity::PersonsModel>();
    // Loading goes on in the event loop, which this macro keeps running until the model is ready
    // or the time is up.
    QTRY_VERIFY(m_model->isInitialized());
    QCOMPARE(personNames(m_model.get()), sorted(s_everyone));

    m_proxy = std::make_unique<Amity::PersonsSortFilterProxyModel>();
    m_proxy->setSourceModel(m_model.get());
    m_listProxy = std::make_unique<AmityPeople::PersonListProxyModel>();
    m_listProxy->setSourceModel(m_model.get());

    m_engine.addImportPath(QStringLiteral(AMITY_BUILD_QMLDIR));
    QQmlComponent component(&m_engine);
    // Inline QML with an empty URL is compiled at once, so create() can follow directly. The
    // import path has to be set by then.
    component.setData("import org.amity.people 1.0\nPersonsSortFilterProxyModel {}", QUrl());
    m_quickFilter.reset(component.create());
    // create() gives null on an error, such as a module that is not found; the message then shows
    // the reason.
    QVERIFY2(m_quickFilter, qPrintable(component.errorString()));
    QVERIFY(m_quickFilter->setProperty("sourceModel", QVariant::fromValue(m_model.get())));

    // The testers are attached before the first search, so the signals of every later filter
    // change and of the merge are checked too. The casts give the list one element type. The last
    // one yields null if the QML object is not an item model, which the check in the loop catches.
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(m_proxy.get()),
                                      static_cast<QAbstractItemModel *>(m_listProxy.get()),
                                      qobject_cast<QAbstractItemModel *>(m_quickFilter.get())}) {
        QVERIFY(model);
        m_testers.append(new QAbstractItemModelTester(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest, model));
    }
}

// Runs the built amity command as a separate process and reads the names from its JSON output. It
// inherits this test's environment, and with it the data folder holding the same book.
QStringList PersonSearchTest::commandFinds(const QString &text) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    // The command decodes its arguments by its locale, so searches such as "MÜLLER" need a UTF-8
    // one.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("list"), QStringLiteral("--json")};
    // An empty search becomes a plain listing without a search argument. Blanks are still passed
    // on as they are.
    if (!text.isEmpty()) {
        arguments.append(text);
    }
    process.start(QStringLiteral(AMITY_TEST_BINDIR "/amity"), arguments);
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    // A command that cannot be started does not emit finished() either, so it also ends here after
    // a minute. The text returned is no person's name, so that a timeout cannot pass for an empty
    // result.
    if (!finished.wait(60 * 1000)) {
        process.kill();
        process.waitForFinished();
        return {QStringLiteral("(the command did not finish)")};
    }
    // No match is an error of its own, with nothing on standard output.
    if (process.exitCode() != 0) {
        return {};
    }
    // Output that is not the expected JSON ends as an empty array here, without an error of its
    // own; rows that expect names then fail in the comparison.
    const QJsonArray persons = QJsonDocument::fromJson(process.readAllStandardOutput())
                                   .object()
                                   .value(QLatin1String("persons"))
                                   .toArray();
    QStringList names;
    for (const QJsonValue &person : persons) {
        names.append(person.toObject().value(QLatin1String("name")).toString());
    }
    return sorted(names);
}

void PersonSearchTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    const QString anna = QStringLiteral("Anna Bauer");
    const QString joerg = QStringLiteral("Jörg Müller");
    const QString lukasz = QStringLiteral("Łukasz Øster");
    const QString aesa = QStringLiteral("Æsa Bauer");

    // A text without any letter or digit sets no condition, so nobody is filtered out.
    QTest::newRow("empty") << QString() << s_everyone;
    QTest::newRow("blanks") << QStringLiteral("   ") << s_everyone;
    QTest::newRow("punctuation alone") << QStringLiteral("-") << s_everyone;
    QTest::newRow("without accent") << QStringLiteral("muller") << QStringList{joerg};
    QTest::newRow("upper case with accent") << QStringLiteral("MÜLLER") << QStringList{joerg};
    QTest::newRow("part of a word") << QStringLiteral("ülle") << QStringList{joerg};
    QTest::newRow("oe for Œ") << QStringLiteral("oeuvre") << QStringList{joerg};
    QTest::newRow("œ for Œ") << QStringLiteral("œuvre") << QStringList{joerg};
    QTest::newRow("ss for ß") << QStringLiteral("grossmann") << QStringList{lukasz};
    QTest::newRow("ß for ß") << QStringLiteral("Großmann") << QStringList{lukasz};
    QTest::newRow("l for Ł, o for Ø") << QStringLiteral("lukasz oster") << QStringList{lukasz};
    QTest::newRow("ae for Æ") << QStringLiteral("aesa") << QStringList{aesa};
    QTest::newRow("two persons") << QStringLiteral("bauer") << QStringList{anna, aesa};
    QTest::newRow("words in any order") << QStringLiteral("bauer anna") << QStringList{anna};
    // "anna" alone would find Anna Bauer, but no person has "zz".
    QTest::newRow("every word must be found") << QStringLiteral("anna zz") << QStringList{};
    QTest::newRow("nickname") << QStringLiteral("annie") << QStringList{anna};
    // The words may come from different fields: "verlag" from the organisation, "jorg" from the
    // name.
    QTest::newRow("organisation and name") << QStringLiteral("verlag jorg") << QStringList{joerg};
    QTest::newRow("e-mail address")
        << QStringLiteral("anna.bauer@example.org") << QStringList{anna};
    QTest::newRow("e-mail domain") << QStringLiteral("example.net") << QStringList{lukasz};
    // Written without separators, Anna's number is 49305550111 and Æsa's is 15550111000. Both
    // contain 5550111, one at its end and one in the middle.
    QTest::newRow("digits in two numbers") << QStringLiteral("5550111") << QStringList{anna, aesa};
    // 0305550111 is not part of 49305550111. Only without the leading 0 does the rest, 305550111,
    // match.
    QTest::newRow("national form of an international number")
        << QStringLiteral("030 5550111") << QStringList{anna};
    // The reverse case: the book has 0305550112, and the search shares only 305550112 with it,
    // after the country code.
    QTest::newRow("international form of a national number")
        << QStringLiteral("+49 30 5550112") << QStringList{joerg};
    QTest::newRow("00 for +") << QStringLiteral("0049 30 5550111") << QStringList{anna};
    // The digits 55501110 occur in Æsa's 15550111000 but not in Anna's number, which ends after
    // 5550111.
    QTest::newRow("number as written") << QStringLiteral("(555) 011-10") << QStringList{aesa};
    // "bauer" fits Anna and Æsa; the two digit groups, read together as one number, leave only
    // Anna.
    QTest::newRow("name and number in groups")
        << QStringLiteral("bauer 030 5550111") << QStringList{anna};
    // Joined to 30, the groups would be found in Anna's +49 30 number. As text, "3" and "0" are in
    // none of her other fields.
    QTest::newRow("number groups without enough digits are text")
        << QStringLiteral("bauer 3 0") << QStringList{};
    // Were the 5 taken out and looked up as a digit, it would match every person with a phone
    // number.
    QTest::newRow("digits inside a word are text") << QStringLiteral("5a") << QStringList{};
    QTest::newRow("nobody") << QStringLiteral("nobody") << QStringList{};
}

// Puts one text through all five searches in turn and expects the same names from each. The
// function is applied to the rows of the unfiltered model; the three filters are read straight
// after the text is set, so they have to update without waiting for the event loop.
void PersonSearchTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    found = sorted(found);

    QStringList byFunction;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex person = m_model->index(row, 0);
        if (Amity::personMatchesSearch(text, Amity::PersonSearch::fields(person))) {
            byFunction.append(person.data(Qt::DisplayRole).toString());
        }
    }
    QCOMPARE(sorted(byFunction), found);

    m_proxy->setFilterText(text);
    QCOMPARE(personNames(m_proxy.get()), found);
    m_listProxy->setFilterText(text);
    QCOMPARE(personNames(m_listProxy.get()), found);
    QVERIFY(m_quickFilter->setProperty("filterText", text));
    QCOMPARE(personNames(qobject_cast<QAbstractItemModel *>(m_quickFilter.get())), found);
    // QML code reads this property instead of counting rows, so it has to follow the filter as
    // well.
    QCOMPARE(m_quickFilter->property("count").toInt(), found.size());
    QCOMPARE(commandFinds(text), found);
}

void PersonSearchTest::mergedPersonIsFoundByEveryContact()
{
    // A merged person's view answers with one name; the person is found by
    // the names and numbers of each of its contacts, and by words of both.
    QStringList uris;
    // The URIs are looked up by name, as the row order of the model is not fixed by the test.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString name = m_model->index(row, 0).data(Qt::DisplayRole).toString();
        if (name == QStringLiteral("Jörg Müller") || name == QStringLiteral("Łukasz Øster")) {
            uris.append(m_model->index(row, 0).data(Amity::PersonsModel::PersonUriRole).toString());
        }
    }
    QCOMPARE(uris.size(), 2);
    QVERIFY(!Amity::mergeContacts(uris).isEmpty());
    // The model learns of the merge later, through the event loop: two of the four persons become
    // one, which leaves three.
    QTRY_COMPARE(m_model->rowCount(), 3);

    // The last two texts need both contacts: "jorg" and "lukasz" come from one name each, and
    // "lo@example" is Łukasz's address while "030" begins Jörg's number.
    for (const QString &text : {QStringLiteral("muller"), QStringLiteral("oster"),
                                QStringLiteral("jorg lukasz"), QStringLiteral("lo@example 030")}) {
        m_proxy->setFilterText(text);
        QCOMPARE(m_proxy->rowCount(), 1);
        // A person that matches keeps both contacts as children, including one that would not
        // match by itself.
        QCOMPARE(m_proxy->rowCount(m_proxy->index(0, 0)), 2);
        m_listProxy->setFilterText(text);
        QCOMPARE(m_listProxy->rowCount(), 1);
        QVERIFY(m_quickFilter->setProperty("filterText", text));
        QCOMPARE(m_quickFilter->property("count").toInt(), 1);
        // The command is a new process and shares no memory with this one, so it can know of the
        // merge only from what was stored.
        QCOMPARE(commandFinds(text).size(), 1);
    }
}

void PersonSearchTest::foldingIsTheDuplicateRulesFolding_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("accents") << QStringLiteral("Thảo Nguyễn");
    QTest::newRow("spelt-out letters") << QStringLiteral("Œuvre Straße Øster Łukasz Æsa");
    QTest::newRow("punctuation") << QStringLiteral("O'Brien-Smith");
}

// Needs neither the model nor the book. No folded form is written down here: a row passes when
// both functions agree, so a change to the folding has to reach both.
void PersonSearchTest::foldingIsTheDuplicateRulesFolding()
{
    // One folding for both: what the rules take for one name, the search finds.
    QFETCH(QString, text);
    QCOMPARE(Amity::PersonSearch::foldedText(text), Amity::MatchRules::normalizedName(text));
}

QTEST_MAIN(PersonSearchTest)

#include "tst_personsearch.moc"
