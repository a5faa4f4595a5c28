#ifndef AMITY_FAKECONTACTSOURCE_H
#define AMITY_FAKECONTACTSOURCE_H

// The in-memory contacts and data sources that the tests share. Header-only and
// without Q_OBJECT, so any test (or test plug-in) that links amitytestsupport
// can include it ("fakecontactsource.h") without listing it for moc.
//
// - FakeContact, FakeEditableContact: contacts whose properties are a plain map.
// - FakeContactSource, with its FakeContactsMonitor: a source whose contacts the
//   test sets, changes and removes, reported as a real source reports them.
// - RecordingContactSource: a FakeContactSource that answers every create and
//   delete request alike and keeps what it was asked.
// - EmptyContactSource: a source of the first interface version, with no contacts.
//
// Usage:
//     Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false); // once, first
//     auto *source = new AmityTest::FakeContactSource(QStringLiteral("fake"));
//     source->insertContact(QStringLiteral("fake://alice"), {{QStringLiteral("name"),
//     QStringLiteral("Alice")}});
//     Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}}); //
//     registry owns it Amity::PersonsModel model;
//     source->setContactProperty(QStringLiteral("fake://alice"), QStringLiteral("email"),
//     QStringLiteral("a@x"));
//
// The identifier is the scheme of the source's contact URIs, so it must be
// lower case (PersonData finds a contact's source by the URI's scheme, which
// the URL parser folds to lower case).
//
// Contact changes are made in place on the contact object and then reported,
// as real data sources do. The set of contacts lives in the source; the
// all-contacts monitor that the source hands out reads it when it is created
// (the base class re-creates the monitor after its last holder let go) and
// every change made while a monitor is alive is reported on it at once.

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>

#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace AmityTest
{

// A read-only contact whose properties are a plain map.
class FakeContact : public Amity::AbstractContact
{
public:
    explicit FakeContact(const QVariantMap &properties = {})
        : m_properties(properties)
    {
    }

    // A contact named @p name; an invalid @p name gives a contact without a name.
    static Amity::AbstractContact::Ptr named(const QVariant &name)
    {
        QVariantMap properties;
        if (name.isValid()) {
            properties.insert(Amity::AbstractContact::NameProperty, name);
        }
        return Amity::AbstractContact::Ptr(new FakeContact(properties));
    }

    QVariant customProperty(const QString &key) const override
    {
        return m_properties.value(key);
    }

    // Changes the contact in place; the source reports the change.
    void setProperty(const QString &key, const QVariant &value)
    {
        if (value.isValid()) {
            m_properties.insert(key, value);
        } else {
            m_properties.remove(key);
        }
    }

private:
    QVariantMap m_properties;
};

// An editable contact: setCustomProperty() stores the value and calls the
// change callback, through which FakeContactSource reports the change.
class FakeEditableContact : public Amity::AbstractEditableContact
{
public:
    explicit FakeEditableContact(const QVariantMap &properties = {})
        : m_properties(properties)
    {
    }

    QVariant customProperty(const QString &key) const override
    {
        return m_properties.value(key);
    }

    bool setCustomProperty(const QString &key, const QVariant &value) override
    {
        if (key.isEmpty() || m_refuseChanges) {
            return false;
        }
        m_properties.insert(key, value);
        if (m_changed) {
            m_changed();
        }
        return true;
    }

    void setProperty(const QString &key, const QVariant &value)
    {
        if (value.isValid()) {
            m_properties.insert(key, value);
        } else {
            m_properties.remove(key);
        }
    }

    void setChangeCallback(std::function<void()> changed)
    {
        m_changed = std::move(changed);
    }

    // Makes setCustomProperty() refuse every change, as a read-only backend would.
    void setRefuseChanges(bool refuse)
    {
        m_refuseChanges = refuse;
    }

private:
    QVariantMap m_properties;
    std::function<void()> m_changed;
    bool m_refuseChanges = false;
};

// The all-contacts monitor of a FakeContactSource.
class FakeContactsMonitor : public Amity::AllContactsMonitor
{
public:
    explicit FakeContactsMonitor(const QMap<QString, Amity::AbstractContact::Ptr> &contacts = {})
        : m_contacts(contacts)
    {
    }

    // Changes the contact set without reporting it, as a source does before
    // anyone follows its monitor.
    void setContactQuietly(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        m_contacts.insert(uri, contact);
    }
    void takeContactQuietly(const QString &uri)
    {
        m_contacts.remove(uri);
    }
    void clearQuietly()
    {
        m_contacts.clear();
    }

    QMap<QString, Amity::AbstractContact::Ptr> contacts() override
    {
        return m_contacts;
    }

    void reportAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        m_contacts.insert(uri, contact);
        Q_EMIT contactAdded(uri, contact);
    }

    void reportChanged(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        Q_EMIT contactChanged(uri, contact);
    }

    void reportRemoved(const QString &uri)
    {
        m_contacts.remove(uri);
        Q_EMIT contactRemoved(uri);
    }

    void finishInitialFetch(bool success)
    {
        emitInitialFetchComplete(success);
    }

private:
    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
};

