/*
 * Starts the contacts window and, when asked on the command line, selects a person or saves a
 * picture of the window and quits. The options are read before the window exists, so a wrong size
 * ends the program without showing it. Selecting and picturing have to wait until the contacts
 * have loaded, and both go through timers so that the list is laid out first. The picture's
 * success becomes the exit code.
 */
#include "mainwindow.h"

#include "personlistproxymodel.h"
#include "programtranslations_p.h"

#include <amity/translation.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QListView>
#include <QPixmap>
#include <QSize>
#include <QTimer>

#include <cstdio>

namespace
{

// Right after the first load the list's size and scroll range are not laid
// out yet, and that layout undoes scrolling to the person selected from the
// command line: scroll to it once more after it.
void scrollToSelectionOnceLaidOut(AmityPeople::MainWindow *window)
{
    // The window is the timer's context, so the call is dropped when the window goes first.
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
    // Queued after the scrolling above, so that the picture shows the list where it was scrolled
    // to.
    QTimer::singleShot(0, window, [window, fileName] {
        const bool saved = window->grab().save(fileName, "PNG");
        if (!saved) {
            std::fprintf(stderr, "amity-people: could not write the screenshot to \"%s\"\n",
                         fileName.toUtf8().constData());
        }
        // Ends app.exec() with this code, which main() returns: 0 when the picture was written, 1
        // when not.
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The catalogues beside the program, and Qt's own texts in the same language.
    Amity::installProgramTranslations();
    QApplication::setApplicationName(QStringLiteral("amity-people"));
    // Translated right here, like the option texts below, so the catalogues have to be installed
    // by now.
    QApplication::setApplicationDisplayName(Amity::translateWithContext("@title", "Amity People"));
    QApplication::setDesktopFileName(QStringLiteral("org.amity.people"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        Amity::translate("Your contacts from every address book, merged into persons."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        Amity::translate(
            "Save the window as a PNG image once the contacts have loaded, then quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption selectOption(
        QStringLiteral("select"),
        Amity::translate("Select the person (or the person of the contact) URI."),
        QStringLiteral("URI"));
    const QCommandLineOption sizeOption(
        QStringLiteral("size"),
        Amity::translate(
            "Open the window at WIDTHxHEIGHT pixels (such as 800x600), whatever size it "
            "had last time."),
        QStringLiteral("SIZE"));
    parser.addOption(screenshotOption);
    parser.addOption(selectOption);
    parser.addOption(sizeOption);
    // Handles --help, --version and unknown options itself and ends the program for them, before a
    // window is made.
    parser.process(app);

    QSize size;
    if (parser.isSet(sizeOption)) {
        const QStringList parts = parser.value(sizeOption).split(QLatin1Char('x'));
        bool widthOk = false;
        bool heightOk = false;
        // "800x600" gives two parts and both numbers parse. "800" gives one part, so both flags
        // stay false; "0x600" parses but fails the check for positive sizes.
        size = parts.size() == 2 ? QSize(parts.at(0).toInt(&widthOk), parts.at(1).toInt(&heightOk))
                                 : QSize();
        if (!widthOk || !heightOk || size.width() <= 0 || size.height() <= 0) {
            std::fprintf(stderr, "amity-people: --size takes WIDTHxHEIGHT, such as 800x600\n");
            return 2;
        }
    }

    AmityPeople::MainWindow window;
    // Without --size the size is still the invalid default, and the window keeps the geometry its
    // constructor restored.
    if (size.isValid()) {
        window.resize(size);
    }
    window.show();

    const QString select = parser.value(selectOption);
    const bool screenshot = parser.isSet(screenshotOption);
    const QString fileName = parser.value(screenshotOption);
    if (screenshot || !select.isEmpty()) {
        // The window is captured by reference, which holds because it lives in main() until the
        // event loop has ended; the rest is copied.
        const auto whenLoaded = [&window, select, screenshot, fileName] {
            if (screenshot) {
                takeScreenshot(&window, select, fileName);
            } else {
                window.selectPerson(select);
                scrollToSelectionOnceLaidOut(&window);
            }
        };
        // The window emits loaded() once, so connecting after that would wait for ever; a window
        // already loaded takes the timer instead.
        if (window.isLoaded()) {
            QTimer::singleShot(0, &window, whenLoaded);
        } else {
            QObject::connect(&window, &AmityPeople::MainWindow::loaded, &window, whenLoaded);
        }
    }
    return app.exec();
}
