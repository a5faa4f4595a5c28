/*
 * Checks how a PixmapSequence is cut from a sheet, loaded from a themed icon or drawn as a
 * spinner, and how PixmapSequenceWidget plays it. Sheets are painted in memory with one flat
 * colour per cell, so a frame can be recognised by its centre pixel. initTestCase() installs a
 * temporary icon theme for the whole process, and themedIcon() writes its images there before
 * looking them up. The widget tests poll until frames have advanced, because playback depends on
 * elapsed time.
 */
#include <amity/pixmapsequence.h>
#include <amity/pixmapsequencewidget.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "screenshot.h"

using Amity::PixmapSequence;
using Amity::PixmapSequenceWidget;

namespace
{
// A sheet of frames, each filled with one colour; an invalid colour leaves the cell transparent.
QPixmap makeSheet(const QVector<QColor> &cells, int columns, int frame)
{
    // Rounds up so that a partly filled last row still gets its space: 3 cells in 2 columns give
    // (3 + 1) / 2 = 2 rows. The column count must be at least 1.
    const int rows = (cells.size() + columns - 1) / columns;
    QPixmap sheet(columns * frame, rows * frame);
    // A new pixmap has undefined content, so without this fill the skipped cells could hold stray
    // pixels instead of being transparent.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (int i = 0; i < cells.size(); ++i) {
        if (cells[i].isValid()) {
            // Cells run row by row: with 2 columns and a frame of 10, cell 3 lands at x = 10, y =
            // 10.
            painter.fillRect((i % columns) * frame, (i / columns) * frame, frame, frame, cells[i]);
        }
    }
    return sheet;
}

// Samples one pixel, which is enough for flat frames: (5, 5) in a 10 by 10 frame, well away from
// the neighbouring cells.
QColor centreColour(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

int opaquePixels(const QImage &image)
{
    int count = 0;
    // The conversion gives each pixel an 8-bit alpha value to test. Partly transparent pixels
    // count too, since any alpha above 0 is accepted.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) > 0) {
                ++count;
            }
        }
    }
    return count;
}
} // namespace

class PixmapSequenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cutsSheet_data();
    void cutsSheet();
    void emptySequences();
    void themedIcon_data();
    void themedIcon();
    void drawnSpinnerWhenThemeHasNoIcon();
    void widgetAnimatesOnlyWhileShown();
    void widgetShowsFrame();

private:
    // Kept out of the slots section, because Qt Test runs private slots as test functions.
    void writeThemeIcon(const QString &name, const QPixmap &pixmap);

    // Removed from disk when the test object is destroyed, so the theme stays available to all the
    // tests.
    QTemporaryDir m_themeDir;
};

