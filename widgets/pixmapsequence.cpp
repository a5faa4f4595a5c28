/*
 * Builds the frame list of an animation, from a themed icon, from a sheet image or by drawing.
 * Icon and sheet images both go through one cutting step that tiles the image and drops blank
 * cells. A single frame found in an icon is turned into a full rotation, and an icon that yields
 * nothing is replaced by a spinner drawn in the palette's text colour. The result sits in
 * implicitly shared data, which the accessors only read.
 */
#include "pixmapsequence.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSharedData>
#include <QVector>

#include <cmath>

namespace Amity
{

class PixmapSequencePrivate : public QSharedData
{
public:
    // Stays at the default, invalid size as long as there are no frames; the constructors set it
    // only along with frames.
    QSize frameSize;
    QVector<QPixmap> frames;
};

namespace
{
// One full turn of either the rotated still or the drawn spinner, so neighbouring frames are 360 /
// 12 = 30 degrees apart.
constexpr int spinnerFrameCount = 12;
// Asking a themed icon for a pixmap far longer than wide (or wider than long)
// returns a strip of frames at its natural size instead of shrinking it.
constexpr int longestStrip = 64;

bool isFullyTransparent(const QPixmap &pixmap)
{
    if (!pixmap.hasAlphaChannel()) {
        return false;
    }
    // Converted to 32-bit ARGB so that each scan line can be read as an array of QRgb, whatever
    // format the pixmap had.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                return false;
            }
        }
    }
    return true;
}

QVector<QPixmap> cutFrames(const QPixmap &sheet, const QSize &frameSize)
{
    QVector<QPixmap> frames;
    // An empty frame size must stop here, because the sides are divisors below.
    if (sheet.isNull() || frameSize.isEmpty()) {
        return frames;
    }
    // Whole tiles only: a 100 × 70 sheet with 32 × 32 frames gives 3 columns and 2 rows, and the 4
    // pixels at the right and 6 at the bottom are ignored.
    const int columns = sheet.width() / frameSize.width();
    const int rows = sheet.height() / frameSize.height();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QPixmap frame = sheet.copy(column * frameSize.width(), row * frameSize.height(),
                                             frameSize.width(), frameSize.height());
            // Sheets often pad their last row, and some start with an idle frame.
            if (!isFullyTransparent(frame)) {
                frames.append(frame);
            }
        }
    }
    return frames;
}

QPixmap transparentPixmap(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A theme that ships one still picture of a spinner (rather than a sheet)
// expects it to be turned; turning it makes the animation.
QVector<QPixmap> rotatedFrames(const QPixmap &still)
{
    QVector<QPixmap> frames;
    frames.reserve(spinnerFrameCount);
    const QPointF centre(still.width() / 2.0, still.height() / 2.0);
    for (int i = 0; i < spinnerFrameCount; ++i) {
        QPixmap frame = transparentPixmap(still.size());
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the origin to the centre, turns, and moves it back, so that the picture spins
        // about its middle and not its top left corner. Frame 3 is turned by 90 degrees.
        painter.translate(centre);
        painter.rotate(i * 360.0 / spinnerFrameCount);
        painter.translate(-centre);
        painter.drawPixmap(0, 0, still);
        painter.end();
        frames.append(frame);
    }
    return frames;
}

QPixmap drawSpinnerFrame(int size, int headSpoke)
{
    QPixmap frame = transparentPixmap(QSize(size, size));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);

    QColor colour = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    const qreal innerRadius = size * 0.22;
    const qreal outerRadius = size * 0.42;
    QPen pen;
    // A tenth of the size, but at least 1.5 so that small spinners keep visible spokes: size 10
    // gives 1.5, size 32 gives 3.2.
    pen.setWidthF(qMax(1.5, size / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < spinnerFrameCount; ++spoke) {
        // The head spoke is opaque; the ones behind it fade out.
        const int distance = (headSpoke - spoke + spinnerFrameCount) % spinnerFrameCount;
        // An alpha in [0.2, 1]: a float, as Qt 6 takes it, holds it exactly enough.
        colour.setAlphaF(float(1.0 - distance * (0.8 / spinnerFrameCount)));
        pen.setColor(colour);
        painter.setPen(pen);
        const qreal angle = spoke * 2 * M_PI / spinnerFrameCount;
        // The y axis points down, so the negated cosine puts spoke 0 at the top and the spokes run
        // clockwise; spoke 3 points right.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * innerRadius, direction * outerRadius);
    }
    painter.end();
    return frame;
}

QVector<QPixmap> framesFromIcon(const QString &iconName, int frameSize)
{
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull()) {
        return {};
    }
    const QSize size(frameSize, frameSize);
    QVector<QPixmap> best;
    // Tries a tall strip and then a wide one and keeps whichever gives more frames; on a tie the
    // tall one stays.
    for (const QSize &request :
         {QSize(frameSize, frameSize * longestStrip), QSize(frameSize * longestStrip, frameSize)}) {
        const QVector<QPixmap> frames = cutFrames(icon.pixmap(request), size);
        if (frames.size() > best.size()) {
            best = frames;
        }
    }
    // One frame cannot animate by itself, so it is taken as a still picture to be turned.
    if (best.size() == 1) {
        return rotatedFrames(best.constFirst());
    }
    return best;
}
} // namespace