class FakeContactSource : public Amity::BasePersonsDataSourceV2
{
public:
    enum class Fetch {
        CompleteAtOnce, // the monitor has finished its first fetch when it is handed out
        FailAtOnce,     // the same, but the fetch failed
        CompleteLater,  // the first fetch succeeds from the event loop, as a real source's would
        Pending,        // the test ends the first fetch with finishInitialFetch()
    };
    enum class Editable {
        No,
        Yes
    };

    explicit FakeContactSource(const QString &id, Fetch fetch = Fetch::CompleteAtOnce)
        : m_id(id)
        , m_fetch(fetch)
    {
    }

    QString dataSourceId() const override
    {
        return m_id;
    }

    // The monitor currently alive, or null when no one holds one.
    FakeContactsMonitor *liveMonitor() const
    {
        return m_monitor.data();
    }

    // Adds a contact (reported as contactAdded when a monitor is alive) and returns it.
    Amity::AbstractContact::Ptr insertContact(const QString &uri,
                                              const QVariantMap &properties = {},
                                              Editable editable = Editable::No)
    {
        Amity::AbstractContact::Ptr contact;
        if (editable == Editable::Yes) {
            auto *editableContact = new FakeEditableContact(properties);
            // The contact may outlive its source (monitors and persons hold it).
            const QPointer<FakeContactSource> self(this);
            editableContact->setChangeCallback([self, uri] {
                if (self) {
                    self->reportChanged(uri);
                }
            });
            contact = Amity::AbstractContact::Ptr(editableContact);
        } else {
            contact = Amity::AbstractContact::Ptr(new FakeContact(properties));
        }
        insertContactObject(uri, contact);
        return contact;
    }

    // Adds a contact object of the test's own making.
    void insertContactObject(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        m_contacts.insert(uri, contact);
        if (m_monitor) {
            m_monitor->reportAdded(uri, contact);
        }
    }

    // Changes one property of a contact in place and reports the change.
    void setContactProperty(const QString &uri, const QString &key, const QVariant &value)
    {
        const Amity::AbstractContact::Ptr contact = m_contacts.value(uri);
        if (auto *plain = dynamic_cast<FakeContact *>(contact.data())) {
            plain->setProperty(key, value);
        } else if (auto *editable = dynamic_cast<FakeEditableContact *>(contact.data())) {
            editable->setProperty(key, value);
        }
        reportChanged(uri);
    }

    // Reports contactChanged for the contact object the source holds.
    void reportChanged(const QString &uri)
    {
        if (m_monitor) {
            m_monitor->reportChanged(uri, m_contacts.value(uri));
        }
    }

    // Reports contactChanged with another object than the one the source holds.
    void reportChangedWith(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        if (m_monitor) {
            m_monitor->reportChanged(uri, contact);
        }
    }

    // Reports contactAdded again for a contact the source already holds.
    void reportAddedAgain(const QString &uri)
    {
        if (m_monitor) {
            m_monitor->reportAdded(uri, m_contacts.value(uri));
        }
    }

    void removeContact(const QString &uri)
    {
        m_contacts.remove(uri);
        if (m_monitor) {
            m_monitor->reportRemoved(uri);
        }
    }

