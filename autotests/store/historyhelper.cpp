// Undoes the newest change of the persons database given, and kills itself
// with SIGKILL at the named step of the undo: what a crash or a power cut
// would leave behind.
//
//   historyhelper DATABASE STEP

#include "historystore_p.h"

#include <amity/history.h>
#include <amity/personmanager.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: historyhelper DATABASE STEP\n");
        return 2;
    }
    const QByteArray step = argv[2];
    HistoryStore::setFaultHook([step](const char *reached) {
        if (step == reached) {
            ::raise(SIGKILL);
        }
    });
    PersonManager::instance(QString::fromLocal8Bit(argv[1]));
    Amity::History history;
    const Amity::HistoryUndoResult result = history.undo();
    std::fprintf(stderr, "%s\n", qPrintable(result.message()));
    return result.isSuccess() ? 0 : 1;
}