void PixmapSequenceTest::initTestCase()
{
    QVERIFY(m_themeDir.isValid());
    QVERIFY(QDir().mkpath(m_themeDir.filePath(QStringLiteral("amitytest/22x22/animations"))));
    QFile index(m_themeDir.filePath(QStringLiteral("amitytest/index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    // The section name must equal the entry in Directories and the folder created above, otherwise
    // the theme has no place to find the 22-pixel icons.
    index.write("[Icon Theme]\nName=amitytest\nDirectories=22x22/animations\n\n"
                "[22x22/animations]\nSize=22\nType=Fixed\n");
    // Closing flushes the index to disk before the theme is selected and read.
    index.close();
    // Replaces the search paths instead of adding to them, so the result does not depend on themes
    // installed there.
    QIcon::setThemeSearchPaths({m_themeDir.path()});
    QIcon::setThemeName(QStringLiteral("amitytest"));
}

void PixmapSequenceTest::writeThemeIcon(const QString &name, const QPixmap &pixmap)
{
    // PNG is lossless and keeps transparency, so colours read back from the theme can be compared
    // exactly.
    QVERIFY(pixmap.save(m_themeDir.filePath(QStringLiteral("amitytest/22x22/animations/") + name
                                            + QStringLiteral(".png"))));
}

void PixmapSequenceTest::cutsSheet_data()
{
    QTest::addColumn<QVector<QColor>>("cells");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QVector<QColor>>("frames");

    // A default-constructed QColor is invalid, which makeSheet() takes as a cell to leave
    // transparent.
    const QColor none;
    QTest::newRow("vertical strip") << QVector<QColor>{Qt::red, Qt::green, Qt::blue} << 1
                                    << QVector<QColor>{Qt::red, Qt::green, Qt::blue};
    QTest::newRow("horizontal strip")
        << QVector<QColor>{Qt::red, Qt::green} << 2 << QVector<QColor>{Qt::red, Qt::green};
    QTest::newRow("grid, row after row")
        << QVector<QColor>{Qt::red, Qt::green, Qt::blue, Qt::yellow} << 2
        << QVector<QColor>{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QTest::newRow("transparent cells left out") << QVector<QColor>{none, Qt::red, Qt::green, none}
                                                << 2 << QVector<QColor>{Qt::red, Qt::green};
}

void PixmapSequenceTest::cutsSheet()
{
    QFETCH(QVector<QColor>, cells);
    QFETCH(int, columns);
    QFETCH(QVector<QColor>, frames);

    // The cell size passed to makeSheet() equals the frame size, so each cell is one candidate
    // frame.
    const PixmapSequence sequence(makeSheet(cells, columns, 10), QSize(10, 10));
    QVERIFY(sequence.isValid());
    QCOMPARE(sequence.frameSize(), QSize(10, 10));
    // Compared with the expected frames, not the cells: in the last data row 4 cells yield 2
    // frames, numbered 0 and 1 without gaps.
    QCOMPARE(sequence.frameCount(), frames.size());
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(sequence.frameAt(i).size(), QSize(10, 10));
        QCOMPARE(centreColour(sequence.frameAt(i)), frames[i]);
    }
    // An index just past the end or below zero gives a null pixmap.
    QVERIFY(sequence.frameAt(frames.size()).isNull());
    QVERIFY(sequence.frameAt(-1).isNull());
}

void PixmapSequenceTest::emptySequences()
{
    QVERIFY(PixmapSequence().isEmpty());
    QVERIFY(!PixmapSequence().frameSize().isValid());
    // A 10 by 10 sheet has no room for even one 20 by 20 frame, so nothing is cut from it.
    QVERIFY(PixmapSequence(makeSheet({Qt::red}, 1, 10), QSize(20, 20)).isEmpty());
    QVERIFY(PixmapSequence(QPixmap(), QSize(10, 10)).isEmpty());
    // A size of zero for an icon, or a negative one for the spinner, gives no frames instead of
    // falling back to a default size.
    QVERIFY(PixmapSequence(QStringLiteral("process-working"), 0).isEmpty());
    QVERIFY(PixmapSequence::drawnSpinner(-3).isEmpty());
}

void PixmapSequenceTest::themedIcon_data()
{
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QPixmap>("image");
    QTest::addColumn<int>("frameCount");

    // One column of four 22-pixel cells is 22 wide and 88 high, hence 88 / 22 = 4 frames.
    QTest::newRow("strip of four")
        << QStringLiteral("amity-strip")
        << makeSheet({Qt::red, Qt::green, Qt::blue, Qt::yellow}, 1, 22) << 4;
    // A single picture is turned step by step.
    QTest::newRow("one still picture")
        << QStringLiteral("amity-still") << makeSheet({Qt::red}, 1, 22) << 12;
}

void PixmapSequenceTest::themedIcon()
{
    QFETCH(QString, iconName);
    QFETCH(QPixmap, image);
    QFETCH(int, frameCount);

    writeThemeIcon(iconName, image);
    // Needed to tell the cases apart: an unknown name yields the drawn spinner, which also has 12
    // frames of 22 by 22, just like the still picture.
    QVERIFY(QIcon::hasThemeIcon(iconName));
    const PixmapSequence sequence(iconName, 22);
    QCOMPARE(sequence.frameCount(), frameCount);
    QCOMPARE(sequence.frameSize(), QSize(22, 22));
    // Only the strip has a known colour for each frame; its first and last cells show that the
    // order is kept.
    if (frameCount == 4) {
        QCOMPARE(centreColour(sequence.frameAt(0)), QColor(Qt::red));
        QCOMPARE(centreColour(sequence.frameAt(3)), QColor(Qt::yellow));
    }
    for (int i = 0; i < sequence.frameCount(); ++i) {
        QCOMPARE(sequence.frameAt(i).size(), QSize(22, 22));
        QVERIFY(opaquePixels(sequence.frameAt(i).toImage()) > 0);
    }
}

void PixmapSequenceTest::drawnSpinnerWhenThemeHasNoIcon()
{
    const QString name = QStringLiteral("amity-no-such-icon");
    QVERIFY(!QIcon::hasThemeIcon(name));
    const PixmapSequence sequence(name, 22);
    QCOMPARE(sequence.frameCount(), 12);
    QCOMPARE(sequence.frameSize(), QSize(22, 22));
    for (int i = 0; i < sequence.frameCount(); ++i) {
        // The threshold is 20 of 22 * 22 = 484 pixels, so a few stray dots do not pass. The
        // message names the failing frame.
        QVERIFY2(opaquePixels(sequence.frameAt(i).toImage()) > 20, qPrintable(QString::number(i)));
    }
    // Consecutive frames differ, or nothing would seem to move.
    QVERIFY(sequence.frameAt(0).toImage() != sequence.frameAt(1).toImage());
}

void PixmapSequenceTest::widgetAnimatesOnlyWhileShown()
{
    const PixmapSequence sequence = PixmapSequence::drawnSpinner(22);
    PixmapSequenceWidget hidden(sequence);
    hidden.setInterval(10);
    QCOMPARE(hidden.interval(), 10);
    QCOMPARE(hidden.sizeHint(), QSize(22, 22));

    PixmapSequenceWidget shown(sequence);
    shown.setInterval(10);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    // While the shown widget moves through several frames, the hidden one stays put.
    QTRY_VERIFY(shown.currentFrame() >= 3);
    // Both widgets have the same sequence and interval, so the time in which one reached frame 3
    // would have moved the other as well.
    QCOMPARE(hidden.currentFrame(), 0);

    shown.hide();
    // Read after hide(), so that a step taken before hiding is not mistaken for one taken while
    // hidden.
    const int frameWhenHidden = shown.currentFrame();
    hidden.show();
    QTRY_VERIFY(hidden.currentFrame() >= 3);
    QCOMPARE(shown.currentFrame(), frameWhenHidden);

    // A new sequence starts over at its first frame.
    hidden.setSequence(PixmapSequence::drawnSpinner(16));
    // The widget had reached frame 3 or later, and no events are processed between the call and
    // this check, so 0 can only come from the restart.
    QCOMPARE(hidden.currentFrame(), 0);
    QCOMPARE(hidden.sizeHint(), QSize(16, 16));
}

void PixmapSequenceTest::widgetShowsFrame()
{
    QWidget window;
    window.setAutoFillBackground(true);
    auto *busy =
        new PixmapSequenceWidget(PixmapSequence(QStringLiteral("amity-no-such-icon"), 22), &window);
    // Larger than the 22-pixel frame, which leaves room around the drawing.
    busy->setGeometry(0, 0, 40, 40);
    window.resize(40, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();
    // The corner pixel stands for the background, so the count below relies on the frame not
    // reaching it.
    const QColor background = image.pixelColor(0, 0);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            drawn += image.pixelColor(x, y) != background ? 1 : 0;
        }
    }
    QVERIFY2(drawn > 20, "the busy indicator draws nothing");
    QVERIFY(!saveScreenshot(&window, QStringLiteral("busy-indicator")).isEmpty());
}

// Creates the QApplication that pixmaps and widgets need before any test runs.
QTEST_MAIN(PixmapSequenceTest)
#include "tst_pixmapsequence.moc"