    // The source's whole contact set.
    QMap<QString, Amity::AbstractContact::Ptr> contacts() const
    {
        return m_contacts;
    }

    // Replaces the whole set without reporting anything, also on a live monitor:
    // for preparing the source before a persons model is built on it. The map is
    // shared, not copied, so this costs nothing for a large set.
    void setContactsQuietly(const QMap<QString, Amity::AbstractContact::Ptr> &contacts)
    {
        m_contacts = contacts;
        if (m_monitor) {
            m_monitor->clearQuietly();
            for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
                m_monitor->setContactQuietly(it.key(), it.value());
            }
        }
    }

    // The two halves of adding and removing a contact apart, so that a benchmark
    // can time what the report costs the consumers without the source's own
    // bookkeeping: change the set quietly, then report.
    void insertContactQuietly(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        m_contacts.insert(uri, contact);
    }
    void takeContactQuietly(const QString &uri)
    {
        m_contacts.remove(uri);
    }
    void reportAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact)
    {
        if (m_monitor) {
            m_monitor->reportAdded(uri, contact);
        }
    }
    void reportRemoved(const QString &uri)
    {
        if (m_monitor) {
            m_monitor->reportRemoved(uri);
        }
    }

    Amity::AbstractContact::Ptr contactObject(const QString &uri) const
    {
        return m_contacts.value(uri);
    }

    // Ends the first fetch of the live monitor (Fetch::Pending).
    void finishInitialFetch(bool success)
    {
        if (m_monitor) {
            m_monitor->finishInitialFetch(success);
        }
    }

    // BasePersonsDataSourceV2: "uri" names the new contact, the rest are its properties.
    bool addContact(const QVariantMap &properties) override
    {
        const QString uri = properties.value(QStringLiteral("uri")).toString();
        if (uri.isEmpty() || m_contacts.contains(uri)) {
            return false;
        }
        QVariantMap rest = properties;
        rest.remove(QStringLiteral("uri"));
        insertContact(uri, rest);
        return true;
    }

    bool deleteContact(const QString &contactUri) override
    {
        if (!m_contacts.contains(contactUri)) {
            return false;
        }
        removeContact(contactUri);
        return true;
    }

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        auto *monitor = new FakeContactsMonitor(m_contacts);
        m_monitor = monitor;
        if (m_fetch == Fetch::CompleteAtOnce) {
            monitor->finishInitialFetch(true);
        } else if (m_fetch == Fetch::FailAtOnce) {
            monitor->finishInitialFetch(false);
        } else if (m_fetch == Fetch::CompleteLater) {
            // Queued on the monitor itself, so it is dropped if the monitor goes first.
            QMetaObject::invokeMethod(
                monitor, [monitor] { monitor->finishInitialFetch(true); }, Qt::QueuedConnection);
        }
        return monitor;
    }

private:
    const QString m_id;
    const Fetch m_fetch;
    QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
    QPointer<FakeContactsMonitor> m_monitor;
};

// A data source that answers every addContact() and deleteContact() with the
// same @p answer, and keeps what it was asked: for tests of the code that asks.
// It changes none of its contacts.
class RecordingContactSource : public FakeContactSource
{
public:
    RecordingContactSource(const QString &id, bool answer)
        : FakeContactSource(id)
        , m_answer(answer)
    {
    }

    bool addContact(const QVariantMap &properties) override
    {
        added << properties;
        return m_answer;
    }

    bool deleteContact(const QString &contactUri) override
    {
        deleted << contactUri;
        return m_answer;
    }

    QList<QVariantMap> added;
    QStringList deleted;

private:
    const bool m_answer;
};

// A data source of the first interface version, which cannot create or delete
// contacts, with no contacts: for tests of the registry, which only needs its
// identifier. Its monitor never finishes its first fetch.
class EmptyContactSource : public Amity::BasePersonsDataSource
{
public:
    explicit EmptyContactSource(const QString &id)
        : m_id(id)
    {
    }

    QString dataSourceId() const override
    {
        return m_id;
    }

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        return new Amity::AllContactsMonitor;
    }

private:
    const QString m_id;
};

} // namespace AmityTest

#endif
