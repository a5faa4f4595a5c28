#ifndef AMITY_PERSONPLUGINMANAGER_P_H
#define AMITY_PERSONPLUGINMANAGER_P_H

#include <amity/amitycore_export.h>

#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// The lock on the registry's mutex; QMutexLocker is a class template from Qt 6 on.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using RegistryLocker = QMutexLocker<QMutex>;
#else
using RegistryLocker = QMutexLocker;
#endif

class QThread;

namespace Amity
{
class BasePersonsDataSource;
}

/**
 * The state of Amity::PersonPluginManager; one per process.
 *
 * The mutex guards everything below it. Plug-in objects are constructed with
 * the mutex released, so that a data source whose constructor calls back into
 * the registry neither blocks nor starts a second discovery.
 */
class AMITYCORE_EXPORT PersonPluginManagerPrivate
{
public:
    PersonPluginManagerPrivate();
    ~PersonPluginManagerPrivate();

    /** Discovers and registers the data-source plug-ins. Call without holding the mutex. */
    void loadDataSourcePlugins();

    /** Runs discovery if it is due; called with @p locker holding the mutex, returns with it held.
     */
    void loadIfNeeded(RegistryLocker &locker);

    QHash<QString, Amity::BasePersonsDataSource *> dataSourcePlugins;
    bool autoloadDataSourcePlugins = true;
    bool m_loadedDataSourcePlugins = false;
    QMutex mutex;

    // Discovery in progress, and on which thread: that thread's own calls go
    // on with the table as it is, other threads wait for the end.
    bool loading = false;
    QThread *loadingThread = nullptr;
    QWaitCondition loadingFinished;

private:
    // Both called and returning with @p locker holding the mutex.
    void waitForDiscoveryElsewhere(RegistryLocker &locker);
    void discover(RegistryLocker &locker);

    Q_DISABLE_COPY(PersonPluginManagerPrivate)
};

#endif
