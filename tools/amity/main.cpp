#include "commandregistry.h"

#include "programtranslations_p.h"

#include <amity/translation.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace
{
const char s_outOfMemory[] = "amity: out of memory; the command was stopped\n";

// Reports running out of memory in one line, written without allocating.
void reportOutOfMemory()
{
    std::fflush(stdout);
    std::fputs(s_outOfMemory, stderr);
}

// An allocation that fails on a worker thread (the vCard source reads its
// files on several) ends the process through std::terminate(), whichever
// thread it was: one line and exit 1 for that, as on the main thread.
[[noreturn]] void onTerminate()
{
    bool outOfMemory = false;
    if (const std::exception_ptr exception = std::current_exception()) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (outOfMemory) {
        reportOutOfMemory();
        std::_Exit(1);
    }
    std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    std::set_terminate(onTerminate);
    // No GUI application: the tool runs without a display. Nothing here
    // creates pixmaps; pictures are only described, never drawn.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("amity"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMITY_VERSION_STRING));
    // Library warnings (a card that does not parse, a failed merge) name their
    // category, so that they are not taken for the tool's own "amity: " errors.
    // The environment's QT_MESSAGE_PATTERN still takes precedence.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    // The catalogues beside the program, and Qt's own texts in the same language.
    Amity::installProgramTranslations();

    // Qt reports a failed allocation by throwing std::bad_alloc. The libraries
    // throw nothing else, and nothing catches it on the way: one line instead
    // of an abort. The line is written without allocating; what the command
    // wrote before stays written, since every change is complete once stored.
    try {
        const AmityTool::CommandRegistry registry;
        return registry.execute(QCoreApplication::arguments());
    } catch (const std::bad_alloc &) {
        reportOutOfMemory();
        return 1;
    }
}
