/*
 * Checks how a MetaContact holds contacts under their URIs and what it offers as the person's
 * addressee. With exactly one contact the addressee is that contact object itself; with none or
 * several it is a MetaContactProxy that answers property lookups from the contacts in their order.
 * The tests build persons from a URI map or a single contact, change them by insert, update and
 * remove, and check the returned index, where -1 means nothing was changed. Copies must stay
 * independent of each other throughout. Contacts are compared as pointers, so a match means the
 * same object and not just equal properties.
 */
#include "fakecontactsource.h"

#include "metacontactproxy_p.h"

#include <amity/metacontact.h>

#include <QTest>

using Amity::AbstractContact;
using Amity::MetaContact;
using AmityTest::FakeContact;

namespace
{

AbstractContact::Ptr contact(const QVariantMap &properties = {})
{
    return AbstractContact::Ptr(new FakeContact(properties));
}

AbstractContact::Ptr named(const QString &name)
{
    return contact({{QStringLiteral("name"), name}});
}

// Tells the two kinds of addressee apart by their dynamic type. A null addressee gives false, so a
// true result also shows that there is an object to query.
bool isProxy(const AbstractContact::Ptr &addressee)
{
    return dynamic_cast<MetaContactProxy *>(addressee.data()) != nullptr;
}

} // namespace

class MetaContactTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyPerson();
    void contactsFollowUriOrder();
    void addresseeFollowsContactCount();
    void mergedLookup_data();
    void mergedLookup();
    void insertExistingUriIsRefused();
    void updateKeepsHeldObject();
    void removeShiftsLaterContacts();
    void changingCopyLeavesOriginal();
};

void MetaContactTest::emptyPerson()
{
    const MetaContact person;
    QVERIFY(!person.isValid());
    QVERIFY(person.id().isEmpty());
    QVERIFY(person.contactUris().isEmpty());
    // Even without contacts the addressee is a proxy and not null, so it can be queried directly.
    // A single-valued key then gives an invalid QVariant, while a key starting with "all-" gives a
    // valid but empty list.
    QVERIFY(isProxy(person.personAddressee()));
    QVERIFY(!person.personAddressee()->customProperty(QStringLiteral("name")).isValid());
    const QVariant emails = person.personAddressee()->customProperty(QStringLiteral("all-email"));
    QCOMPARE(emails.userType(), int(QMetaType::QVariantList));
    QVERIFY(emails.toList().isEmpty());

    // A URI alone does not make a person valid.
    const MetaContact noContacts(QStringLiteral("amity://1"),
                                 QMap<QString, AbstractContact::Ptr>());
    QCOMPARE(noContacts.id(), QStringLiteral("amity://1"));
    QVERIFY(!noContacts.isValid());
}

void MetaContactTest::contactsFollowUriOrder()
{
    const AbstractContact::Ptr a = named(QStringLiteral("A"));
    const AbstractContact::Ptr b = named(QStringLiteral("B"));
    QMap<QString, AbstractContact::Ptr> map;
    map.insert(QStringLiteral("s://b"), b);
    map.insert(QStringLiteral("s://a"), a);

    const MetaContact person(QStringLiteral("amity://7"), map);
    QCOMPARE(person.id(), QStringLiteral("amity://7"));
    QVERIFY(person.isValid());
    QCOMPARE(person.contactUris(), QStringList({QStringLiteral("s://a"), QStringLiteral("s://b")}));
    QCOMPARE(person.contacts(), AbstractContact::List({a, b}));
}

void MetaContactTest::addresseeFollowsContactCount()
{
    const AbstractContact::Ptr first = named(QStringLiteral("First"));
    const AbstractContact::Ptr second = named(QStringLiteral("Second"));

    // Built from a single contact, the person uses that contact's URI as its own id.
    MetaContact person(QStringLiteral("s://1"), first);
    QCOMPARE(person.id(), QStringLiteral("s://1"));
    QCOMPARE(person.contactUris(), QStringList(QStringLiteral("s://1")));
    QCOMPARE(person.personAddressee(), first);
    QCOMPARE(person.personAddressee(), person.contacts().first());

    // The return value is the index of the new contact. Going from one contact to two replaces the
    // plain addressee with a proxy, whose name comes from index 0, "First".
    QCOMPARE(person.insertContact(QStringLiteral("s://2"), second), 1);
    QVERIFY(isProxy(person.personAddressee()));
    QCOMPARE(person.personAddressee()->customProperty(QStringLiteral("name")).toString(),
             QStringLiteral("First"));

    // The return value is the index the contact had before removal. One contact remains, so the
    // addressee goes back from the proxy to that object, and looking up the removed URI gives a
    // null pointer.
    QCOMPARE(person.removeContact(QStringLiteral("s://1")), 0);
    QCOMPARE(person.personAddressee(), second);
    QCOMPARE(person.contactUris(), QStringList(QStringLiteral("s://2")));
    QCOMPARE(person.contact(QStringLiteral("s://2")), second);
    QVERIFY(!person.contact(QStringLiteral("s://1")));

    QCOMPARE(person.removeContact(QStringLiteral("s://2")), 0);
    QVERIFY(!person.isValid());
    QVERIFY(isProxy(person.personAddressee()));

    // Emptied, the person takes a contact again like a new one.
    QCOMPARE(person.insertContact(QStringLiteral("s://3"), first), 0);
    QCOMPARE(person.personAddressee(), first);
    QCOMPARE(person.contacts(), AbstractContact::List({first}));

    // A stored person of one contact keeps its own URI apart from the contact's.
    const MetaContact stored(QStringLiteral("amity://9"), {{QStringLiteral("s://x"), second}});
    QCOMPARE(stored.id(), QStringLiteral("amity://9"));
    QCOMPARE(stored.contactUris(), QStringList(QStringLiteral("s://x")));
    QCOMPARE(stored.personAddressee(), second);
}

