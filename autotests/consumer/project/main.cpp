// Runs one check per Amity component the project was configured with.
#ifdef AMITY_CONSUMER_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdio>

// The check list is a series of X(name) entries. Here each becomes a declaration: X(Core) gives
// bool checkCore();.
#define X(component) bool check##component();
AMITY_CONSUMER_CHECKS
#undef X

int main(int argc, char **argv)
{
#ifdef AMITY_CONSUMER_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    bool ok = true;
// The same list now makes the calls. Each check runs before ok is consulted, so one failure does
// not skip the rest.
#define X(component) \
    { \
        const bool passed = check##component(); \
        std::printf("%s: %s\n", #component, passed ? "ok" : "FAILED"); \
        ok = ok && passed; \
    }
    AMITY_CONSUMER_CHECKS
#undef X
    return ok ? 0 : 1;
}
