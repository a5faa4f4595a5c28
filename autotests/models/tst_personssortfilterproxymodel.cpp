/*
 * Tests how a proxy over a persons model filters rows by required property keys and sorts them by
 * name. Before each test, init() clears the store and registers a fake source with five contacts
 * that differ in which properties they carry. Most tests then build a TestedProxy over that
 * source, change keys, filter text or contacts, and compare the visible names in proxy order.
 * Since m_source is the source registered with the plugin manager, edits made through it reach the
 * models under test.
 */
#include "fakecontactsource.h"
#include "modeltesthelpers.h"

#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>
#include <amity/personssortfilterproxymodel.h>

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

using Amity::PersonsModel;
using Amity::PersonsSortFilterProxyModel;
using AmityTest::FakeContactSource;

namespace
{

QString uri(const QString &name)
{
    return QStringLiteral("s://") + name;
}

// The names of the proxy's top-level rows, in proxy order.
QStringList shownNames(const QAbstractItemModel &proxy)
{
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        names.append(proxy.index(row, 0).data().toString());
    }
    return names;
}

// A persons model over one source, and the proxy on top, both under a fatal tester.
struct TestedProxy
{
    // The proxy's tester is created last, once the source model is set, so it starts from a filled
    // proxy.
    TestedProxy()
        : model(new PersonsModel)
        , proxy(new PersonsSortFilterProxyModel)
        , modelTester(new QAbstractItemModelTester(
              model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal))
    {
        proxy->setSourceModel(model.get());
        proxyTester.reset(new QAbstractItemModelTester(
            proxy.get(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    // Declaration order matters: modelTester is initialised from model, and destruction runs in
    // reverse, so the testers go first, then the proxy, then the model it reads from.
    std::unique_ptr<PersonsModel> model;
    std::unique_ptr<PersonsSortFilterProxyModel> proxy;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    std::unique_ptr<QAbstractItemModelTester> proxyTester;
};

// Counts the sort calls that reach it, to show that the invokable is virtual.
class CountingProxy : public PersonsSortFilterProxyModel
{
public:
    void sort(int column, Qt::SortOrder order) override
    {
        ++calls;
        lastOrder = order;
        PersonsSortFilterProxyModel::sort(column, order);
    }
    int calls = 0;
    // Starts as the opposite of the order sortByName() expects, so a call that never arrives
    // cannot pass for an ascending sort.
    Qt::SortOrder lastOrder = Qt::DescendingOrder;
};

} // namespace

class PersonsSortFilterProxyModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void requiredProperties_data();
    void requiredProperties();
    void baseFilterComesFirst();
    void settingKeysAlwaysRefilters();
    void followsSourceChanges();
    void rowsWithoutContact();
    void sortByName();

private:
    FakeContactSource *m_source = nullptr;
};

void PersonsSortFilterProxyModelTest::initTestCase()
{
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
}

void PersonsSortFilterProxyModelTest::init()
{
    // When this check fails, Qt Test skips the test function, so no test runs on a store that
    // could not be cleared.
    QVERIFY(AmityTest::clearStore());
    m_source = new FakeContactSource(QStringLiteral("s"));
    const QString name = QStringLiteral("name");
    const QString email = QStringLiteral("email");
    // The contacts go in before the source is registered, and their order counts: unsorted proxies
    // are expected to list them as Mail, Phone, Bare, Empty mail, Null mail.
    m_source->insertContact(uri(QStringLiteral("a")),
                            {{name, QStringLiteral("Mail")}, {email, QStringLiteral("m@x")}});
    m_source->insertContact(
        uri(QStringLiteral("b")),
        {{name, QStringLiteral("Phone")}, {QStringLiteral("phoneNumber"), QStringLiteral("1")}});
    m_source->insertContact(uri(QStringLiteral("c")), {{name, QStringLiteral("Bare")}});
    m_source->insertContact(
        uri(QStringLiteral("d")),
        {{name, QStringLiteral("Empty mail")}, {email, QString(QLatin1String(""))}});
    m_source->insertContact(uri(QStringLiteral("e")),
                            {{name, QStringLiteral("Null mail")}, {email, QString()}});
    Amity::PersonPluginManager::setDataSourcePlugins({{m_source->dataSourceId(), m_source}});
}

void PersonsSortFilterProxyModelTest::cleanupTestCase()
{
    Amity::PersonPluginManager::setDataSourcePlugins({});
}

void PersonsSortFilterProxyModelTest::requiredProperties_data()
{
    // Each row pairs the keys to set with the names expected to remain, in source order because
    // this test never sorts.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("shown");

    const QStringList everybody{QStringLiteral("Mail"), QStringLiteral("Phone"),
                                QStringLiteral("Bare"), QStringLiteral("Empty mail"),
                                QStringLiteral("Null mail")};
    QTest::newRow("no keys") << QStringList() << everybody;
    // An empty string is a value; a null string or no value is not.
    QTest::newRow("email") << QStringList{QStringLiteral("email")}
                           << QStringList{QStringLiteral("Mail"), QStringLiteral("Empty mail")};
    QTest::newRow("either key suffices")
        << QStringList{QStringLiteral("email"), QStringLiteral("phoneNumber")}
        << QStringList{QStringLiteral("Mail"), QStringLiteral("Phone"),
                       QStringLiteral("Empty mail")};
    // Contrast with "no keys": an empty key list lets everybody through, while a key that no
    // contact has hides everybody.
    QTest::newRow("key nobody has") << QStringList{QStringLiteral("nickname")} << QStringList();
}

void PersonsSortFilterProxyModelTest::requiredProperties()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, shown);

