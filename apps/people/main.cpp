#include "mainwindow.h"

#include "personlistproxymodel.h"
#include <amity/translation.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLibraryInfo>
#include <QListView>
#include <QLocale>
#include <QPixmap>
#include <QSize>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace
{

// Right after the first load the list's size and scroll range are not laid
// out yet, and that layout undoes scrolling to the person selected from the
// command line: scroll to it once more after it.
void scrollToSelectionOnceLaidOut(AmityPeople::MainWindow *window)
{
    QTimer::singleShot(0, window, [window] {
        QListView *list = window->personList();
        if (list->currentIndex().isValid()) {
            list->scrollTo(list->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    });
}

// Selects the requested person (or the first one), lets the deferred layout
// and deletions run, then saves the window as a PNG and ends the event loop.
void takeScreenshot(AmityPeople::MainWindow *window, const QString &select, const QString &fileName)
{
    if (!select.isEmpty()) {
        if (!window->selectPerson(select)) {
            std::fprintf(stderr, "amity-people: no person or contact has the URI \"%s\"\n",
                         select.toUtf8().constData());
        }
    } else if (window->filterModel()->rowCount() > 0) {
        window->personList()->setCurrentIndex(window->filterModel()->index(0, 0));
    }
    scrollToSelectionOnceLaidOut(window);
    QTimer::singleShot(0, window, [window, fileName] {
        const bool saved = window->grab().save(fileName, "PNG");
        if (!saved) {
            std::fprintf(stderr, "amity-people: could not write the screenshot to \"%s\"\n",
                         fileName.toUtf8().constData());
        }
        QCoreApplication::exit(saved ? 0 : 1);
    });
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

// Run from the build tree, or from an install that was moved, the app speaks
// the language of the catalogues laid out beside it (bin/../share/locale),
// as the amity command does.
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
    QApplication app(argc, argv);
    useCataloguesBesideProgram();
    // Qt's own texts (the OK and Cancel of dialogs, the line edits' menus) in
    // the language of the rest of the window, from the Qt translations
    // Debian ships in qttranslations5-l10n; English when they are missing.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     qtTranslationsPath())) {
        QCoreApplication::installTranslator(&qtTexts);
    }
    QApplication::setApplicationName(QStringLiteral("amity-people"));
    QApplication::setApplicationDisplayName(Amity::translateWithContext("@title", "Amity People"));
    QApplication::setDesktopFileName(QStringLiteral("org.amity.people"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Your contacts from every address book, merged into persons."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the window as a PNG image once the contacts have loaded, then quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption selectOption(
        QStringLiteral("select"),
        QStringLiteral("Select the person (or the person of the contact) URI."),
        QStringLiteral("URI"));
    const QCommandLineOption sizeOption(
        QStringLiteral("size"),
        QStringLiteral("Open the window at WIDTHxHEIGHT pixels (such as 800x600), whatever size it "
                       "had last time."),
        QStringLiteral("SIZE"));
    parser.addOption(screenshotOption);
    parser.addOption(selectOption);
    parser.addOption(sizeOption);
    parser.process(app);

    QSize size;
    if (parser.isSet(sizeOption)) {
        const QStringList parts = parser.value(sizeOption).split(QLatin1Char('x'));
        bool widthOk = false;
        bool heightOk = false;
        size = parts.size() == 2 ? QSize(parts.at(0).toInt(&widthOk), parts.at(1).toInt(&heightOk))
                                 : QSize();
        if (!widthOk || !heightOk || size.width() <= 0 || size.height() <= 0) {
            std::fprintf(stderr, "amity-people: --size takes WIDTHxHEIGHT, such as 800x600\n");
            return 2;
        }
    }

    AmityPeople::MainWindow window;
    if (size.isValid()) {
        window.resize(size);
    }
    window.show();

    const QString select = parser.value(selectOption);
    const bool screenshot = parser.isSet(screenshotOption);
    const QString fileName = parser.value(screenshotOption);
    if (screenshot || !select.isEmpty()) {
        const auto whenLoaded = [&window, select, screenshot, fileName] {
            if (screenshot) {
                takeScreenshot(&window, select, fileName);
            } else {
                window.selectPerson(select);
                scrollToSelectionOnceLaidOut(&window);
            }
        };
        if (window.isLoaded()) {
            QTimer::singleShot(0, &window, whenLoaded);
        } else {
            QObject::connect(&window, &AmityPeople::MainWindow::loaded, &window, whenLoaded);
        }
    }
    return app.exec();
}
