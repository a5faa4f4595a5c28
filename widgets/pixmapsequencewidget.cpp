/*
 * Plays a pixmap sequence in a widget of fixed size policy. A timer steps the frame index and
 * requests a repaint, and painting centres the current frame. Whatever can change whether
 * animation makes sense (a new sequence, a new interval, showing or hiding) ends in one function
 * that starts or stops the timer.
 */
#include "pixmapsequencewidget.h"

#include <QPainter>
#include <QTimer>

namespace Amity
{

class PixmapSequenceWidgetPrivate
{
public:
    explicit PixmapSequenceWidgetPrivate(PixmapSequenceWidget *widget);

    // Runs the timer exactly when there is something to animate on screen.
    void updateAnimation();
    // Steps to the next frame, going from the last back to the first: with 12 frames, 11 is
    // followed by 0. The check for no frames guards the modulo against a zero divisor.
    void advance();

    PixmapSequenceWidget *const q;
    PixmapSequence sequence;
    QTimer timer;
    // Index of the frame to paint; 0 when the sequence is empty or was just replaced.
    int frame = 0;
};

PixmapSequenceWidgetPrivate::PixmapSequenceWidgetPrivate(PixmapSequenceWidget *widget)
    : q(widget)
{
    timer.setInterval(100);
}

void PixmapSequenceWidgetPrivate::updateAnimation()
{
    const bool animate = q->isVisible() && sequence.frameCount() > 1 && timer.interval() > 0;
    // A timer already running is left alone, since start() would begin its current wait again.
    if (animate && !timer.isActive()) {
        timer.start();
    } else if (!animate) {
        timer.stop();
    }
}

void PixmapSequenceWidgetPrivate::advance()
{
    if (sequence.frameCount() == 0) {
        return;
    }
    frame = (frame + 1) % sequence.frameCount();
    q->update();
}

PixmapSequenceWidget::PixmapSequenceWidget(QWidget *parent)
    : PixmapSequenceWidget(PixmapSequence(), parent)
{
}

PixmapSequenceWidget::PixmapSequenceWidget(const PixmapSequence &sequence, QWidget *parent)
    : QWidget(parent)
    , d_ptr(new PixmapSequenceWidgetPrivate(this))
{
    Q_D(PixmapSequenceWidget);
    d->sequence = sequence;
    // The timer is a member of the private object that the lambda captures, so it cannot fire
    // after that object is gone.
    connect(&d->timer, &QTimer::timeout, this, [d] { d->advance(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PixmapSequenceWidget::~PixmapSequenceWidget() = default;

PixmapSequence PixmapSequenceWidget::sequence() const
{
    Q_D(const PixmapSequenceWidget);
    return d->sequence;
}

void PixmapSequenceWidget::setSequence(const PixmapSequence &sequence)
{
    Q_D(PixmapSequenceWidget);
    d->sequence = sequence;
    // The old index may lie beyond the end of a shorter new sequence, so playing restarts at the
    // first frame.
    d->frame = 0;
    updateGeometry();
    update();
    d->updateAnimation();
}

int PixmapSequenceWidget::interval() const
{
    Q_D(const PixmapSequenceWidget);
    return d->timer.interval();
}

void PixmapSequenceWidget::setInterval(int milliseconds)
{
    Q_D(PixmapSequenceWidget);
    // Negative values become 0, which halts the animation at the current frame; a QTimer left
    // running at 0 would fire on every pass of the event loop.
    d->timer.setInterval(qMax(0, milliseconds));
    d->timer.stop();
    d->updateAnimation();
}

int PixmapSequenceWidget::currentFrame() const
{
    Q_D(const PixmapSequenceWidget);
    return d->frame;
}

QSize PixmapSequenceWidget::sizeHint() const
{
    Q_D(const PixmapSequenceWidget);
    // An invalid size would tell layouts that there is no hint, so an empty sequence asks for 0 ×
    // 0 instead.
    return d->sequence.isValid() ? d->sequence.frameSize() : QSize(0, 0);
}

QSize PixmapSequenceWidget::minimumSizeHint() const
{
    return sizeHint();
}

void PixmapSequenceWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    Q_D(PixmapSequenceWidget);
    const QPixmap pixmap = d->sequence.frameAt(d->frame);
    if (pixmap.isNull()) {
        return;
    }
    // Pixels divided by the device pixel ratio give widget units: a 64-pixel frame of ratio 2
    // covers 32 units.
    QRect target(QPoint(0, 0), pixmap.size() / pixmap.devicePixelRatio());
    target.moveCenter(rect().center());
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), pixmap);
}

void PixmapSequenceWidget::showEvent(QShowEvent *event)
{
    Q_D(PixmapSequenceWidget);
    QWidget::showEvent(event);
    // Runs after visibility has changed, so isVisible() is already true here; the timer is not
    // started before the first show.
    d->updateAnimation();
}

void PixmapSequenceWidget::hideEvent(QHideEvent *event)
{
    Q_D(PixmapSequenceWidget);
    QWidget::hideEvent(event);
    d->updateAnimation();
}

} // namespace Amity
