/*
 * Turns a plug-in record into the live factory object of its library and words the failures.
 * loadFactory() checks the record, then the loading, then the type of the root object, and fills
 * both texts and the reason at the first check that fails. instantiatePlugin() in the header calls
 * it, asks the factory for an object, and comes back to fillInstanceError() when that gives
 * nothing usable. The factory keeps the record it was loaded with, guarded by a mutex because
 * loaders share the object.
 */
#include "pluginfactory.h"

#include "amityplatform_debug.h"
#include "translation.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPluginLoader>

namespace Amity
{

class PluginFactoryPrivate
{
public:
    // One factory object serves every loader of its file, from any thread.
    mutable QMutex mutex;
    // Stays a default, invalid record until loadFactory() stores one; a later load of the same
    // file overwrites it.
    PluginMetaData metaData;
};

PluginFactory::PluginFactory(QObject *parent)
    : QObject(parent)
    , d_ptr(new PluginFactoryPrivate)
{
}

PluginFactory::~PluginFactory() = default;

PluginMetaData PluginFactory::metaData() const
{
    Q_D(const PluginFactory);
    const QMutexLocker locker(&d->mutex);
    // The copy is made before the locker releases the mutex, so a concurrent loadFactory() cannot
    // change it halfway.
    return d->metaData;
}

PluginFactory::Result<PluginFactory> PluginFactory::loadFactory(const PluginMetaData &data)
{
    Result<PluginFactory> result;
    if (!data.isValid()) {
        result.errorString = QStringLiteral("Could not find plug-in %1").arg(data.fileName());
        result.errorText = translate("Could not find plug-in %1", data.fileName());
        result.errorReason = InvalidPlugin;
        qCWarning(AMITY_PLATFORM_LOG) << result.errorString;
        return result;
    }

    // The root object of a plug-in is owned by the plug-in instance and shared by
    // every loader of the same file: it is never deleted here.
    QPluginLoader loader(data.fileName());
    // Loads the library if needed. Destroying the loader does not unload it, so the returned
    // factory outlives this function.
    QObject *root = loader.instance();
    if (!root) {
        result.errorString = QStringLiteral("Could not load plug-in %1: %2")
                                 .arg(data.fileName(), loader.errorString());
        result.errorText =
            translate("Could not load plug-in %1: %2", data.fileName(), loader.errorString());
        result.errorReason = InvalidPlugin;
        qCWarning(AMITY_PLATFORM_LOG) << result.errorString;
        return result;
    }

    PluginFactory *factory = qobject_cast<PluginFactory *>(root);
    if (!factory) {
        result.errorString =
            QStringLiteral("The plug-in %1 does not provide an Amity plug-in factory")
                .arg(data.fileName());
        result.errorText =
            translate("The plug-in %1 does not provide an Amity plug-in factory", data.fileName());
        result.errorReason = InvalidFactory;
        qCWarning(AMITY_PLATFORM_LOG) << result.errorString;
        return result;
    }

    {
        PluginFactoryPrivate *d = factory->d_func();
        const QMutexLocker locker(&d->mutex);
        d->metaData = data;
    }
    result.plugin = factory;
    return result;
}

// Also reached when create() returned null, since castTo() gives null for that too.
void PluginFactory::fillInstanceError(const PluginMetaData &data, const char *className,
                                      QString *errorText, QString *errorString)
{
    const QString requested = QString::fromUtf8(className);
    *errorString = QStringLiteral("Could not create an instance of %1 from the plug-in %2")
                       .arg(requested, data.fileName());
    *errorText = translate("Could not create an instance of %1 from the plug-in %2", requested,
                           data.fileName());
    qCWarning(AMITY_PLATFORM_LOG) << *errorString;
}

} // namespace Amity
