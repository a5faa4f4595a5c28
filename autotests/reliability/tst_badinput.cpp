// Bad input through the public interface: empty, very long, control-character,
// non-UTF-8-looking and SQL-looking URIs and property values, malformed person
// URIs and very large merges. Each gets a clear result, and the table keeps
// exactly what it held.

#include "fakecontactsource.h"
#include "reliabilitytestutils.h"
#include "warningrecorder.h"

#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace AmityTest;

namespace
{
QString controlCharacters()
{
    QString text = QStringLiteral("a\x01\x1b[31m\n\r\tb");
    text.append(QChar(0));
    text.append(QStringLiteral("c\x7f"));
    return text;
}

QString lookingLikeLatin1()
{
    // What bytes of another encoding look like once taken as Latin-1, plus a
    // lone surrogate, which no encoding can carry.
    QString text = QString::fromLatin1("\xff\xfe\x80\xc3(caf\xe9)");
    text.append(QChar(0xd800));
    return text;
}
} // namespace

class BadInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void lookups_data();
    void lookups();
    void contactUrisAreStoredVerbatim_data();
    void contactUrisAreStoredVerbatim();
    void malformedPersonUris_data();
    void malformedPersonUris();
    void tenThousandUris();
    void strangePropertyValues_data();
    void strangePropertyValues();

private:
    void addUriRows();
    QTemporaryDir m_dir;
    PersonManager *m_store = nullptr;
    QMultiHash<QString, QString> m_before;
};

void BadInputTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_store = PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    QSignalSpy added(m_store, &PersonManager::contactAddedToPerson);
    QCOMPARE(m_store->mergeContacts({QStringLiteral("keep:a"), QStringLiteral("keep:b")}),
             QStringLiteral("amity://1"));
    QTRY_COMPARE(added.count(), 2);
}

void BadInputTest::init()
{
    m_before = m_store->allPersons();
}

void BadInputTest::addUriRows()
{
    // "storable": whether the store takes it as a contact URI. One with a NUL
    // character or an unpaired surrogate cannot reach the table and the bus
    // unchanged, and an empty one names nothing.
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("storable");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("1 MB") << QString(1024 * 1024, QLatin1Char('x')) << true;
    QTest::newRow("control characters") << controlCharacters() << false;
    QTest::newRow("control characters, no NUL")
        << QStringLiteral("a\x01\x1b[31m\n\r\tb\x7f") << true;
    QTest::newRow("non-UTF-8-looking") << lookingLikeLatin1() << false;
    QTest::newRow("non-UTF-8-looking, no surrogate")
        << QString::fromLatin1("\xff\xfe\x80\xc3(caf\xe9)") << true;
    QTest::newRow("SQL, quote") << QStringLiteral("x'); DROP TABLE persons; --") << true;
    QTest::newRow("SQL, double quote") << QStringLiteral("x\" OR 1=1 --") << true;
    QTest::newRow("SQL, wildcard") << QStringLiteral("%") << true;
    QTest::newRow("person prefix in other case") << QStringLiteral("AMITY://1") << true;
}

void BadInputTest::lookups_data()
{
    addUriRows();
}

void BadInputTest::lookups()
{
    QFETCH(QString, uri);
    QVERIFY(m_store->contactsForPersonUri(uri).isEmpty());
    QVERIFY(m_store->personUriForContact(uri).isNull());
    QVERIFY(m_store->mergeContacts({uri}).isNull());

    // A live person object for a URI that names nobody: empty, not broken.
    Amity::PersonData person(uri);
    QVERIFY(!person.isValid());
    QVERIFY(person.name().isEmpty());
    QCOMPARE(m_store->allPersons(), m_before);
}

void BadInputTest::contactUrisAreStoredVerbatim_data()
{
    addUriRows();
}

void BadInputTest::contactUrisAreStoredVerbatim()
{
    QFETCH(QString, uri);
    QFETCH(bool, storable);
    // Anything that is not a person URI is a contact URI, however odd: it is
    // stored and found again as it was, and it never changes another row.
    QSignalSpy added(m_store, &PersonManager::contactAddedToPerson);
    WarningRecorder warnings("amity.core");
    const QString person = m_store->mergeContacts({uri, QStringLiteral("keep:partner")});
    if (!storable) {
        QVERIFY(person.isNull());
        QCOMPARE(warnings.warnings().size(), 1);
        QCOMPARE(m_store->allPersons(), m_before);
        QCoreApplication::processEvents();
        QCOMPARE(added.count(), 0);
        return;
    }
    QVERIFY(warnings.warnings().isEmpty());
    QCOMPARE(m_store->personUriForContact(uri), person);
    QCOMPARE(m_store->contactsForPersonUri(person),
             (QStringList{uri, QStringLiteral("keep:partner")}));
    // Both broadcasts come back, with the URI intact. Waited for before the
    // unmerge: a broadcast that arrives after the table has changed again is
    // not passed on.
    QTRY_COMPARE(added.count(), 2);
    QCOMPARE(added.at(0).at(0).toString(), uri);

    QVERIFY(m_store->unmergeContact(person));
    QCOMPARE(m_store->allPersons(), m_before);
}

