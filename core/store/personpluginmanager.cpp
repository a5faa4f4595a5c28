#include "personpluginmanager.h"
#include "personpluginmanager_p.h"

#include "personmanager.h"

#include "amitycore_debug.h"

#include <amity/basepersonsdatasource.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPair>
#include <QSet>
#include <QThread>
#include <QVector>

using Amity::BasePersonsDataSource;
using Amity::PersonPluginManager;

Q_GLOBAL_STATIC(PersonPluginManagerPrivate, s_registry)

namespace
{
using DataSourceTable = QHash<QString, BasePersonsDataSource *>;

// The sources of @p table, each once even when registered under several identifiers.
QSet<BasePersonsDataSource *> distinctSources(const DataSourceTable &table)
{
    QSet<BasePersonsDataSource *> sources;
    for (BasePersonsDataSource *source : table) {
        sources.insert(source);
    }
    return sources;
}

// A null source would reach every consumer of the table; leave it out.
DataSourceTable withoutNullSources(const DataSourceTable &table)
{
    DataSourceTable result;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.value()) {
            result.insert(it.key(), it.value());
        } else {
            qCWarning(AMITY_LOG) << "Ignoring a null data source registered as" << it.key();
        }
    }
    return result;
}

// A deleted contact leaves its person, announced like any unmerge: a stored
// row would make a later contact with the same URI silently join the old
// person. Done only after a source has deleted it, so that a failed deletion
// keeps the person whole.
void leavePersonOfDeletedContact(const QString &contactUri)
{
    PersonManager *store = PersonManager::instance();
    if (store->personUriForContact(contactUri).isNull()) {
        return;
    }
    if (!store->unmergeContact(contactUri)) {
        qCWarning(AMITY_LOG) << "Deleted contact" << contactUri
                             << "could not be taken out of its person";
    }
}

QList<BasePersonsDataSource *> registeredSources()
{
    PersonPluginManagerPrivate *d = s_registry();
    QMutexLocker locker(&d->mutex);
    return d->dataSourcePlugins.values();
}
} // namespace

// Runs while the application object is being destroyed, when data sources can
// still use it; static destruction, afterwards, would be too late for that.
static void deleteRegisteredSources()
{
    if (s_registry.exists()) {
        PersonPluginManager::setDataSourcePlugins({});
    }
}

PersonPluginManagerPrivate::PersonPluginManagerPrivate()
{
    qAddPostRoutine(deleteRegisteredSources);
}

PersonPluginManagerPrivate::~PersonPluginManagerPrivate()
{
    qDeleteAll(distinctSources(dataSourcePlugins));
}

void PersonPluginManagerPrivate::waitForDiscoveryElsewhere(RegistryLocker &locker)
{
    Q_UNUSED(locker)
    while (loading && loadingThread != QThread::currentThread()) {
        loadingFinished.wait(&mutex);
    }
}

void PersonPluginManagerPrivate::loadIfNeeded(RegistryLocker &locker)
{
    waitForDiscoveryElsewhere(locker);
    if (m_loadedDataSourcePlugins || !autoloadDataSourcePlugins || loading) {
        return;
    }
    discover(locker);
}

void PersonPluginManagerPrivate::loadDataSourcePlugins()
{
    QMutexLocker locker(&mutex);
    waitForDiscoveryElsewhere(locker);
    if (!loading) {
        discover(locker);
    }
}

void PersonPluginManagerPrivate::discover(RegistryLocker &locker)
{
    // Marked before the lock is let go, so that no other caller starts a
    // discovery of its own in the meantime.
    loading = true;
    loadingThread = QThread::currentThread();
    locker.unlock();

    QVector<QPair<QString, BasePersonsDataSource *>> discovered;
    const QVector<Amity::PluginMetaData> plugins =
        Amity::PluginMetaData::findPlugins(QStringLiteral("amity/datasource"));
    for (const Amity::PluginMetaData &data : plugins) {
        const auto result = Amity::PluginFactory::instantiatePlugin<BasePersonsDataSource>(data);
        if (!result) {
            qCWarning(AMITY_LOG) << "Failed to create data source " << result.errorText
                                 << data.fileName();
            continue;
        }
        discovered.append(qMakePair(result.plugin->dataSourceId(), result.plugin));
    }

    locker.relock();
    for (const auto &entry : qAsConst(discovered)) {
        if (dataSourcePlugins.contains(entry.first)) {
            qCDebug(AMITY_LOG) << "Plugin" << entry.first
                               << "was already loaded manually, ignoring...";
            entry.second->deleteLater();
        } else {
            dataSourcePlugins.insert(entry.first, entry.second);
        }
    }
    m_loadedDataSourcePlugins = true;
    loading = false;
    loadingThread = nullptr;
    loadingFinished.wakeAll();
}