    TestedProxy tested;
    QVERIFY(tested.proxy->requiredProperties().isEmpty());
    tested.proxy->setRequiredProperties(keys);
    QCOMPARE(tested.proxy->requiredProperties(), keys);
    // Reads the keys by name through the meta-object as well, which works only while the class
    // declares them as a property.
    QCOMPARE(tested.proxy->property("requiredProperties").toStringList(), keys);
    QCOMPARE(shownNames(*tested.proxy), shown);
}

void PersonsSortFilterProxyModelTest::baseFilterComesFirst()
{
    TestedProxy tested;
    tested.proxy->setFilterFixedString(QStringLiteral("mail"));
    // Needed for "Mail" itself: a case-sensitive "mail" would match only "Empty mail" and "Null
    // mail".
    tested.proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Without keys it is the plain proxy's filter.
    QCOMPARE(shownNames(*tested.proxy),
             QStringList({QStringLiteral("Mail"), QStringLiteral("Empty mail"),
                          QStringLiteral("Null mail")}));

    // "Phone" has the key, but the text filter hides it.
    tested.proxy->setRequiredProperties({QStringLiteral("phoneNumber"), QStringLiteral("email")});
    // "Null mail" passed the text filter but has neither key, so a row must satisfy both
    // conditions to stay.
    QCOMPARE(shownNames(*tested.proxy),
             QStringList({QStringLiteral("Mail"), QStringLiteral("Empty mail")}));
}

void PersonsSortFilterProxyModelTest::settingKeysAlwaysRefilters()
{
    TestedProxy tested;
    const QStringList keys{QStringLiteral("email")};
    tested.proxy->setRequiredProperties(keys);
    QCOMPARE(tested.proxy->rowCount(), 2);

    // A change the source does not report is picked up by setting the same keys again.
    auto *bare = static_cast<AmityTest::FakeContact *>(
        m_source->contactObject(uri(QStringLiteral("c"))).data());
    bare->setProperty(QStringLiteral("email"), QStringLiteral("bare@x"));
    // Still two rows, which proves that the direct change went unnoticed and that the next call
    // does the refiltering.
    QCOMPARE(tested.proxy->rowCount(), 2);
    int relaid = 0;
    connect(tested.proxy.get(), &QAbstractItemModel::layoutChanged, this, [&relaid] { ++relaid; });
    tested.proxy->setRequiredProperties(keys);
    QCOMPARE(relaid, 1);
    QCOMPARE(tested.proxy->rowCount(), 3);
    // Nothing has changed this time, yet one more layoutChanged is expected. An early return for
    // equal keys would break this, and so would a refilter that only signals inserted or removed
    // rows.
    tested.proxy->setRequiredProperties(keys);
    QCOMPARE(relaid, 2);
}

