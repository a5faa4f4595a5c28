#include "mergedelegate.h"

#include "matchreasons_p.h"

#include <amity/match.h>
#include <amity/translation.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

const QSize MergeDelegate::s_decorationSize(35, 35);
const QSize MergeDelegate::s_arrowSize(15, 15);

namespace
{
// Each picture and its gap take 40 pixels, so five pictures span 5 × 35 + 4 × 5 = 195 pixels.
constexpr int maximumPictures = 5;
constexpr int pictureSpacing = 5;
// The pictures begin at half the row; the separator stands this far before them.
constexpr int separatorOffset = 35;
// Room on each side of the arrow, and its side when no pixmap is set, as the
// extendable delegate draws it.
constexpr int arrowMargin = 4;
constexpr int defaultArrowExtent = 12;

// Two lines of text, and the margins the style draws around them.
int twoLineHeight(const QFontMetrics &metrics)
{
    return 2 * metrics.lineSpacing() + 6;
}

// Looked up once; every delegate takes its own pixmaps from them.
const QIcon &contractIcon()
{
    // A function-local static is built on the first call, when the application and its icon theme
    // exist, rather than while the library loads.
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("arrow-down"));
    return icon;
}

const QIcon &extendIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("arrow-right"));
    return icon;
}

// @p icon at @p size points on a device of @p devicePixelRatio. Whether
// QIcon::pixmap() counts the size in points or in pixels depends on the Qt
// version and the application's attributes, so the pixels are asked for and
// what comes back is brought to that many (keeping its aspect).
QPixmap pixmapForRatio(const QIcon &icon, const QSize &size, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QSize pixels = size * ratio;
    QPixmap pixmap = icon.pixmap(pixels, QIcon::Normal, QIcon::Off);
    if (pixmap.isNull()) {
        return pixmap;
    }
    // Also a smaller picture (a small photo) fills the size, as it did at a ratio of 1.
    if (pixmap.size().scaled(pixels, Qt::KeepAspectRatio) != pixmap.size()) {
        pixmap = pixmap.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
} // namespace

MergeDelegate::MergeDelegate(QAbstractItemView *parent)
    : Amity::ExtendableItemDelegate(parent)
{
    qRegisterMetaType<QItemSelection>();
    // The view's screen, or the primary one until it is shown.
    const qreal ratio = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    setContractPixmap(pixmapForRatio(contractIcon(), s_arrowSize, ratio));
    setExtendPixmap(pixmapForRatio(extendIcon(), s_arrowSize, ratio));
}

MergeDelegate::~MergeDelegate() = default;

QSize MergeDelegate::pictureSize()
{
    return s_decorationSize;
}

QPixmap MergeDelegate::picture(const QIcon &icon, qreal devicePixelRatio)
{
    return pixmapForRatio(icon, s_decorationSize, devicePixelRatio);
}

// Pixmap widths are divided by the device pixel ratio: 30 pixels at ratio 2 count as 15, and with
// both margins the area is 15 + 8 = 23. Without a pixmap it is 12 + 8 = 20.
int MergeDelegate::arrowAreaWidth() const
{
    int extent = 0;
    for (const QPixmap &pixmap : {extendPixmap(), contractPixmap()}) {
        if (!pixmap.isNull()) {
            extent = qMax(extent, qRound(pixmap.width() / pixmap.devicePixelRatio()));
        }
    }
    return (extent > 0 ? extent : defaultArrowExtent) + 2 * arrowMargin;
}

QString MergeDelegate::summary(const QModelIndex &index)
{
    const QAbstractItemModel *model = index.model();
    const int children = model ? model->rowCount(index) : 0;
    if (children == 1) {
        return describe(model->index(0, 0, index).data(MatchRole).value<Amity::Match>());
    }
    QStringList parts;
    for (int i = 0; i < children; ++i) {
        const Amity::Match match = model->index(i, 0, index).data(MatchRole).value<Amity::Match>();
        parts.append(Amity::translateWithContext("name: merge reasons", "%1: %2",
                                                 match.indexB.data(Qt::DisplayRole).toString(),
                                                 describe(match)));
    }
    return parts.join(Amity::translateWithContext("merge reasons of several persons join", "; "));
}

QSize MergeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = Amity::ExtendableItemDelegate::sizeHint(option, index);
    if (!index.parent().isValid() && index.model() && index.model()->rowCount(index) > 0) {
        size.setHeight(qMax(size.height(), twoLineHeight(option.fontMetrics)));
    }
    return size;
}

void MergeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    Amity::ExtendableItemDelegate::initStyleOption(option, index);
    if (!m_paintedRow.isValid() || option->text.isEmpty()) {
        return;
    }
    // The reasons go under the name where the row has room for two lines,
    // as sizeHint() gives it; paint() draws them once the style has drawn
    // the row.
    const QString reasons = index.parent().isValid() ? QString() : summary(index);
    const bool twoLines =
        !reasons.isEmpty() && m_paintedRow.height() >= twoLineHeight(option->fontMetrics);
    if (twoLines) {
        option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    }
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget);
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    const int separator = m_paintedRow.left() + m_paintedRow.width() / 2 - separatorOffset;
    const int room = qMax(0, separator - pictureSpacing - textRect.left() - 2 * margin);
    option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, room);
    if (twoLines) {
        m_reasons = option->fontMetrics.elidedText(reasons, Qt::ElideRight, room);
        m_reasonsRect =
            QRect(textRect.left() + margin, textRect.top() + option->fontMetrics.lineSpacing() + 2,
                  room, option->fontMetrics.lineSpacing());
    }
}

void MergeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    m_paintedRow = option.rect;
    m_reasons.clear();
    Amity::ExtendableItemDelegate::paint(painter, option, index);
    m_paintedRow = QRect();
    if (!m_reasons.isEmpty()) {
        // Beside the name, a little fainter than it: the name is what is read first.
        const bool selected = option.state & QStyle::State_Selected;
        QColor colour = option.palette.color(
            option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            selected ? QPalette::HighlightedText : QPalette::Text);
        colour.setAlphaF(0.7);
        painter->save();
        painter->setPen(colour);
        painter->drawText(m_reasonsRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          m_reasons);
        painter->restore();
        m_reasons.clear();
    }
    const QAbstractItemModel *model = index.model();
    if (!model) {
        return;
    }
    const QRect &row = option.rect;
    const int pictures = qMin(model->rowCount(index), maximumPictures);
    const qreal ratio = painter->device()->devicePixelRatioF();
    for (int i = 0; i < pictures; ++i) {
        const QIcon icon = model->index(i, 0, index).data(Qt::DecorationRole).value<QIcon>();
        const QPixmap picture = MergeDelegate::picture(icon, ratio);
        // Centred in a row that is taller than a picture when it shows its reasons.
        const QPoint topLeft(row.width() / 2 + i * (s_decorationSize.width() + pictureSpacing),
                             row.top() + qMax(0, (row.height() - s_decorationSize.height()) / 2));
        painter->drawPixmap(topLeft, picture);
    }
    // A thin line between the row's own person and the persons merged into it.
    painter->setPen(option.palette.color(QPalette::Window));
    const int x = row.left() + row.width() / 2 - separatorOffset;
    painter->drawLine(x, row.bottom() - 5, x, row.top() + 5);
}

bool MergeDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const bool indicator = index.data(ShowExtensionIndicatorRole).toBool();
    const int arrowArea = indicator ? arrowAreaWidth() : 0;
    const QEvent::Type type = event->type();
    if (indicator
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QRect logicalArrow(option.rect.left(), option.rect.top(), arrowArea,
                                 option.rect.height());
        // Right-to-left layouts mirror the area: with a width of 23 in a row from 0 to 399 it
        // covers 0 to 22 normally and 377 to 399 mirrored.
        if (QStyle::visualRect(option.direction, option.rect, logicalArrow)
                .contains(mouse->pos())) {
            // Consumed: the view neither selects the row nor ticks its box.
            if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
                // Toggling on the left press alone makes one click count once; its release is
                // swallowed without a second toggle.
                onClickContactParent(index);
            }
            return true;
        }
    }
    // The box is drawn after the arrow; its click area must be there too.
    QStyleOptionViewItem item(option);
    // Without an indicator arrowArea is 0 and the rectangle stays as it was.
    item.rect =
        QStyle::visualRect(option.direction, option.rect, option.rect.adjusted(arrowArea, 0, 0, 0));
    return Amity::ExtendableItemDelegate::editorEvent(event, model, item, index);
}

QString MergeDelegate::describe(const Amity::Match &match)
{
    const QString reasons = Amity::reasonsWithValues(match);
    return match.confidence == Amity::Match::Weak
        ? Amity::translateWithContext("merge reasons of a weak match", "%1 (weak)", reasons)
        : reasons;
}

QWidget *MergeDelegate::buildMultipleLineLabel(const QModelIndex &index)
{
    QString text;
    const QAbstractItemModel *model = index.model();
    const int children = model ? model->rowCount(index) : 0;
    for (int i = 0; i < children; ++i) {
        const Amity::Match match = model->index(i, 0, index).data(MatchRole).value<Amity::Match>();
        // The label reads rich text; names and values are escaped so that
        // markup in them shows as typed.
        const QString name = match.indexB.data(Qt::DisplayRole).toString().toHtmlEscaped();
        const QString reasons = describe(match).toHtmlEscaped();
        text += Amity::translateWithContext("name: merge reasons", "%1: %2", name, reasons)
            + QStringLiteral("<p/>");
    }
    auto *label = new QLabel(text, qobject_cast<QWidget *>(parent()));
    // Read from the left, under the name it belongs to.
    label->setAlignment(Qt::AlignLeft);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return label;
}

void MergeDelegate::onClickContactParent(const QModelIndex &parent)
{
    if (isExtended(parent)) {
        contractItem(parent);
    } else {
        // The empty old selection makes the slot skip folding and just unfold this row.
        onSelectedContactsChanged(QItemSelection(parent, parent), QItemSelection());
    }
}

void MergeDelegate::onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old)
{
    const QModelIndexList oldIndexes = old.indexes();
    // The old row may have been folded by its arrow meanwhile, so its state is checked before
    // folding.
    if (!oldIndexes.isEmpty() && isExtended(oldIndexes.constFirst())) {
        contractItem(oldIndexes.constFirst());
    }
    const QModelIndexList newIndexes = now.indexes();
    if (!newIndexes.isEmpty()) {
        const QModelIndex first = newIndexes.constFirst();
        extendItem(buildMultipleLineLabel(first), first);
    }
}
