#ifndef AMITY_PLUGINMETADATA_H
#define AMITY_PLUGINMETADATA_H

#include <amity/amitybackend_export.h>

#include <QJsonObject>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QVector>

#include <functional>

namespace Amity
{

class PluginMetaDataPrivate;

/**
 * The description of one installed plug-in: its file and the JSON metadata
 * compiled into it. Reading a record never loads the plug-in's code.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
class AMITYBACKEND_EXPORT PluginMetaData
{
public:
    /** An invalid record. */
    PluginMetaData();
    /**
     * Reads the metadata of the plug-in file @p fileName. The record is invalid
     * when the file is not an Amity plug-in.
     */
    explicit PluginMetaData(const QString &fileName);
    /** Copies the record @p other. */
    PluginMetaData(const PluginMetaData &other);
    /** Takes over the record of @p other, which may then only be assigned to or destroyed. */
    PluginMetaData(PluginMetaData &&other) noexcept;
    /** Copies the record @p other. */
    PluginMetaData &operator=(const PluginMetaData &other);
    /** Takes over the record of @p other, which may then only be assigned to or destroyed. */
    PluginMetaData &operator=(PluginMetaData &&other) noexcept;
    ~PluginMetaData();

    /** True when the record describes a loadable Amity plug-in. */
    bool isValid() const;
    /** The absolute path of the plug-in file. */
    QString fileName() const;
    /** "Plugin"/"Id" of the metadata; the file's base name when that is missing. */
    QString pluginId() const;
    /** "Plugin"/"Name" of the metadata, untranslated. */
    QString name() const;
    /** The plug-in's JSON metadata as written by its author. */
    QJsonObject rawData() const;

    /** True when both records hold the same file and metadata. */
    bool operator==(const PluginMetaData &other) const;
    /** The opposite of operator==(). */
    bool operator!=(const PluginMetaData &other) const
    {
        return !(*this == other);
    }

    /**
     * Every plug-in installed under @p pluginNamespace (for example
     * "amity/datasource") that passes @p filter.
     *
     * Looks in "<dir>/<namespace>" for every dir of QCoreApplication::libraryPaths(),
     * then in the installed plug-in directory. The result is ordered by file name;
     * when two directories hold a plug-in of the same file name, the first
     * directory wins. Files that are no Amity plug-ins are skipped.
     */
    static QVector<PluginMetaData>
    findPlugins(const QString &pluginNamespace,
                std::function<bool(const PluginMetaData &)> filter = {});

private:
    QSharedDataPointer<PluginMetaDataPrivate> d;
};

} // namespace Amity

Q_DECLARE_TYPEINFO(Amity::PluginMetaData, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(Amity::PluginMetaData)

#endif
