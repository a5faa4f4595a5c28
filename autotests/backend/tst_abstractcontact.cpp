/*
 * Pins down the contract of contacts and their shared handles: who keeps a contact alive, how
 * handles travel through QVariant and the meta-type system, and what property access yields for
 * known and unknown keys. Lifetime is observed through a counter that the test contact raises in
 * its destructor, so each step can tell whether the contact still exists. The tests need no event
 * loop work and no data source, only contacts and, once, a monitor.
 */
#include "testsources.h"

#include <QSequentialIterable>
#include <QSet>
#include <QTest>

#include <thread>

using Amity::AbstractContact;
using Amity::AbstractEditableContact;

class AbstractContactTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastHandleDeletesMostDerived();
    void contactSharedByTwoListsSurvivesOne();
    void handlesNeverDetach();
    void ptrInVariant();
    void listInVariant();
    void metaTypesRegisteredByName();
    void propertyKeys_data();
    void propertyKeys();
    void keysAreDistinct();
    void editabilityFollowsDynamicType();
    void unknownKeyIsInvalid();
    void defaultReaderGivesTheValuesOfItsMoment();
};

void AbstractContactTest::lastHandleDeletesMostDerived()
{
    // Declared outside the inner scope because the contact's destructor writes to it when the last
    // handle goes.
    int deletions = 0;
    {
        AbstractContact::Ptr first(new TestContact({}, &deletions));
        // The count lives in the contact itself. Wrapping the raw pointer makes it 1, the copy
        // makes it 2, and reset() takes it back to 1, so nothing is deleted until the scope ends.
        QCOMPARE(int(first->ref.loadRelaxed()), 1);
        AbstractContact::Ptr second = first;
        QCOMPARE(int(first->ref.loadRelaxed()), 2);
        first.reset();
        QCOMPARE(deletions, 0);
    }
    // The counter is raised in the destructor of TestContact, so this also proves that deletion
    // through a handle to the base class reaches the derived type.
    QCOMPARE(deletions, 1);
}

void AbstractContactTest::contactSharedByTwoListsSurvivesOne()
{
    int deletions = 0;
    AbstractContact::List a{AbstractContact::Ptr(
        new TestContact({{AbstractContact::NameProperty, QStringLiteral("Ann")}}, &deletions))};
    // Qt lists share their storage until one is changed, so this may not copy any handle yet.
    // Either way, clearing one list must leave the contact to the other.
    AbstractContact::List b = a;
    a.clear();
    QCOMPARE(deletions, 0);
    QCOMPARE(b.first()->customProperty(AbstractContact::NameProperty).toString(),
             QStringLiteral("Ann"));
    b.clear();
    QCOMPARE(deletions, 1);
}

void AbstractContactTest::handlesNeverDetach()
{
    AbstractContact::Ptr a(new TestContact);
    AbstractContact::Ptr b = a;
    // Non-const access through a second handle is where a copy-on-write pointer would clone the
    // object. Here both handles must still lead to the same contact, so the new name is visible
    // through the first one.
    static_cast<TestContact *>(b.data())->setCustomProperty(AbstractContact::NameProperty,
                                                            QStringLiteral("Bo"));
    QCOMPARE(a.data(), b.data());
    QCOMPARE(a->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Bo"));
    // A default-constructed handle is null and tests as false.
    QVERIFY(!AbstractContact::Ptr());
}

void AbstractContactTest::ptrInVariant()
{
    int deletions = 0;
    AbstractContact::Ptr contact(new TestContact({}, &deletions));
    {
        const QVariant variant = QVariant::fromValue(contact);
        // Qt 6 names a variant's type by its C++ type and knows the registered name
        // as an alias of it; Qt 5 names it by the registered name.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        QCOMPARE(variant.typeName(), "Amity::AbstractContact::Ptr");
#endif
        // Looks the type up by its registered name, which holds in both Qt versions, unlike the
        // type name above.
        QCOMPARE(variant.userType(), QMetaType::type("Amity::AbstractContact::Ptr"));
        QCOMPARE(variant.value<AbstractContact::Ptr>().data(), contact.data());
        // From here the variant is the sole owner, so the contact goes when the variant leaves the
        // scope.
        contact.reset();
        QCOMPARE(deletions, 0); // the variant holds a handle too
    }
    QCOMPARE(deletions, 1);
}

void AbstractContactTest::listInVariant()
{
    const AbstractContact::List list{AbstractContact::Ptr(new TestContact),
                                     AbstractContact::Ptr(new ReadOnlyContact)};
    const QVariant variant = QVariant::fromValue(list);
    // Qt 6 names a variant's type by its C++ type and knows the registered name
    // as an alias of it; Qt 5 names it by the registered name.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCOMPARE(variant.typeName(), "Amity::AbstractContact::List");
#endif
    QCOMPARE(variant.userType(), QMetaType::type("Amity::AbstractContact::List"));
    QVERIFY(variant.canConvert<QVariantList>());
    // Walks the list without naming its element type, as generic code would. Each element arrives
    // as a variant holding a handle, and comparing addresses shows that it refers to the original
    // contact and not to a copy.
    const QSequentialIterable iterable = variant.value<QSequentialIterable>();
    QCOMPARE(iterable.size(), 2);
    int i = 0;
    for (const QVariant &element : iterable) {
        QCOMPARE(element.value<AbstractContact::Ptr>().data(), list.at(i).data());
        ++i;
    }
    // Without this, a loop that never ran would pass.
    QCOMPARE(i, 2);
}

void AbstractContactTest::metaTypesRegisteredByName()
{
    // Monitors register the handle types so that name-based and queued connections work.
    AmityTest::FakeContactsMonitor monitor;
    // The names are looked up before qMetaTypeId() is called, since that call can register a type
    // itself and would hide a missing registration.
    const int ptrType = QMetaType::type("Amity::AbstractContact::Ptr");
    const int listType = QMetaType::type("Amity::AbstractContact::List");
    QCOMPARE(ptrType, qMetaTypeId<AbstractContact::Ptr>());
    QCOMPARE(listType, qMetaTypeId<AbstractContact::List>());
}

void AbstractContactTest::propertyKeys_data()
{
    // The keys are compared with their literal spelling because code may use the plain strings
    // instead of the constants, as the phone field's test does with "all-phoneNumber". Changing a
    // constant alone would separate the two.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("name") << AbstractContact::NameProperty << QStringLiteral("name");
    QTest::newRow("email") << AbstractContact::EmailProperty << QStringLiteral("email");
    QTest::newRow("phone") << AbstractContact::PhoneNumberProperty << QStringLiteral("phoneNumber");
    QTest::newRow("all phones") << AbstractContact::AllPhoneNumbersProperty
                                << QStringLiteral("all-phoneNumber");
    QTest::newRow("presence") << AbstractContact::PresenceProperty << QStringLiteral("presence");
    QTest::newRow("all emails") << AbstractContact::AllEmailsProperty
                                << QStringLiteral("all-email");
    QTest::newRow("picture") << AbstractContact::PictureProperty << QStringLiteral("picture");
    QTest::newRow("groups") << AbstractContact::GroupsProperty << QStringLiteral("all-groups");
    QTest::newRow("vcard") << AbstractContact::VCardProperty << QStringLiteral("vcard");
}

void AbstractContactTest::propertyKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(key, text);
}

