#include "personssession.h"

#include "command.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <amity/basepersonsdatasource.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QHash>
#include <QSharedPointer>
#include <QTimer>
#include <QVector>

namespace AmityTool
{

class PersonsSessionPrivate
{
public:
    // Every contact the sources hold now, by its object: the model shows
    // contacts as objects, and their URIs are only known to the sources.
    // Rebuilt after the sources report a change.
    const QHash<const Amity::AbstractContact *, QString> &uriByContact() const;
    Amity::AbstractContact::Ptr contactForUri(const QString &uri) const;
    void follow(const QSharedPointer<Amity::AllContactsMonitor> &monitor);

    std::unique_ptr<Amity::PersonsModel> model;
    QVector<QSharedPointer<Amity::AllContactsMonitor>> monitors;
    mutable QHash<const Amity::AbstractContact *, QString> uriCache;
    mutable bool uriCacheValid = false;
    // Receiver of the monitor connections; the last member, so that they end first.
    QObject connections;
};

const QHash<const Amity::AbstractContact *, QString> &PersonsSessionPrivate::uriByContact() const
{
    if (!uriCacheValid) {
        uriCache.clear();
        for (const auto &monitor : monitors) {
            const QMap<QString, Amity::AbstractContact::Ptr> contacts = monitor->contacts();
            for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
                uriCache.insert(it.value().data(), it.key());
            }
        }
        uriCacheValid = true;
    }
    return uriCache;
}

void PersonsSessionPrivate::follow(const QSharedPointer<Amity::AllContactsMonitor> &monitor)
{
    monitors.append(monitor);
    const auto invalidate = [this] { uriCacheValid = false; };
    // Connected before the model is built, so the cache is stale before the model changes.
    QObject::connect(monitor.data(), &Amity::AllContactsMonitor::contactAdded, &connections,
                     invalidate);
    QObject::connect(monitor.data(), &Amity::AllContactsMonitor::contactChanged, &connections,
                     invalidate);
    QObject::connect(monitor.data(), &Amity::AllContactsMonitor::contactRemoved, &connections,
                     invalidate);
}

Amity::AbstractContact::Ptr PersonsSessionPrivate::contactForUri(const QString &uri) const
{
    // Later sources win, as in the model.
    Amity::AbstractContact::Ptr contact;
    for (const auto &monitor : monitors) {
        const Amity::AbstractContact::Ptr found = monitor->contacts().value(uri);
        if (found) {
            contact = found;
        }
    }
    return contact;
}

namespace
{

bool allFetched(const QVector<QSharedPointer<Amity::AllContactsMonitor>> &monitors)
{
    for (const auto &monitor : monitors) {
        if (!monitor->isInitialFetchComplete()) {
            return false;
        }
    }
    return true;
}

bool waitForFirstFetches(const QVector<QSharedPointer<Amity::AllContactsMonitor>> &monitors)
{
    if (allFetched(monitors)) {
        return true;
    }
    QEventLoop loop;
    for (const auto &monitor : monitors) {
        QObject::connect(monitor.data(), &Amity::AllContactsMonitor::initialFetchComplete, &loop,
                         [&] {
                             if (allFetched(monitors)) {
                                 loop.quit();
                             }
                         });
    }
    QTimer::singleShot(PersonsSession::defaultTimeout(), &loop, &QEventLoop::quit);
    loop.exec();
    return allFetched(monitors);
}

} // namespace

PersonsSession::PersonsSession()
    : d(std::make_unique<PersonsSessionPrivate>())
{
}

PersonsSession::~PersonsSession() = default;

int PersonsSession::defaultTimeout()
{
    return 60 * 1000;
}