namespace Amity
{

void PersonPluginManager::setAutoloadDataSourcePlugins(bool autoload)
{
    PersonPluginManagerPrivate *d = s_registry();
    QMutexLocker locker(&d->mutex);
    d->autoloadDataSourcePlugins = autoload;
}

void PersonPluginManager::setDataSourcePlugins(
    const QHash<QString, BasePersonsDataSource *> &dataSources)
{
    PersonPluginManagerPrivate *d = s_registry();
    QSet<BasePersonsDataSource *> replaced;
    {
        QMutexLocker locker(&d->mutex);
        replaced = distinctSources(d->dataSourcePlugins);
        d->dataSourcePlugins = withoutNullSources(dataSources);
        d->m_loadedDataSourcePlugins = true;
        // A source that is part of the new table stays alive.
        replaced.subtract(distinctSources(d->dataSourcePlugins));
    }
    // Outside the lock: a destructor may call back into the registry.
    qDeleteAll(replaced);
}

void PersonPluginManager::addDataSource(const QString &dataSourceId, BasePersonsDataSource *source)
{
    if (!source) {
        qCWarning(AMITY_LOG) << "Ignoring a null data source registered as" << dataSourceId;
        return;
    }
    PersonPluginManagerPrivate *d = s_registry();
    QMutexLocker locker(&d->mutex);
    const auto existing = d->dataSourcePlugins.constFind(dataSourceId);
    if (existing == d->dataSourcePlugins.cend()) {
        d->dataSourcePlugins.insert(dataSourceId, source);
        return;
    }
    BasePersonsDataSource *previous = existing.value();
    if (previous == source) {
        return;
    }
    qCWarning(AMITY_LOG) << "Attempting to load data source that is already loaded, overriding!";
    d->dataSourcePlugins.insert(dataSourceId, source);
    // The replaced source may still be registered under another identifier.
    if (!distinctSources(d->dataSourcePlugins).contains(previous)) {
        previous->deleteLater();
    }
}

BasePersonsDataSource *PersonPluginManager::dataSource(const QString &dataSourceId)
{
    PersonPluginManagerPrivate *d = s_registry();
    QMutexLocker locker(&d->mutex);
    d->loadIfNeeded(locker);
    return d->dataSourcePlugins.value(dataSourceId);
}

QList<BasePersonsDataSource *> PersonPluginManager::dataSourcePlugins()
{
    PersonPluginManagerPrivate *d = s_registry();
    QMutexLocker locker(&d->mutex);
    d->loadIfNeeded(locker);
    return d->dataSourcePlugins.values();
}

// The sources are asked outside the lock, so that they may use the registry.
bool PersonPluginManager::addContact(const QVariantMap &properties)
{
    bool added = false;
    const QList<BasePersonsDataSource *> sources = registeredSources();
    for (BasePersonsDataSource *source : sources) {
        if (auto *editable = qobject_cast<BasePersonsDataSourceV2 *>(source)) {
            if (editable->addContact(properties)) {
                added = true;
            }
        }
    }
    return added;
}

bool PersonPluginManager::deleteContact(const QString &contactUri)
{
    bool deleted = false;
    const QList<BasePersonsDataSource *> sources = registeredSources();
    for (BasePersonsDataSource *source : sources) {
        if (auto *editable = qobject_cast<BasePersonsDataSourceV2 *>(source)) {
            if (editable->deleteContact(contactUri)) {
                deleted = true;
            }
        }
    }
    if (deleted) {
        leavePersonOfDeletedContact(contactUri);
    }
    return deleted;
}

} // namespace Amity