void BadInputTest::malformedPersonUris_data()
{
    QTest::addColumn<QString>("uri");
    QTest::newRow("prefix only") << QStringLiteral("amity://");
    QTest::newRow("letters") << QStringLiteral("amity://abc");
    QTest::newRow("negative") << QStringLiteral("amity://-1");
    QTest::newRow("leading zero") << QStringLiteral("amity://007");
    QTest::newRow("SQL") << QStringLiteral("amity://1; DROP TABLE persons");
    QTest::newRow("too large") << QStringLiteral("amity://99999999999999999999999");
    QTest::newRow("1 MB of digits")
        << QStringLiteral("amity://") + QString(1024 * 1024, QLatin1Char('9'));
}

void BadInputTest::malformedPersonUris()
{
    QFETCH(QString, uri);
    WarningRecorder warnings("amity.core");
    QVERIFY(m_store->mergeContacts({uri, QStringLiteral("keep:new")}).isNull());
    QVERIFY(m_store->mergeContacts({QStringLiteral("amity://1"), uri}).isNull());
    QVERIFY(!m_store->unmergeContact(uri));
    QVERIFY(m_store->contactsForPersonUri(uri).isEmpty());
    QVERIFY(!warnings.warnings().isEmpty());
    QCOMPARE(m_store->allPersons(), m_before);
}

void BadInputTest::tenThousandUris()
{
    QStringList uris;
    for (int i = 0; i < 10000; ++i)
        uris << QStringLiteral("many:%1").arg(i);
    QSignalSpy added(m_store, &PersonManager::contactAddedToPerson);
    const QString person = m_store->mergeContacts(uris);
    QVERIFY(!person.isNull());
    QCOMPARE(m_store->contactsForPersonUri(person).size(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 10000, 30000);

    // Ten thousand URIs of which the last already belongs to a person: nothing is stored.
    QStringList clashing;
    for (int i = 0; i < 9999; ++i)
        clashing << QStringLiteral("more:%1").arg(i);
    clashing << QStringLiteral("keep:a");
    const QMultiHash<QString, QString> before = m_store->allPersons();
    {
        WarningRecorder warnings("amity.core");
        QVERIFY(m_store->mergeContacts(clashing).isNull());
    }
    QCOMPARE(m_store->allPersons(), before);

    QVERIFY(m_store->unmergeContact(person));
    QCOMPARE(m_store->allPersons(), m_before);
}

void BadInputTest::strangePropertyValues_data()
{
    addUriRows();
}

void BadInputTest::strangePropertyValues()
{
    QFETCH(QString, uri);
    // The same strings as contact names, e-mail addresses and groups: the
    // model and the person object show them as they are.
    auto *source = new FakeContactSource(QStringLiteral("odd"));
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    source->insertContact(QStringLiteral("odd:1"),
                          {{QStringLiteral("name"), uri},
                           {QStringLiteral("email"), uri},
                           {QStringLiteral("all-email"), QVariantList{uri, 42, QVariant()}},
                           {QStringLiteral("all-groups"), uri},
                           {QStringLiteral("picture"), uri},
                           {QStringLiteral("presence"), uri}},
                          FakeContactSource::Editable::Yes);
    Amity::PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex row = model.index(0, 0);
    QCOMPARE(row.data().toString(), uri);
    QVERIFY(!row.data(Amity::PersonsModel::PhotoRole).isNull());

    Amity::PersonData person(QStringLiteral("odd:1"));
    QCOMPARE(person.name(), uri);
    QCOMPARE(person.email(), uri);
    QVERIFY(!person.photo().isNull());
    QVERIFY(person.setContactCustomProperty(QStringLiteral("name"), QString(uri + uri)));
    QCOMPARE(person.name(), uri + uri);
}

QTEST_MAIN(BadInputTest)

#include "tst_badinput.moc"
