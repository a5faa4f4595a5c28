/*
 * Loads data-source plug-ins, waits for their contacts and prints each source as it finishes, so
 * the output follows the order of arrival. loadDataSources() fills m_sources, then start() gives
 * each source a handler that runs its course once and counts down m_pending; the last one emits
 * done(). The handlers keep pointers into m_sources, so no more sources may be loaded after
 * start().
 */
#include "contactlister.h"

#include <amity/abstractcontact.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

using Amity::AbstractContact;

ContactLister::ContactLister(QTextStream &out, QObject *parent)
    : QObject(parent)
    , m_out(out)
{
}

ContactLister::~ContactLister() = default;

int ContactLister::loadDataSources(const QString &pluginNamespace)
{
    const QVector<Amity::PluginMetaData> plugins =
        Amity::PluginMetaData::findPlugins(pluginNamespace);
    for (const Amity::PluginMetaData &data : plugins) {
        const auto result =
            Amity::PluginFactory::instantiatePlugin<Amity::BasePersonsDataSource>(data);
        if (!result) {
            // A plug-in that cannot be instantiated is only reported; it does not affect
            // allSucceeded().
            m_out << "Skipping " << data.fileName() << ": " << result.errorText << '\n';
            continue;
        }
        Source source;
        source.dataSource.reset(result.plugin);
        source.fileName = data.fileName();
        m_sources.push_back(std::move(source));
    }
    // Counts every source held, including those from earlier calls.
    return int(m_sources.size());
}

void ContactLister::start()
{
    m_pending = int(m_sources.size());
    if (m_pending == 0) {
        // Queued, so that done() arrives from the event loop here too, after the caller has
        // entered it.
        QMetaObject::invokeMethod(this, &ContactLister::done, Qt::QueuedConnection);
        return;
    }
    for (Source &source : m_sources) {
        source.monitor = source.dataSource->allContactsMonitor();
        Amity::AllContactsMonitor *monitor = source.monitor.data();
        Source *current = &source;
        // A source may report its first fetch again; count it once.
        const auto finish = [this, current](bool success) {
            if (current->reported) {
                return;
            }
            current->reported = true;
            if (!success) {
                m_allSucceeded = false;
                m_out << "Data source " << current->dataSource->dataSourceId()
                      << " failed to load\n";
            } else {
                printSource(*current);
            }
            sourceFinished();
        };
        // A fetch that is already complete is handled through the event loop, so no source is
        // printed and done() is not emitted while this loop is still connecting the others.
        if (monitor->isInitialFetchComplete()) {
            const bool success = monitor->initialFetchSuccess();
            QMetaObject::invokeMethod(
                this, [finish, success] { finish(success); }, Qt::QueuedConnection);
        } else {
            connect(monitor, &Amity::AllContactsMonitor::initialFetchComplete, this, finish);
        }
    }
}

bool ContactLister::allSucceeded() const
{
    return m_allSucceeded;
}

void ContactLister::printSource(const Source &source)
{
    const QMap<QString, AbstractContact::Ptr> contacts = source.monitor->contacts();
    m_out << "Data source \"" << source.dataSource->dataSourceId() << "\" (" << source.fileName
          << "): " << contacts.size() << " contacts\n";
    // QMap iterates in key order, so contacts are sorted by URI as text: example:10 comes before
    // example:2.
    for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
        const QString name = it.value()->customProperty(AbstractContact::NameProperty).toString();
        const QString email = it.value()->customProperty(AbstractContact::EmailProperty).toString();
        m_out << "  " << name << " <" << email << ">  " << it.key() << '\n';
    }
    m_out.flush();
}

void ContactLister::sourceFinished()
{
    if (--m_pending == 0) {
        Q_EMIT done();
    }
}
