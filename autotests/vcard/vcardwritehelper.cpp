// A second process for the vCard write tests: loads the vCard folder given on
// the command line and makes one change, as another program of the user would.
//   vcardwritehelper FOLDER delete URI
//   vcardwritehelper FOLDER set URI KEY VALUE
//   vcardwritehelper FOLDER add NAME     (a new card)
//   vcardwritehelper FOLDER count -      (prints the number of contacts)
// Prints "ok" and exits 0 when the source reported success, exits 1 otherwise.
// With AMITY_TEST_RUN_AS=UID:GID in the environment it first becomes that
// user and group (when started by root), as another user's program would be.
#include "vcarddatasource.h"

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include <grp.h>
#include <unistd.h>

// Becomes the user and group named by AMITY_TEST_RUN_AS; false when that fails.
static bool becomeTestUser()
{
    const QByteArray runAs = qgetenv("AMITY_TEST_RUN_AS");
    if (runAs.isEmpty()) {
        return true;
    }
    const QList<QByteArray> ids = runAs.split(':');
    if (ids.size() != 2) {
        return false;
    }
    const auto uid = uid_t(ids.at(0).toUInt());
    const auto gid = gid_t(ids.at(1).toUInt());
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

int main(int argc, char **argv)
{
    if (!becomeTestUser()) {
        std::perror("vcardwritehelper: cannot become the test user");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr,
                     "usage: vcardwritehelper FOLDER delete URI | FOLDER set URI KEY VALUE\n");
        return 2;
    }
    VCardDataSource source(nullptr, {arguments.at(1)});
    const QSharedPointer<Amity::AllContactsMonitor> monitor = source.allContactsMonitor();
    const QString &operation = arguments.at(2);
    const QString &uri = arguments.at(3);
    bool ok = false;
    if (operation == QLatin1String("count")) {
        std::printf("%d\n", int(monitor->contacts().size()));
        return 0;
    }
    if (operation == QLatin1String("delete")) {
        ok = source.deleteContact(uri);
    } else if (operation == QLatin1String("add")) {
        ok = source.addContact({{Amity::AbstractContact::NameProperty, uri}});
    } else if (operation == QLatin1String("set") && arguments.size() == 6) {
        auto *contact =
            dynamic_cast<Amity::AbstractEditableContact *>(monitor->contacts().value(uri).data());
        ok = contact && contact->setCustomProperty(arguments.at(4), arguments.at(5));
    } else {
        std::fprintf(stderr, "vcardwritehelper: unknown operation\n");
        return 2;
    }
    if (ok) {
        std::printf("ok\n");
    }
    return ok ? 0 : 1;
}
