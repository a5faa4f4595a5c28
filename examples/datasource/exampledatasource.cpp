/*
 * Serves a small address book from an in-memory map keyed by generated URIs. The constructor fills
 * the map, and each monitor starts from a copy of it. Adding or deleting a contact changes the map
 * first, then repeats the change on the monitor created last, if it is still alive, which passes
 * it on as a signal. Nothing is stored, so changes are lost with the data source.
 */
#include "exampledatasource.h"

#include <amity/pluginfactory.h>

#include <QPointer>

namespace
{

class ExampleContact : public Amity::AbstractContact
{
public:
    explicit ExampleContact(const QVariantMap &properties)
        : m_properties(properties)
    {
    }

    QVariant customProperty(const QString &key) const override
    {
        // A key that was not given yields an invalid QVariant, which callers see as an empty
        // string after toString().
        return m_properties.value(key);
    }

private:
    const QVariantMap m_properties;
};

Amity::AbstractContact::Ptr makeContact(const QString &name, const QString &email,
                                        const QString &phone)
{
    return Amity::AbstractContact::Ptr(new ExampleContact({
        {Amity::AbstractContact::NameProperty, name},
        {Amity::AbstractContact::EmailProperty, email},
        {Amity::AbstractContact::AllEmailsProperty, QVariantList{email}},
        {Amity::AbstractContact::PhoneNumberProperty, phone},
        {Amity::AbstractContact::AllPhoneNumbersProperty, QVariantList{phone}},
        {Amity::AbstractContact::PresenceProperty, QStringLiteral("available")},
    }));
}

// Declaring Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class ExampleContactsMonitor : public Amity::AllContactsMonitor
{
    Q_OBJECT
public:
    explicit ExampleContactsMonitor(const QMap<QString, Amity::AbstractContact::Ptr> &contacts)
        : m_contacts(contacts)
    {
        // A real source loads asynchronously; report the first fetch from the event loop.
        QMetaObject::invokeMethod(this, "emitInitialFetchComplete", Qt::QueuedConnection,
                                  Q_ARG(bool, true));
    }

    QMap<QString, Amity::AbstractContact::Ptr> contacts() override
    {
        return m_contacts;
    }

    void insertContact(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        // The map changes before the signal goes out, so a slot that calls contacts() already
        // finds the new contact.
        m_contacts.insert(uri, contact);
        Q_EMIT contactAdded(uri, contact);
    }

    void removeContact(const QString &uri)
    {
        m_contacts.remove(uri);
        Q_EMIT contactRemoved(uri);
    }

private:
    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
};

} // namespace

class ExampleDataSourcePrivate
{
public:
    // The contacts outlive every monitor; a monitor starts from a copy and is
    // told about later changes while it is alive.
    QMap<QString, Amity::AbstractContact::Ptr> contacts;
    // Not an owner: the pointer turns null when the monitor is destroyed, and later changes then
    // touch only the map.
    QPointer<ExampleContactsMonitor> monitor;
    int lastNumber = 0;

    QString nextUri()
    {
        // Incremented before use, so the five built-in people get example:1 to example:5 and the
        // first added contact example:6. The counter never goes back, so a deleted contact's URI
        // is not given out again.
        return QStringLiteral("example:%1").arg(++lastNumber);
    }
};

ExampleDataSource::ExampleDataSource(QObject *parent, const QVariantList &args)
    : Amity::BasePersonsDataSourceV2(parent, args)
    , d(new ExampleDataSourcePrivate)
{
    const struct
    {
        const char *name;
        const char *email;
        const char *phone;
    } people[] = {
        {"Ada Lovelace", "ada@example.org", "+44 20 7946 0001"},
        {"Alan Turing", "alan@example.org", "+44 20 7946 0002"},
        {"Grace Hopper", "grace@example.com", "+1 202 555 0103"},
        {"Edsger Dijkstra", "edsger@example.nl", "+31 20 555 0104"},
        {"Barbara Liskov", "barbara@example.com", "+1 617 555 0105"},
    };
    for (const auto &person : people) {
        d->contacts.insert(d->nextUri(),
                           makeContact(QString::fromUtf8(person.name),
                                       QString::fromUtf8(person.email),
                                       QString::fromUtf8(person.phone)));
    }
}

ExampleDataSource::~ExampleDataSource() = default;

QString ExampleDataSource::dataSourceId() const
{
    return QStringLiteral("example");
}

Amity::AllContactsMonitor *ExampleDataSource::createAllContactsMonitor()
{
    auto *monitor = new ExampleContactsMonitor(d->contacts);
    d->monitor = monitor;
    return monitor;
}

bool ExampleDataSource::addContact(const QVariantMap &properties)
{
    // A missing name and an empty one both end up here, before a number is used up.
    if (properties.value(Amity::AbstractContact::NameProperty).toString().isEmpty()) {
        return false;
    }
    const QString uri = d->nextUri();
    const Amity::AbstractContact::Ptr contact(new ExampleContact(properties));
    d->contacts.insert(uri, contact);
    if (d->monitor) {
        d->monitor->insertContact(uri, contact);
    }
    return true;
}

bool ExampleDataSource::deleteContact(const QString &contactUri)
{
    // remove() returns how many entries went; 0 means an unknown URI, so no removal is signalled.
    if (!d->contacts.remove(contactUri)) {
        return false;
    }
    if (d->monitor) {
        d->monitor->removeContact(contactUri);
    }
    return true;
}

AMITY_PLUGIN_CLASS_WITH_JSON(ExampleDataSource, "exampledatasource.json")

#include "exampledatasource.moc"
