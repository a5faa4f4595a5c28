#include "commandregistry.h"

#include <QCoreApplication>

#include <cstdio>
#include <new>

int main(int argc, char **argv)
{
    // No GUI application: the tool runs without a display. Nothing here
    // creates pixmaps; pictures are only described, never drawn.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("amity"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMITY_VERSION_STRING));
    // Library warnings (a card that does not parse, a failed merge) name their
    // category, so that they are not taken for the tool's own "amity: " errors.
    // The environment's QT_MESSAGE_PATTERN still takes precedence.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));

    // Qt reports a failed allocation by throwing std::bad_alloc. The libraries
    // throw nothing else, and nothing catches it on the way: one line instead
    // of an abort. The line is written without allocating; what the command
    // wrote before stays written, since every change is complete once stored.
    try {
        const AmityTool::CommandRegistry registry;
        return registry.execute(QCoreApplication::arguments());
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fputs("amity: out of memory; the command was stopped\n", stderr);
        return 1;
    }
}
