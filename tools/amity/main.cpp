#include "commandregistry.h"

#include <amity/translation.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

// Where Qt keeps the translations of its own texts.
QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// A command run from the build tree, or from an install that was moved,
// speaks the language of the catalogues laid out beside it (bin/../share/locale)
// rather than of those in the folder it was built for.
void useCataloguesBesideProgram()
{
    const QDir besideProgram(QCoreApplication::applicationDirPath()
                             + QLatin1String("/../share/locale"));
    if (besideProgram.exists()
        && besideProgram.canonicalPath() != QDir(Amity::translationDirectory()).canonicalPath()) {
        Amity::setTranslationDirectory(besideProgram.absolutePath());
    }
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
    useCataloguesBesideProgram();
    // The texts of Qt's command-line parser (the "Options:" of --help, its
    // errors) in the language of the command's own, from the Qt translations
    // Debian ships in qttranslations5-l10n; English when they are missing.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     qtTranslationsPath())) {
        QCoreApplication::installTranslator(&qtTexts);
    }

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
