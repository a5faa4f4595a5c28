#ifndef AMITY_PERSONPLUGINMANAGER_H
#define AMITY_PERSONPLUGINMANAGER_H

#include <amity/amitycore_export.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace Amity
{

class BasePersonsDataSource;

/**
 * The process-wide registry of data sources, keyed by data-source identifier
 * (the scheme of the source's contact URIs).
 *
 * Unless switched off, the first call that asks for data sources discovers
 * every plug-in in the namespace "amity/datasource". Sources can also be
 * registered by hand; a hand-registered source wins over a plug-in with the
 * same identifier. The registry owns every source it holds.
 *
 * Threads: its functions may be called from any thread, the registry being guarded
 * by a lock; each source lives on the thread that discovered or made it and is
 * used there.
 */
class AMITYCORE_EXPORT PersonPluginManager
{
public:
    PersonPluginManager() = delete;

    /** Whether plug-ins are discovered on first use; effective only before that. */
    static void setAutoloadDataSourcePlugins(bool autoload);

    /**
     * Replaces all registered sources with @p dataSources, which the registry
     * then owns, and deletes the ones no longer registered. Plug-ins are never
     * discovered afterwards.
     */
    static void setDataSourcePlugins(const QHash<QString, BasePersonsDataSource *> &dataSources);

    /**
     * Registers @p source under @p dataSourceId; the registry takes ownership.
     * A different source already registered under that identifier is deleted
     * when the event loop next runs.
     */
    static void addDataSource(const QString &dataSourceId, BasePersonsDataSource *source);

    /** The source registered under @p dataSourceId, or null. The registry keeps ownership. */
    static BasePersonsDataSource *dataSource(const QString &dataSourceId);

    /** Every registered source, in no particular order. */
    static QList<BasePersonsDataSource *> dataSourcePlugins();

    /** Asks every source that can create contacts to add one; true if any did. */
    static bool addContact(const QVariantMap &properties);

    /**
     * Asks every source that can delete contacts to delete @p contactUri; true if
     * any did. A deleted contact that belonged to a stored person is then taken
     * out of it, announced like PersonManager::unmergeContact(); the person keeps
     * its other contacts.
     */
    static bool deleteContact(const QString &contactUri);
};

} // namespace Amity

#endif