PixmapSequence::PixmapSequence()
    : d(new PixmapSequencePrivate)
{
}

PixmapSequence::PixmapSequence(const QString &iconName, int frameSize)
    : d(new PixmapSequencePrivate)
{
    if (frameSize < 1) {
        return;
    }
    d->frames = framesFromIcon(iconName, frameSize);
    // The assignment replaces the shared data as a whole, including the frame size, so nothing is
    // left to set afterwards.
    if (d->frames.isEmpty()) {
        *this = drawnSpinner(frameSize);
        return;
    }
    d->frameSize = QSize(frameSize, frameSize);
}

PixmapSequence::PixmapSequence(const QPixmap &sheet, const QSize &frameSize)
    : d(new PixmapSequencePrivate)
{
    d->frames = cutFrames(sheet, frameSize);
    // A sheet without a usable cell leaves the size invalid, in step with the empty frame list.
    if (!d->frames.isEmpty()) {
        d->frameSize = frameSize;
    }
}

// Defaulted here and not in the header, because copying and releasing the shared pointer need the
// complete private class.
PixmapSequence::PixmapSequence(const PixmapSequence &other) = default;
PixmapSequence &PixmapSequence::operator=(const PixmapSequence &other) = default;
PixmapSequence::~PixmapSequence() = default;

PixmapSequence PixmapSequence::drawnSpinner(int frameSize)
{
    PixmapSequence sequence;
    if (frameSize < 1) {
        return sequence;
    }
    sequence.d->frameSize = QSize(frameSize, frameSize);
    sequence.d->frames.reserve(spinnerFrameCount);
    // Moving the head one spoke on per frame makes the spinner appear to turn clockwise.
    for (int head = 0; head < spinnerFrameCount; ++head) {
        sequence.d->frames.append(drawSpinnerFrame(frameSize, head));
    }
    return sequence;
}

bool PixmapSequence::isValid() const
{
    return !d->frames.isEmpty();
}

bool PixmapSequence::isEmpty() const
{
    return d->frames.isEmpty();
}

QSize PixmapSequence::frameSize() const
{
    return d->frameSize;
}

int PixmapSequence::frameCount() const
{
    // Cut from one image, whose sides are ints: a frame per tile of it.
    return int(d->frames.size());
}

QPixmap PixmapSequence::frameAt(int index) const
{
    // value() gives a default-constructed, null pixmap for a negative or too large index, where
    // at() would assert.
    return d->frames.value(index);
}

} // namespace Amity
