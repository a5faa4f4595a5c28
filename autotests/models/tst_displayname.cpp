// The name shown for a person or contact, also one without a name: from its
// organisation, e-mail or phone number, read from a contact, a row of a persons
// model and a live person alike.
#include "fakecontactsource.h"
#include "storefixture.h"

#include <amity/displayname.h>
#include <amity/persondata.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QTest>

using Amity::AbstractContact;
using AmityTest::FakeContactSource;

// Three data-driven tests run one shared table through the three overloads of displayName: name
// plus contact, model index, and PersonData. Each checks isNull besides the text, because
// QString's == treats a null and an empty string as equal and would not tell them apart.
class DisplayNameTest : public AmityTest::StoreFixture
{
    Q_OBJECT
private Q_SLOTS:
    void contact_data();
    void contact();
    void modelRow_data();
    void modelRow();
    void person_data();
    void person();
    void nullContactAndInvalidIndex();
    void standInOrder();

private:
    // The same cases for each way of reading a name.
    static void addStandInRows();
};

// Each _data slot calls this, so a row added here runs in all three tests. The column names must
// match the QFETCH names in the test bodies. A row without NameProperty stands for a contact with
// no name at all, while a blank one tests that whitespace counts as no name.
void DisplayNameTest::addStandInRows()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("expected");

    const QString org = QStringLiteral("organization");
    const QVariantList emails{QStringLiteral("  "), QStringLiteral("list@example.org")};
    // A null entry comes before the usable number, and that number ends in a space. The row using
    // this list passes only if the null is skipped and the result is trimmed to "+1 555 0100".
    const QVariantList phones{QString(), QStringLiteral("+1 555 0100 ")};
    QTest::newRow("name, trimmed")
        << QVariantMap{{AbstractContact::NameProperty, QStringLiteral(" Ann Lee ")},
                       {org, QStringLiteral("Acme")}}
        << QStringLiteral("Ann Lee");
    // The name is three spaces, so it trims to nothing and the search moves on. The organisation "
    // Acme " then wins over the e-mail address and is returned without its spaces.
    QTest::newRow("organisation before e-mail")
        << QVariantMap{{AbstractContact::NameProperty, QStringLiteral("   ")},
                       {org, QStringLiteral(" Acme ")},
                       {AbstractContact::EmailProperty, QStringLiteral("ann@example.org")}}
        << QStringLiteral("Acme");
    QTest::newRow("e-mail before phone")
        << QVariantMap{{AbstractContact::EmailProperty, QStringLiteral("ann@example.org")},
                       {AbstractContact::PhoneNumberProperty, QStringLiteral("555 0100")}}
        << QStringLiteral("ann@example.org");
    QTest::newRow("first non-empty address of the list")
        << QVariantMap{{AbstractContact::AllEmailsProperty, emails}}
        << QStringLiteral("list@example.org");
    QTest::newRow("phone number") << QVariantMap{{AbstractContact::PhoneNumberProperty,
                                                  QStringLiteral(" 555 0100")}}
                                  << QStringLiteral("555 0100");
    QTest::newRow("first non-empty number of the list")
        << QVariantMap{{AbstractContact::AllPhoneNumbersProperty, phones}}
        << QStringLiteral("+1 555 0100");
    // The numbers are a QStringList here, while the other list rows use a QVariantList, so both
    // list types have to be readable. The null organisation and the blank e-mail must not end the
    // search early.
    QTest::newRow("empty values skipped")
        << QVariantMap{{org, QString()},
                       {AbstractContact::EmailProperty, QStringLiteral(" ")},
                       {AbstractContact::AllPhoneNumbersProperty,
                        QStringList{QStringLiteral("555 0199")}}}
        << QStringLiteral("555 0199");
    QTest::newRow("nothing names it")
        << QVariantMap{{QStringLiteral("note"), QStringLiteral("met at a fair")}} << QString();
}

void DisplayNameTest::contact_data()
{
    addStandInRows();
}

void DisplayNameTest::contact()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, expected);
    // The name is passed separately from the contact. When the map has no NameProperty, value()
    // gives an invalid QVariant and toString() turns it into a null string.
    const AbstractContact::Ptr contact(new AmityTest::FakeContact(properties));
    const QString name =
        Amity::displayName(properties.value(AbstractContact::NameProperty).toString(), contact);
    QCOMPARE(name, expected);
    QCOMPARE(name.isNull(), expected.isNull());
}

void DisplayNameTest::modelRow_data()
{
    addStandInRows();
}

void DisplayNameTest::modelRow()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, expected);
    QStandardItemModel model;
    // The tester is attached before the row is added, so it also watches the insertion. In Fatal
    // mode an inconsistency in the model aborts the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The name becomes the item's text and the contact is stored under PersonVCardRole, so the row
    // offers both through the index. appendRow then hands the item to the model, which deletes it.
    auto *item = new QStandardItem(properties.value(AbstractContact::NameProperty).toString());
    item->setData(QVariant::fromValue(AbstractContact::Ptr(new AmityTest::FakeContact(properties))),
                  Amity::PersonsModel::PersonVCardRole);
    model.appendRow(item);
    const QString name = Amity::displayName(model.index(0, 0));
    QCOMPARE(name, expected);
    QCOMPARE(name.isNull(), expected.isNull());
}

void DisplayNameTest::person_data()
{
    addStandInRows();
}

void DisplayNameTest::person()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, expected);
    auto *source = new FakeContactSource(QStringLiteral("fake"));
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    // PersonData receives only the URI, so the source is registered and filled before the person
    // is built. Each table row makes a new source.
    source->insertContact(QStringLiteral("fake://solo"), properties);
    const Amity::PersonData person(QStringLiteral("fake://solo"));
    QVERIFY(person.isValid());
    const QString name = Amity::displayName(person);
    QCOMPARE(name, expected);
    QCOMPARE(name.isNull(), expected.isNull());
}

void DisplayNameTest::nullContactAndInvalidIndex()
{
    QCOMPARE(Amity::displayName(QStringLiteral(" Ann "), AbstractContact::Ptr()),
             QStringLiteral("Ann"));
    QVERIFY(Amity::displayName(QStringLiteral("  "), AbstractContact::Ptr()).isNull());
    QVERIFY(Amity::displayName(QModelIndex()).isNull());
}

void DisplayNameTest::standInOrder()
{
    // The list fixes the search order: organisation, then e-mail, then phone, with each single
    // value ahead of its list. Reordering it changes which name is shown when a contact has
    // several of these.
    QCOMPARE(Amity::nameStandInProperties(),
             (QStringList{QStringLiteral("organization"), AbstractContact::EmailProperty,
                          AbstractContact::AllEmailsProperty, AbstractContact::PhoneNumberProperty,
                          AbstractContact::AllPhoneNumbersProperty}));
}

QTEST_GUILESS_MAIN(DisplayNameTest)

#include "tst_displayname.moc"
