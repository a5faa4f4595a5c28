// A second process for the cross-process model tests: it changes the person
// store that the test process uses (same database under the same
// XDG_DATA_HOME, same session bus) and exits.
//   amitytest_storehelper merge URI URI...   prints the person URI
//   amitytest_storehelper unmerge URI

#include <amity/personmanager.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <cstdio>

namespace
{

// A round trip to the bus daemon: the broadcasts sent before it have left
// this process once the reply is in, so exiting cannot drop them.
void flushBus()
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    QDBusConnection::sessionBus().call(ping);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s merge URI URI... | unmerge URI\n", argv[0]);
        return 2;
    }
    const QString command = args.takeFirst();
    bool ok = false;
    if (command == QLatin1String("merge")) {
        const QString personUri = PersonManager::instance()->mergeContacts(args);
        std::printf("%s\n", personUri.toUtf8().constData());
        ok = !personUri.isEmpty();
    } else if (command == QLatin1String("unmerge") && args.size() == 1) {
        ok = PersonManager::instance()->unmergeContact(args.first());
    } else {
        std::fprintf(stderr, "unknown command\n");
        return 2;
    }
    flushBus();
    return ok ? 0 : 1;
}
