// Amity::Backend from outside: headers, a plug-in found by discovery and
// loaded through the factory, the contact monitors, a job, the translation lookup.
#include <amity/abstractcontact.h>
#include <amity/basepersonsdatasource.h>
#include <amity/job.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>
#include <amity/translation.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace
{
class NothingJob : public Amity::Job
{
public:
    void start() override
    {
        // Queued so that the result comes after start() has returned. Emitted directly, it would
        // call quit() on a loop that is not running yet, and the later exec() would never end.
        QMetaObject::invokeMethod(
            this, [this] { emitResult(); }, Qt::QueuedConnection);
    }
};

bool fail(const char *what)
{
    std::fprintf(stderr, "Backend check failed: %s\n", what);
    return false;
}
} // namespace

bool checkBackend()
{
    // Replaces the whole search path, so plug-ins installed elsewhere cannot disturb the expected
    // count of one.
    QCoreApplication::setLibraryPaths({QStringLiteral(AMITY_CONSUMER_PLUGINDIR)});
    const auto plugins =
        Amity::PluginMetaData::findPlugins(QStringLiteral("amityconsumer/datasource"));
    // The size is tested first because first() must not be called on an empty list.
    if (plugins.size() != 1 || plugins.first().pluginId() != QLatin1String("consumer")) {
        return fail("plug-in discovery");
    }
    const auto result =
        Amity::PluginFactory::instantiatePlugin<Amity::BasePersonsDataSource>(plugins.first());
    if (!result) {
        std::fprintf(stderr, "%s\n", qPrintable(result.errorString));
        return fail("plug-in instantiation");
    }
    // The plug-in was created without a parent, so the unique_ptr is its owner from here on.
    const std::unique_ptr<Amity::BasePersonsDataSource> source(result.plugin);

    const QSharedPointer<Amity::AllContactsMonitor> monitor = source->allContactsMonitor();
    QEventLoop loop;
    QObject::connect(monitor.data(), &Amity::AllContactsMonitor::initialFetchComplete, &loop,
                     &QEventLoop::quit);
    // A fetch that has already completed will not signal again, and waiting for it would block
    // forever.
    if (!monitor->isInitialFetchComplete()) {
        loop.exec();
    }
    const auto contacts = monitor->contacts();
    if (!monitor->initialFetchSuccess() || contacts.size() != 1
        || contacts.first()->customProperty(Amity::AbstractContact::NameProperty).toString()
            != QLatin1String("Outside Contact")) {
        return fail("contacts of the plug-in");
    }
    // The temporary shared pointer keeps the contact monitor alive until the whole condition has
    // been evaluated.
    if (!source->contactMonitor(QStringLiteral("consumer:1"))->contact()) {
        return fail("contact monitor");
    }

    bool jobDone = false;
    auto *job = new NothingJob;
    QObject::connect(job, &Amity::Job::result, &loop, [&] {
        jobDone = true;
        loop.quit();
    });
    job->start();
    loop.exec();
    if (!jobDone) {
        return fail("job");
    }

    if (Amity::translate("%1 contacts", 1) != QLatin1String("1 contacts")) {
        return fail("translation lookup");
    }
    return true;
}
