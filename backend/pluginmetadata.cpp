/*
 * Reads plug-in records from library files and searches directories for them. A record built from
 * a file name goes through readPluginMetaData(), whose problem text decides whether it is valid.
 * findPlugins() builds such a record for each candidate file, keeps the valid ones and applies the
 * caller's filter at the end. Copies of a record share one data object, which is filled in the
 * constructor and only read afterwards.
 */
#include "pluginmetadata.h"

#include "amityplatform_debug.h"
#include "pluginfactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QLibrary>
#include <QMap>
#include <QPluginLoader>
#include <QSet>

namespace Amity
{

// Reference-counted data behind QSharedDataPointer: copying a record copies a pointer, and
// non-const access through d detaches first.
class PluginMetaDataPrivate : public QSharedData
{
public:
    QString fileName;
    QJsonObject metaData;
    bool valid = false;
};

namespace
{

// The metadata of @p fileName, as compiled in by Q_PLUGIN_METADATA; empty when
// the file is no plug-in or was built for another interface.
QJsonObject readPluginMetaData(const QString &fileName, QString *problem)
{
    const QPluginLoader loader(fileName);
    const QJsonObject all = loader.metaData();
    if (all.isEmpty()) {
        *problem = QStringLiteral("no plug-in metadata");
        return {};
    }
    if (all.value(QLatin1String("IID")).toString() != QLatin1String(AMITY_PLUGINFACTORY_IID)) {
        *problem =
            QStringLiteral("interface id is %1").arg(all.value(QLatin1String("IID")).toString());
        return {};
    }
    // Metadata without an author's JSON object gives an empty object but sets no problem: the
    // record is still valid, and pluginId() falls back to the file name.
    return all.value(QLatin1String("MetaData")).toObject();
}

QStringList pluginSearchDirectories(const QString &pluginNamespace)
{
    QStringList dirs;
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    for (const QString &path : libraryPaths) {
        dirs.append(path + QLatin1Char('/') + pluginNamespace);
    }
    // The order is the priority, because findPlugins() lets earlier directories win; the installed
    // directory therefore comes last.
    dirs.append(QStringLiteral(AMITY_INSTALLED_PLUGINDIR) + QLatin1Char('/') + pluginNamespace);
    return dirs;
}

} // namespace

PluginMetaData::PluginMetaData()
    : d(new PluginMetaDataPrivate)
{
}

PluginMetaData::PluginMetaData(const QString &fileName)
    : d(new PluginMetaDataPrivate)
{
    const QFileInfo info(fileName);
    // Set before the metadata is read, so that an invalid record can still name its file in the
    // messages of loadFactory().
    d->fileName = info.absoluteFilePath();
    QString problem;
    d->metaData = readPluginMetaData(d->fileName, &problem);
    // An empty problem means success, so each failing return in readPluginMetaData() has to set
    // one.
    d->valid = problem.isEmpty();
    if (!d->valid) {
        qCDebug(AMITY_PLATFORM_LOG) << "Not an Amity plug-in:" << d->fileName << problem;
    }
}

// Defaulted here and not in the header because QSharedDataPointer needs the complete
// PluginMetaDataPrivate to copy and delete it.
PluginMetaData::PluginMetaData(const PluginMetaData &other) = default;
PluginMetaData::PluginMetaData(PluginMetaData &&other) noexcept = default;
PluginMetaData &PluginMetaData::operator=(const PluginMetaData &other) = default;
PluginMetaData &PluginMetaData::operator=(PluginMetaData &&other) noexcept = default;
PluginMetaData::~PluginMetaData() = default;

bool PluginMetaData::isValid() const
{
    return d->valid;
}

QString PluginMetaData::fileName() const
{
    return d->fileName;
}

QString PluginMetaData::pluginId() const
{
    const QString id =
        d->metaData.value(QLatin1String("Plugin")).toObject().value(QLatin1String("Id")).toString();
    // A default record has no file to fall back on and returns the empty id. Otherwise baseName()
    // cuts at the first dot: "/x/foo.bar.so" gives "foo".
    if (!id.isEmpty() || d->fileName.isEmpty()) {
        return id;
    }
    return QFileInfo(d->fileName).baseName();
}

QString PluginMetaData::name() const
{
    return d->metaData.value(QLatin1String("Plugin"))
        .toObject()
        .value(QLatin1String("Name"))
        .toString();
}

QJsonObject PluginMetaData::rawData() const
{
    return d->metaData;
}

bool PluginMetaData::operator==(const PluginMetaData &other) const
{
    return d->valid == other.d->valid && d->fileName == other.d->fileName
        && d->metaData == other.d->metaData;
}

QVector<PluginMetaData>
PluginMetaData::findPlugins(const QString &pluginNamespace,
                            std::function<bool(const PluginMetaData &)> filter)
{
    // Keyed by file name: sorted, and the first directory that holds a plug-in
    // of that name keeps it. A file that is no plug-in claims no name.
    QMap<QString, PluginMetaData> pluginsByName;
    QSet<QString> visited;
    const QStringList dirs = pluginSearchDirectories(pluginNamespace);
    for (const QString &path : dirs) {
        const QString canonical = QDir(path).canonicalPath();
        // The canonical path is empty for a directory that does not exist. It also makes two
        // library paths that reach one directory through a symbolic link count once.
        if (canonical.isEmpty() || visited.contains(canonical)) {
            continue;
        }
        visited.insert(canonical);
        const QFileInfoList entries =
            QDir(canonical).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &entry : entries) {
            // isLibrary() judges by the file name's suffix alone. Both tests come before the
            // record is built, so a file hidden by an earlier directory is not even read.
            if (!QLibrary::isLibrary(entry.fileName())
                || pluginsByName.contains(entry.fileName())) {
                continue;
            }
            PluginMetaData data(entry.absoluteFilePath());
            if (data.isValid()) {
                pluginsByName.insert(entry.fileName(), data);
            }
        }
    }

    QVector<PluginMetaData> plugins;
    plugins.reserve(pluginsByName.size());
    for (const PluginMetaData &data : qAsConst(pluginsByName)) {
        // Filtering comes after the name clashes are settled: a plug-in the filter rejects still
        // hides one of the same file name in a later directory.
        if (!filter || filter(data)) {
            plugins.append(data);
        }
    }
    return plugins;
}

} // namespace Amity