void PersonsSortFilterProxyModelTest::followsSourceChanges()
{
    TestedProxy tested;
    tested.proxy->setRequiredProperties({QStringLiteral("email")});
    QCOMPARE(tested.proxy->rowCount(), 2);

    // Changing the property through the source does notify the model, so "Bare" appears without
    // the keys being set again, at its source position between "Mail" and "Empty mail".
    m_source->setContactProperty(uri(QStringLiteral("c")), QStringLiteral("email"),
                                 QStringLiteral("bare@x"));
    QCOMPARE(shownNames(*tested.proxy),
             QStringList(
                 {QStringLiteral("Mail"), QStringLiteral("Bare"), QStringLiteral("Empty mail")}));
    m_source->insertContact(uri(QStringLiteral("f")),
                            {{QStringLiteral("name"), QStringLiteral("New")},
                             {QStringLiteral("email"), QStringLiteral("n@x")}});
    m_source->removeContact(uri(QStringLiteral("a")));
    QCOMPARE(
        shownNames(*tested.proxy),
        QStringList({QStringLiteral("Bare"), QStringLiteral("Empty mail"), QStringLiteral("New")}));

    // Contact rows are filtered by their own contact.
    const QString person =
        AmityTest::mergeAndWait({uri(QStringLiteral("b")), uri(QStringLiteral("f"))});
    QVERIFY(!person.isEmpty());
    // mapFromSource() gives an invalid index for a filtered-out row, so a valid one shows that the
    // merged person passed the filter.
    const QModelIndex merged = tested.proxy->mapFromSource(tested.model->indexForPersonUri(person));
    QVERIFY(merged.isValid());
    // The person holds "Phone" and "New", but only "New" has an email, so one child row is left.
    QCOMPARE(tested.proxy->rowCount(merged), 1);
    QCOMPARE(tested.proxy->index(0, 0, merged).data().toString(), QStringLiteral("New"));
}

void PersonsSortFilterProxyModelTest::rowsWithoutContact()
{
    QStandardItemModel plain;
    plain.appendRow(new QStandardItem(QStringLiteral("no contact here")));
    PersonsSortFilterProxyModel proxy;
    proxy.setSourceModel(&plain);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);

    QCOMPARE(proxy.rowCount(), 1);
    // The row's text does not count as a "name" property: with no contact to ask, any key hides
    // the row, and clearing the keys brings it back.
    proxy.setRequiredProperties({QStringLiteral("name")});
    QCOMPARE(proxy.rowCount(), 0);
    proxy.setRequiredProperties({});
    QCOMPARE(proxy.rowCount(), 1);
}

void PersonsSortFilterProxyModelTest::sortByName()
{
    TestedProxy tested;
    // invokeMethod() returns false unless a matching invokable exists, so passing the column alone
    // also checks that the order may be omitted.
    QVERIFY(QMetaObject::invokeMethod(tested.proxy.get(), "sort", Q_ARG(int, 0)));
    QCOMPARE(
        shownNames(*tested.proxy),
        QStringList({QStringLiteral("Bare"), QStringLiteral("Empty mail"), QStringLiteral("Mail"),
                     QStringLiteral("Null mail"), QStringLiteral("Phone")}));
    QVERIFY(QMetaObject::invokeMethod(tested.proxy.get(), "sort", Q_ARG(int, 0),
                                      Q_ARG(Qt::SortOrder, Qt::DescendingOrder)));
    QCOMPARE(shownNames(*tested.proxy).first(), QStringLiteral("Phone"));

    // Invoked by name, the call reaches a further subclass's override.
    CountingProxy counting;
    counting.setSourceModel(tested.model.get());
    // CountingProxy has no Q_OBJECT, so the lookup finds the base class's sort, and only virtual
    // dispatch can lead from there to the override. The order checked below is the default filled
    // in for the missing argument.
    QVERIFY(QMetaObject::invokeMethod(&counting, "sort", Q_ARG(int, 0)));
    QCOMPARE(counting.calls, 1);
    QCOMPARE(counting.lastOrder, Qt::AscendingOrder);
}

// Supplies main() and runs the private slots. The moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PersonsSortFilterProxyModelTest)
#include "tst_personssortfilterproxymodel.moc"