void AbstractContactTest::keysAreDistinct()
{
    const QStringList keys{
        AbstractContact::NameProperty,        AbstractContact::EmailProperty,
        AbstractContact::PhoneNumberProperty, AbstractContact::AllPhoneNumbersProperty,
        AbstractContact::PresenceProperty,    AbstractContact::AllEmailsProperty,
        AbstractContact::PictureProperty,     AbstractContact::GroupsProperty,
        AbstractContact::VCardProperty};
    // A set drops duplicates, so two equal keys among the nine would leave eight and fail the
    // comparison.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
}

void AbstractContactTest::editabilityFollowsDynamicType()
{
    const AbstractContact::Ptr editable(new TestContact);
    // Whether a contact can be edited is found out by casting: the handle has the same type in
    // both cases, and a null result means read-only.
    auto *asEditable = dynamic_cast<AbstractEditableContact *>(editable.data());
    QVERIFY(asEditable);
    QVERIFY(asEditable->setCustomProperty(AbstractContact::EmailProperty,
                                          QStringLiteral("a@example.org")));
    QCOMPARE(editable->customProperty(AbstractContact::EmailProperty).toString(),
             QStringLiteral("a@example.org"));
    // The empty key alone causes the refusal; the value plays no part.
    QVERIFY(!asEditable->setCustomProperty(QString(), 1));

    const AbstractContact::Ptr readOnly(new ReadOnlyContact);
    QVERIFY(!dynamic_cast<AbstractEditableContact *>(readOnly.data()));
}

void AbstractContactTest::unknownKeyIsInvalid()
{
    const AbstractContact::Ptr contact(new ReadOnlyContact);
    QVERIFY(contact->customProperty(AbstractContact::NameProperty).isValid());
    // An invalid variant tells a missing property apart from one that is present but empty.
    QVERIFY(!contact->customProperty(QStringLiteral("no-such-key")).isValid());
}

void AbstractContactTest::defaultReaderGivesTheValuesOfItsMoment()
{
    int deletions = 0;
    auto *contact = new TestContact({{AbstractContact::NameProperty, QStringLiteral("Ann")},
                                     {AbstractContact::EmailProperty, QStringLiteral("a@x.org")}},
                                    &deletions);
    // The handle takes ownership, so the raw pointer may be used only until handle.reset() below.
    AbstractContact::Ptr handle(contact);
    // The unknown key sits between two known ones to show that it keeps its position in the
    // result.
    const AbstractContact::PropertyReader reader =
        handle->propertyReader({AbstractContact::EmailProperty, QStringLiteral("no-such-key"),
                                AbstractContact::NameProperty});
    // Neither a change nor the end of the contact reaches what was read.
    contact->setCustomProperty(AbstractContact::NameProperty, QStringLiteral("Bo"));
    // This was the last handle, so the contact is destroyed before the reader runs. A reader that
    // went back to the contact would touch freed memory.
    handle.reset();
    QCOMPARE(deletions, 1);
    QVariantList values;
    // Runs the reader on another thread, as a caller may do to keep work off its own. The join
    // comes before the values are read, so the two threads never use the list at once.
    std::thread([&] { values = reader(); }).join();
    // Values follow the order of the requested keys, not that of the map, with an invalid variant
    // for the unknown one. The name is still "Ann", although it was changed to "Bo" after the
    // reader was made.
    QCOMPARE(values, (QVariantList{QStringLiteral("a@x.org"), QVariant(), QStringLiteral("Ann")}));
    QVERIFY(AbstractContact::Ptr(new TestContact)->propertyReader({})().isEmpty());
}

QTEST_GUILESS_MAIN(AbstractContactTest)

#include "tst_abstractcontact.moc"
