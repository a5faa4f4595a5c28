#ifndef AMITY_PIXMAPSEQUENCEWIDGET_H
#define AMITY_PIXMAPSEQUENCEWIDGET_H

#include <amity/amitywidgets_export.h>
#include <amity/pixmapsequence.h>

#include <QWidget>

#include <memory>

namespace Amity
{

class PixmapSequenceWidgetPrivate;

/**
 * A busy indicator: shows the frames of a PixmapSequence one after the other,
 * advancing every interval() milliseconds while the widget is visible.
 *
 * @code
 * auto *busy = new
 * Amity::PixmapSequenceWidget(Amity::PixmapSequence(QStringLiteral("process-working"), 22), this);
 * busy->setInterval(100);
 * @endcode
 *
 * Threads: the GUI thread only, as every widget.
 */
class AMITYWIDGETS_EXPORT PixmapSequenceWidget : public QWidget
{
    Q_OBJECT
    /** Milliseconds between two frames, see setInterval(). */
    Q_PROPERTY(int interval READ interval WRITE setInterval)
public:
    /** Creates an indicator without frames, a child of @p parent; setSequence() gives it some. */
    explicit PixmapSequenceWidget(QWidget *parent = nullptr);
    /** Creates the indicator showing @p sequence, a child of @p parent. */
    explicit PixmapSequenceWidget(const PixmapSequence &sequence, QWidget *parent = nullptr);
    ~PixmapSequenceWidget() override;

    /** The frames shown. */
    PixmapSequence sequence() const;
    /** Shows @p sequence from its first frame. */
    void setSequence(const PixmapSequence &sequence);

    /** Milliseconds between two frames; 100 by default. */
    int interval() const;
    /** Sets the time between two frames; a value below 1 stops the animation. */
    void setInterval(int milliseconds);

    /** The index of the frame shown now. */
    int currentFrame() const;

    /** The frame size; no size without frames. */
    QSize sizeHint() const override;
    /** The frame size; no size without frames. */
    QSize minimumSizeHint() const override;

protected:
    /** Draws the current frame, centred. */
    void paintEvent(QPaintEvent *event) override;
    /** Starts the animation. */
    void showEvent(QShowEvent *event) override;
    /** Stops the animation while hidden. */
    void hideEvent(QHideEvent *event) override;

private:
    Q_DISABLE_COPY(PixmapSequenceWidget)
    Q_DECLARE_PRIVATE(PixmapSequenceWidget)
    const std::unique_ptr<PixmapSequenceWidgetPrivate> d_ptr;
};

} // namespace Amity

#endif
