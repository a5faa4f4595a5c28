// Runs one check per Amity component the project was configured with.
#include <QCoreApplication>

#include <cstdio>

#define X(component) bool check##component();
AMITY_CONSUMER_CHECKS
#undef X

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ok = true;
#define X(component)                                                                                   \
    {                                                                                                  \
        const bool passed = check##component();                                                        \
        std::printf("%s: %s\n", #component, passed ? "ok" : "FAILED");                                 \
        ok = ok && passed;                                                                             \
    }
    AMITY_CONSUMER_CHECKS
#undef X
    return ok ? 0 : 1;
}
