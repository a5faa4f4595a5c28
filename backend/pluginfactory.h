/**
 * @file pluginfactory.h
 * Plug-in factories, and the macro AMITY_PLUGIN_CLASS_WITH_JSON with which a
 * plug-in declares its own.
 */
#ifndef AMITY_PLUGINFACTORY_H
#define AMITY_PLUGINFACTORY_H

#include <amity/amitybackend_export.h>
#include <amity/pluginmetadata.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtPlugin>

#include <memory>

/** The interface id every Amity plug-in factory is registered under. */
#define AMITY_PLUGINFACTORY_IID "org.amity.PluginFactory"

namespace Amity
{

class PluginFactoryPrivate;

/**
 * The object at the root of every Amity plug-in: it creates the plug-in's
 * object on request.
 *
 * Plug-in authors do not subclass it by hand; they write in their .cpp file
 * @code
 * AMITY_PLUGIN_CLASS_WITH_JSON(MyDataSource, "mydatasource.json")
 * #include "mydatasource.moc"
 * @endcode
 * where MyDataSource has a constructor MyDataSource(QObject *parent, const QVariantList &args)
 * and the JSON file reads { "Plugin": { "Id": "...", "Name": "..." } }.
 * Applications load plug-ins with instantiatePlugin().
 *
 * Threads: call instantiatePlugin() on the thread that is to use the new object,
 * which lives on the calling thread.
 */
class AMITYBACKEND_EXPORT PluginFactory : public QObject
{
    Q_OBJECT
public:
    /** Why an instantiation failed. */
    enum ResultErrorReason {
        /** It did not fail. */
        NoError = 0,
        /** The record is invalid or the file could not be loaded. */
        InvalidPlugin,
        /** The file loaded, but its root object is not an Amity plug-in factory. */
        InvalidFactory,
        /** The factory could not create an instance of the requested class. */
        CouldNotCreateInstance,
    };
    Q_ENUM(ResultErrorReason)

    /** The outcome of an instantiation: the object, or none with the reason why. */
    template<typename T>
    struct Result
    {
        /** The new object, owned by the caller (or by the parent that was passed); null on failure.
         */
        T *plugin = nullptr;
        /** Translated description of the failure. */
        QString errorText;
        /** Untranslated description of the failure. */
        QString errorString;
        /** Why the instantiation failed; NoError when it did not. */
        ResultErrorReason errorReason = NoError;

        /** True when an object was created. */
        explicit operator bool() const
        {
            return plugin != nullptr;
        }
    };

    /** Creates a factory, a child of @p parent; plug-ins make theirs with
     * AMITY_PLUGIN_CLASS_WITH_JSON. */
    explicit PluginFactory(QObject *parent = nullptr);
    ~PluginFactory() override;

    /** The record this factory was loaded from; invalid for a factory not loaded by loadFactory().
     */
    PluginMetaData metaData() const;

    /** Creates the plug-in's object if it is a T; null otherwise. */
    template<typename T>
    T *create(QObject *parent = nullptr, const QVariantList &args = QVariantList())
    {
        QObject *object = create(T::staticMetaObject.className(), parent, args);
        T *typed = castTo<T>(object);
        if (object && !typed) {
            delete object;
        }
        return typed;
    }

    /**
     * Loads the factory of the plug-in described by @p data. The factory
     * belongs to the loaded plug-in: never delete it.
     */
    static Result<PluginFactory> loadFactory(const PluginMetaData &data);

    /**
     * Loads the plug-in described by @p data and creates its object as a T with
     * @p parent and @p args. On failure the result holds no object, the error
     * texts and the reason, and a warning is logged.
     */
    template<typename T>
    static Result<T> instantiatePlugin(const PluginMetaData &data, QObject *parent = nullptr,
                                       const QVariantList &args = QVariantList())
    {
        Result<T> result;
        const Result<PluginFactory> factory = loadFactory(data);
        if (!factory) {
            result.errorText = factory.errorText;
            result.errorString = factory.errorString;
            result.errorReason = factory.errorReason;
            return result;
        }
        QObject *object = factory.plugin->create(T::staticMetaObject.className(), parent, args);
        result.plugin = castTo<T>(object);
        if (!result.plugin) {
            delete object;
            fillInstanceError(data, T::staticMetaObject.className(), &result.errorText,
                              &result.errorString);
            result.errorReason = CouldNotCreateInstance;
        }
        return result;
    }

protected:
    /**
     * Creates the plug-in's object, asked for as the class named @p iface, with
     * @p parent and @p args. Ownership passes to the caller. The macro
     * AMITY_PLUGIN_CLASS_WITH_JSON implements it.
     */
    virtual QObject *create(const char *iface, QObject *parent, const QVariantList &args) = 0;

private:
    // The meta-object cast; by class name as well, for a T whose meta-object was
    // compiled into both the plug-in and the program.
    template<typename T>
    static T *castTo(QObject *object)
    {
        if (T *typed = qobject_cast<T *>(object)) {
            return typed;
        }
        if (object && object->inherits(T::staticMetaObject.className())) {
            return static_cast<T *>(object);
        }
        return nullptr;
    }

    // Sets both texts for an object that is not of the class @p className, and logs it.
    static void fillInstanceError(const PluginMetaData &data, const char *className,
                                  QString *errorText, QString *errorString);

    Q_DISABLE_COPY(PluginFactory)
    Q_DECLARE_PRIVATE(PluginFactory)
    const std::unique_ptr<PluginFactoryPrivate> d_ptr;
};

} // namespace Amity

Q_DECLARE_INTERFACE(Amity::PluginFactory, AMITY_PLUGINFACTORY_IID)

/**
 * Declares the plug-in factory of a plug-in whose object is of class @p classname,
 * with the metadata in @p jsonFile (relative to the source file). Put it in the
 * plug-in's .cpp file and end that file with `#include "<basename>.moc"`.
 * @p classname must be an unqualified name (the factory's name is derived from it);
 * put the macro inside the class's namespace or after a using-declaration.
 */
#define AMITY_PLUGIN_CLASS_WITH_JSON(classname, jsonFile) \
    class classname##AmityFactory : public Amity::PluginFactory \
    { \
        Q_OBJECT \
        Q_PLUGIN_METADATA(IID AMITY_PLUGINFACTORY_IID FILE jsonFile) \
        Q_INTERFACES(Amity::PluginFactory) \
    public: \
        explicit classname##AmityFactory(QObject *parent = nullptr) \
            : Amity::PluginFactory(parent) \
        { \
        } \
\
    protected: \
        QObject *create(const char *iface, QObject *parent, const QVariantList &args) override \
        { \
            Q_UNUSED(iface) \
            return new classname(parent, args); \
        } \
    };

#endif