// Two rules are covered. Keys starting with "all-" collect the values of both contacts into one
// QVariantList; other keys return the first valid answer. Leaving a key out of a map is how a row
// makes that contact give no answer.
void MetaContactTest::mergedLookup_data()
{
    QTest::addColumn<QVariantMap>("firstContact");
    QTest::addColumn<QVariantMap>("secondContact");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    const QString name = QStringLiteral("name");
    const QString emails = QStringLiteral("all-email");
    const QVariant one = QStringLiteral("one");
    const QVariant two = QStringLiteral("two");

    // Duplicates are kept: [one] from the first contact and [one, two] from the second give [one,
    // one, two].
    QTest::newRow("list key concatenates in contact order")
        << QVariantMap{{emails, QVariantList{one}}} << QVariantMap{{emails, QVariantList{one, two}}}
        << emails << QVariant(QVariantList{one, one, two});
    QTest::newRow("list key skips a contact without the key")
        << QVariantMap{} << QVariantMap{{emails, QVariantList{two}}} << emails
        << QVariant(QVariantList{two});
    // The string list must be split into its elements, giving [x, y] as a QVariantList and not a
    // list holding one nested list.
    QTest::newRow("list key turns a string list into elements")
        << QVariantMap{{emails, QStringList{QStringLiteral("x"), QStringLiteral("y")}}}
        << QVariantMap{} << emails
        << QVariant(QVariantList{QStringLiteral("x"), QStringLiteral("y")});
    QTest::newRow("list key with no answers is an empty list")
        << QVariantMap{} << QVariantMap{} << emails << QVariant(QVariantList{});
    QTest::newRow("the bare prefix is a list key")
        << QVariantMap{{QStringLiteral("all-"), QVariantList{one}}}
        << QVariantMap{{QStringLiteral("all-"), QVariantList{two}}} << QStringLiteral("all-")
        << QVariant(QVariantList{one, two});
    // The prefix match is case-sensitive, so "All-email" follows the first-answer rule and returns
    // the first contact's [one] instead of [one, two].
    QTest::newRow("prefix in other case is a single-valued key")
        << QVariantMap{{QStringLiteral("All-email"), QVariantList{one}}}
        << QVariantMap{{QStringLiteral("All-email"), QVariantList{two}}}
        << QStringLiteral("All-email") << QVariant(QVariantList{one});
    QTest::newRow("first valid answer wins")
        << QVariantMap{{name, QStringLiteral("Ann")}} << QVariantMap{{name, QStringLiteral("Bea")}}
        << name << QVariant(QStringLiteral("Ann"));
    QTest::newRow("invalid answer is skipped")
        << QVariantMap{} << QVariantMap{{name, QStringLiteral("Bea")}} << name
        << QVariant(QStringLiteral("Bea"));
    QTest::newRow("empty string is an answer") << QVariantMap{{name, QString(QLatin1String(""))}}
                                               << QVariantMap{{name, QStringLiteral("Bea")}} << name
                                               << QVariant(QString(QLatin1String("")));
    // A QVariant holding a null QString is still valid. Validity decides whether a contact has
    // answered, so the search stops here and never reaches "Bea".
    QTest::newRow("null string is an answer too")
        << QVariantMap{{name, QString()}} << QVariantMap{{name, QStringLiteral("Bea")}} << name
        << QVariant(QString());
    QTest::newRow("no answer at all") << QVariantMap{} << QVariantMap{} << name << QVariant();
}

void MetaContactTest::mergedLookup()
{
    QFETCH(QVariantMap, firstContact);
    QFETCH(QVariantMap, secondContact);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    QMap<QString, AbstractContact::Ptr> map;
    map.insert(QStringLiteral("s://1"), contact(firstContact));
    map.insert(QStringLiteral("s://2"), contact(secondContact));
    const MetaContact person(QStringLiteral("amity://1"), map);

    const QVariant value = person.personAddressee()->customProperty(key);
    QCOMPARE(value.isValid(), expected.isValid());
    // The type is checked apart from the value, so a list returned as a QStringList fails even if
    // its elements match the expected QVariantList.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
    QCOMPARE(value.isNull(), expected.isNull());
}