bool PersonsSession::load(QString *error)
{
    if (Amity::PersonPluginManager::dataSourcePlugins().isEmpty()) {
        // Without a source the model would never report its first load.
        *error = translate("no data source is installed, so there are no contacts to work on");
        return false;
    }
    // Every command reads the contacts once (its own changes are followed without watches).
    QCoreApplication::instance()->setProperty("amityOneShot", true);
    const QList<Amity::BasePersonsDataSource *> sources =
        Amity::PersonPluginManager::dataSourcePlugins();
    for (Amity::BasePersonsDataSource *source : sources) {
        d->follow(source->allContactsMonitor());
    }
    // The model is built once every source has read its contacts: a source
    // that only fills contacts() during its first fetch, without reporting
    // each contact, is then listed completely too.
    if (!waitForFirstFetches(d->monitors)) {
        *error = translate("the data sources did not finish loading within %1 seconds")
                     .arg(defaultTimeout() / 1000);
        return false;
    }
    d->model = std::make_unique<Amity::PersonsModel>();
    Amity::PersonsModel *model = d->model.get();

    bool success = true;
    if (!model->isInitialized()) {
        QEventLoop loop;
        QObject::connect(model, &Amity::PersonsModel::modelInitialized, &loop, [&](bool ok) {
            success = ok;
            loop.quit();
        });
        QTimer::singleShot(defaultTimeout(), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!model->isInitialized()) {
        *error = translate("the data sources did not finish loading within %1 seconds")
                     .arg(defaultTimeout() / 1000);
        return false;
    }
    // A damaged database would show everyone unmerged, and a change would be
    // refused anyway: say so instead. The store never writes to it.
    const QString databaseError = PersonManager::instance()->databaseError();
    if (!databaseError.isEmpty()) {
        *error = translate("the person database cannot be read, so nothing was shown or "
                           "changed (%1)")
                     .arg(databaseError);
        return false;
    }
    if (!success) {
        // The other sources' contacts are still worth showing.
        printError(translate(
            "warning: a data source failed to load its contacts; the list is incomplete"));
    }
    return true;
}

void PersonsSession::keepUntilExit()
{
    // Held by a pointer of static storage, so the memory stays reachable for
    // leak checkers: it is kept on purpose, not lost.
    static PersonsSessionPrivate *kept = nullptr;
    if (!kept) {
        kept = d.release();
    }
}

Amity::PersonsModel *PersonsSession::model() const
{
    return d->model.get();
}

QModelIndex PersonsSession::personIndex(const QString &uri) const
{
    const QModelIndex person = d->model->indexForPersonUri(uri);
    if (person.isValid()) {
        return person;
    }
    return contactIndex(uri).parent();
}

QModelIndex PersonsSession::contactIndex(const QString &contactUri) const
{
    const Amity::AbstractContact::Ptr contact = d->contactForUri(contactUri);
    if (!contact) {
        return QModelIndex();
    }
    const Amity::PersonsModel *model = d->model.get();
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        const QModelIndex person = model->index(row, 0);
        for (int child = 0, children = model->rowCount(person); child < children; ++child) {
            const QModelIndex index = model->index(child, 0, person);
            if (contactAt(index) == contact) {
                return index;
            }
        }
    }
    return QModelIndex();
}

QStringList PersonsSession::contactUris(const QModelIndex &person) const
{
    Amity::AbstractContact::List contacts;
    return contactUris(person, &contacts);
}

QStringList PersonsSession::contactUris(const QModelIndex &person,
                                        Amity::AbstractContact::List *contacts) const
{
    contacts->clear();
    // The root's children are persons, not contacts.
    if (!person.isValid()) {
        return QStringList();
    }
    const QHash<const Amity::AbstractContact *, QString> &uris = d->uriByContact();
    QStringList result;
    const Amity::PersonsModel *model = d->model.get();
    for (int row = 0, rows = model->rowCount(person); row < rows; ++row) {
        Amity::AbstractContact::Ptr contact = contactAt(model->index(row, 0, person));
        result.append(uris.value(contact.data()));
        contacts->append(std::move(contact));
    }
    return result;
}

QStringList PersonsSession::allContactUris() const
{
    const QHash<const Amity::AbstractContact *, QString> &uris = d->uriByContact();
    QStringList result;
    const Amity::PersonsModel *model = d->model.get();
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        const QModelIndex person = model->index(row, 0);
        for (int child = 0, children = model->rowCount(person); child < children; ++child) {
            result.append(uris.value(contactAt(model->index(child, 0, person)).data()));
        }
    }
    return result;
}

Amity::AbstractContact::Ptr PersonsSession::contactAt(const QModelIndex &index)
{
    return index.data(Amity::PersonsModel::PersonVCardRole).value<Amity::AbstractContact::Ptr>();
}

int PersonsSession::contactCount() const
{
    int count = 0;
    const Amity::PersonsModel *model = d->model.get();
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        count += model->rowCount(model->index(row, 0));
    }
    return count;
}

bool PersonsSession::waitFor(const std::function<bool()> &condition, int timeoutMs) const
{
    if (condition()) {
        return true;
    }
    QEventLoop loop;
    bool met = false;
    const auto check = [&] {
        if (!met && condition()) {
            met = true;
            loop.quit();
        }
    };
    Amity::PersonsModel *model = d->model.get();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, check);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &loop, check);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &loop, check);
    QObject::connect(model, &QAbstractItemModel::modelReset, &loop, check);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &loop, check);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return met;
}

bool PersonsSession::hasSessionBus()
{
    return QDBusConnection::sessionBus().isConnected();
}

bool PersonsSession::flushSessionBus(QString *error) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = translate("no D-Bus session bus (run the command under dbus-run-session)");
        return false;
    }
    // The store's broadcasts leave from a thread of its own: all of them are
    // handed to the bus before the ping. The daemon answers the ping only
    // after it has routed every message we sent before it, and the bus
    // connection posts what it receives to this thread in order: when the
    // reply is handled, so are our own broadcasts.
    PersonManager::instance()->flushAnnouncements();
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    QDBusPendingCallWatcher watcher(bus.asyncCall(ping));
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(defaultTimeout(), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!watcher.isFinished() || watcher.isError()) {
        *error = translate("the session bus did not answer: %1").arg(watcher.error().message());
        return false;
    }
    return true;
}

} // namespace AmityTool
