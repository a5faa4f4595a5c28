/*
 * Points the text lookup at the catalogues beside the program, then adds the translations of Qt's
 * own texts. Both steps need the application object: the first for the program's directory, the
 * second as the translator's owner.
 */
#include "programtranslations_p.h"

#include "translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace
{
// Where Qt keeps the translations of its own texts.
QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

void useCataloguesBesideProgram()
{
    const QDir besideProgram(QCoreApplication::applicationDirPath()
                             + QLatin1String("/../share/locale"));
    // Canonical paths are compared because the path beside the program contains "..": a program
    // run from its installed place keeps its binding.
    if (besideProgram.exists()
        && besideProgram.canonicalPath() != QDir(Amity::translationDirectory()).canonicalPath()) {
        Amity::setTranslationDirectory(besideProgram.absolutePath());
    }
}

void installQtTranslations()
{
    QCoreApplication *application = QCoreApplication::instance();
    auto *qtTexts = new QTranslator(application); // owned by the application
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      qtTranslationsPath())) {
        QCoreApplication::installTranslator(qtTexts);
    } else {
        // Nothing was loaded, so the translator is not left behind as an idle child.
        delete qtTexts;
    }
}
} // namespace

namespace Amity
{

void installProgramTranslations()
{
    Q_ASSERT(QCoreApplication::instance());
    useCataloguesBesideProgram();
    installQtTranslations();
}

} // namespace Amity
