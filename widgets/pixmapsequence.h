#ifndef AMITY_PIXMAPSEQUENCE_H
#define AMITY_PIXMAPSEQUENCE_H

#include <amity/amitywidgets_export.h>

#include <QMetaType>
#include <QPixmap>
#include <QSharedDataPointer>
#include <QSize>
#include <QString>

namespace Amity
{

class PixmapSequencePrivate;

/**
 * The frames of an animation, all of one size: what a busy indicator shows one
 * after the other.
 *
 * Frames are usually cut from a themed icon such as "process-working", whose
 * image holds the frames side by side and row after row. When the theme has
 * no such icon, or it yields no usable frame, the sequence draws a spinner of
 * its own, so that an indicator built from a name is never blank.
 *
 * Implicitly shared.
 *
 * Threads: the GUI thread only, since it holds pixmaps.
 */
class AMITYWIDGETS_EXPORT PixmapSequence
{
public:
    /** An empty sequence: no frames. */
    PixmapSequence();
    /**
     * The frames of the themed icon @p iconName at @p frameSize × @p frameSize
     * pixels; a drawn spinner of that size when the theme cannot supply them.
     * A @p frameSize below 1 gives an empty sequence.
     */
    PixmapSequence(const QString &iconName, int frameSize);
    /**
     * The frames cut from @p sheet, left to right and then top to bottom, each
     * @p frameSize large. Cells that are entirely transparent are left out;
     * a sheet smaller than one frame gives an empty sequence.
     */
    PixmapSequence(const QPixmap &sheet, const QSize &frameSize);
    /** Shares the frames of @p other. */
    PixmapSequence(const PixmapSequence &other);
    /** Shares the frames of @p other. */
    PixmapSequence &operator=(const PixmapSequence &other);
    ~PixmapSequence();

    /** A spinner drawn in code: 12 frames of @p frameSize × @p frameSize pixels. */
    static PixmapSequence drawnSpinner(int frameSize);

    /** True when the sequence holds at least one frame. */
    bool isValid() const;
    /** True when the sequence holds no frame. */
    bool isEmpty() const;
    /** The size of every frame; an invalid size for an empty sequence. */
    QSize frameSize() const;
    /** The number of frames; 0 for an empty sequence. */
    int frameCount() const;
    /** The frame at @p index, or a null pixmap when there is no such frame. */
    QPixmap frameAt(int index) const;

private:
    QSharedDataPointer<PixmapSequencePrivate> d;
};

} // namespace Amity

Q_DECLARE_METATYPE(Amity::PixmapSequence)

#endif