void MetaContactTest::insertExistingUriIsRefused()
{
    MetaContact person(QStringLiteral("s://1"), named(QStringLiteral("One")));
    // ignoreMessage has to come before the call that warns. The text must match exactly, and the
    // test fails if the warning does not appear, so changing its wording breaks this test.
    QTest::ignoreMessage(QtWarningMsg, "Inserting an already-present contact \"s://1\"");
    QCOMPARE(person.insertContact(QStringLiteral("s://1"), named(QStringLiteral("Other"))), -1);
    // A refused insert leaves the person as it was: still one contact, still named "One". The URI
    // in other case further down is a new contact and gets index 1 although "S" sorts before "s",
    // so insertContact appends and does not sort.
    QCOMPARE(person.contacts().size(), 1);
    QCOMPARE(person.personAddressee()->customProperty(QStringLiteral("name")).toString(),
             QStringLiteral("One"));

    // URIs are compared case-sensitively.
    QCOMPARE(person.insertContact(QStringLiteral("S://1"), named(QStringLiteral("Upper"))), 1);
}

// updateContact reports the index of the URI but does not store the object passed in. The person
// goes on holding the pointer it was built with, so code that already holds that pointer still
// shares the same contact.
void MetaContactTest::updateKeepsHeldObject()
{
    const AbstractContact::Ptr original = named(QStringLiteral("Original"));
    QMap<QString, AbstractContact::Ptr> map;
    map.insert(QStringLiteral("s://a"), named(QStringLiteral("A")));
    map.insert(QStringLiteral("s://b"), original);
    MetaContact person(QStringLiteral("amity://1"), map);

    QCOMPARE(person.updateContact(QStringLiteral("s://b"), named(QStringLiteral("Replacement"))),
             1);
    QCOMPARE(person.contact(QStringLiteral("s://b")), original);

    // An unknown URI gives a warning and -1, and the contact is not added: updating never inserts.
    QTest::ignoreMessage(QtWarningMsg, "contact not part of the metacontact");
    QCOMPARE(person.updateContact(QStringLiteral("s://c"), named(QStringLiteral("C"))), -1);
    QVERIFY(!person.contact(QStringLiteral("s://c")));
}

void MetaContactTest::removeShiftsLaterContacts()
{
    const AbstractContact::Ptr a = named(QStringLiteral("A"));
    const AbstractContact::Ptr b = named(QStringLiteral("B"));
    const AbstractContact::Ptr c = named(QStringLiteral("C"));
    MetaContact person(
        QStringLiteral("amity://1"),
        {{QStringLiteral("s://a"), a}, {QStringLiteral("s://b"), b}, {QStringLiteral("s://c"), c}});

    QCOMPARE(person.removeContact(QStringLiteral("s://b")), 1);
    QCOMPARE(person.contactUris(), QStringList({QStringLiteral("s://a"), QStringLiteral("s://c")}));
    QCOMPARE(person.contacts(), AbstractContact::List({a, c}));
    QCOMPARE(person.removeContact(QStringLiteral("s://b")), -1);
    QCOMPARE(person.contacts().size(), 2);
}

// MetaContact behaves as a value: after a copy, a change to one object must not show in the other,
// neither in its contacts nor in its addressee.
void MetaContactTest::changingCopyLeavesOriginal()
{
    const AbstractContact::Ptr a = named(QStringLiteral("A"));
    const MetaContact original(QStringLiteral("s://a"), a);
    MetaContact copy = original;
    QCOMPARE(copy.personAddressee(), a);

    // The copy now has two contacts, while the original keeps one and still returns the plain
    // contact as its addressee.
    QCOMPARE(copy.insertContact(QStringLiteral("s://b"), named(QStringLiteral("B"))), 1);
    QCOMPARE(copy.contacts().size(), 2);
    QCOMPARE(original.contactUris(), QStringList(QStringLiteral("s://a")));
    QCOMPARE(original.personAddressee(), a);

    MetaContact other = copy;
    other.removeContact(QStringLiteral("s://a"));
    QCOMPARE(copy.contactUris(), QStringList({QStringLiteral("s://a"), QStringLiteral("s://b")}));
    QVERIFY(isProxy(copy.personAddressee()));

    // Self-assignment keeps the value.
    MetaContact &alias = copy;
    // Assigning through the reference makes source and target the same object, so an assignment
    // that released its old data first would lose both contacts.
    copy = alias;
    QCOMPARE(copy.contacts().size(), 2);

    // A value moved from takes a new one by assignment.
    MetaContact moved = std::move(other);
    QCOMPARE(moved.contactUris(), QStringList(QStringLiteral("s://b")));
    other = original;
    QCOMPARE(other.personAddressee(), a);
    moved = std::move(other);
    QCOMPARE(moved.contactUris(), QStringList(QStringLiteral("s://a")));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(MetaContactTest)
#include "tst_metacontact.moc"
