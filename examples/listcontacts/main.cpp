// amity-listcontacts: finds the data-source plug-ins installed under
// "amity/datasource" and prints each source's contacts once it has loaded them.

#include "contactlister.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

// Exits with 0 when every loaded source delivered its contacts, 1 when no source was found or one
// failed, and 2 when time ran out.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("amity-listcontacts"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the contacts of every Amity data-source plug-in."));
    parser.addHelpOption();
    const QCommandLineOption pluginDir(
        QStringLiteral("plugin-dir"),
        QStringLiteral("Also look for plug-ins in <dir> (searched first)."), QStringLiteral("dir"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up when the sources have not loaded after <seconds>."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOption(pluginDir);
    parser.addOption(timeout);
    parser.process(app);

    const QStringList extraDirs = parser.values(pluginDir);
    // addLibraryPath() puts its directory in front of the others, so the list is walked backwards:
    // for "--plugin-dir a --plugin-dir b", b is added first and a last, which leaves a searched
    // first.
    for (auto it = extraDirs.crbegin(); it != extraDirs.crend(); ++it) {
        QCoreApplication::addLibraryPath(QDir(*it).absolutePath());
    }

    QTextStream out(stdout);
    ContactLister lister(out);
    if (lister.loadDataSources(QStringLiteral("amity/datasource")) == 0) {
        out << "No data-source plug-ins found under amity/datasource\n";
        return 1;
    }
    // Connected before start(); the signal comes only once exec() runs, where exit() takes effect.
    QObject::connect(&lister, &ContactLister::done, &app,
                     [&] { app.exit(lister.allSucceeded() ? 0 : 1); });

    // A source that never reports its first fetch must not hang the program.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &app, [&] {
        out << "Gave up waiting for the data sources to load\n";
        out.flush();
        app.exit(2);
    });
    // Text that is not a number converts to 0, which is raised to 1, so "--timeout abc" waits one
    // second. Starting the timer before the lister makes time spent in start() count as well.
    giveUp.start(qMax(1, parser.value(timeout).toInt()) * 1000);

    lister.start();
    return app.exec();
}
