/*
 * Lets rows of an item view unfold a widget, the panel, beneath their normal content. Each open
 * panel is an entry that ties a persistent index to a widget and the height reserved for it;
 * sizeHint() adds that height to the row and paint() keeps the item's own content out of it. The
 * panels are children of the viewport, so they must be moved by hand whenever rows move:
 * scrolling, resizing and model changes queue a pass that measures, announces new row heights
 * through sizeHintChanged() and places the panels again. Entries whose row or widget has gone are
 * dropped along the way.
 */
#include "extendableitemdelegate.h"

#include "amitywidgets_debug.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <vector>

namespace Amity
{

namespace
{
// Room on each side of the arrow.
constexpr int arrowMargin = 4;
// Side of the style-drawn arrow used when no pixmap is set.
constexpr int defaultArrowExtent = 12;
// Gap between a panel and the next row, and between the panel and the row's right edge.
constexpr int panelMargin = 2;

// One open panel. The list holds at most one entry for a row and one for a widget; extendItem()
// clears the earlier entry before it adds another.
struct Extender
{
    // Persistent, so it follows its row through insertions, moves and sorting, and turns invalid
    // when the row is removed.
    QPersistentModelIndex index;
    // Becomes null when other code deletes the widget; forgetDestroyedWidgets() then removes the
    // entry.
    QPointer<QWidget> widget;
    // The height the row currently reserves, without panelMargin. sizeHint(), paint() and
    // panelRect() must all use this same value, or the panel and the item's content would overlap
    // or drift apart.
    int height = 0;
};
} // namespace

class ExtendableItemDelegatePrivate
{
public:
    ExtendableItemDelegatePrivate(ExtendableItemDelegate *delegate, QAbstractItemView *itemView);

    int findIndex(const QModelIndex &index) const;
    // Finds the entry by widget and returns its position, or -1. Positions go stale as soon as an
    // entry is erased.
    int findWidget(const QWidget *widget) const;
    bool showsIndicator(const QModelIndex &index) const;
    QSize arrowSize() const;
    int arrowAreaWidth() const;
    // Space kept free for the arrow before the content and the panel, 0 for a row without an
    // indicator.
    int indent(const QModelIndex &index) const;

    // Height of the panel laid out in a row of @p rowWidth pixels.
    int panelHeight(const QWidget *widget, const QModelIndex &index, int rowWidth) const;
    QRect panelRect(const QRect &rowRect, const Extender &extender) const;
    // Moves the widget to its place in rowRect and shows it. The extender's widget must not be
    // null.
    void place(const Extender &extender, const QRect &rowRect) const;

    void watchModel(const QAbstractItemModel *newModel);
    void scheduleGeometryUpdate();
    void updateGeometries();
    void dropStaleExtenders();
    // Removes the entry at @p position and deletes its widget later.
    void dispose(int position, const QModelIndex &reportedIndex);
    void forgetDestroyedWidgets();

    ExtendableItemDelegate *const q;
    // Guarded, because the delegate can outlive the view; the code checks it before use.
    const QPointer<QAbstractItemView> view;
    // Only compared with, never used: the filter also sees the viewport's
    // events while the view is being destroyed around it.
    const QObject *const viewport;
    // In the order the panels were opened. Signals sent while working on it may run code that
    // changes it, so look positions up again afterwards.
    std::vector<Extender> extenders;
    // The model the connections below belong to; null before the first panel is opened and after
    // that model is destroyed.
    QPointer<const QAbstractItemModel> model;
    QList<QMetaObject::Connection> modelConnections;
    QPixmap extendPixmap;
    QPixmap contractPixmap;
    // True while a pass waits in the event loop, so that many changes in a row lead to one pass.
    bool geometryUpdateQueued = false;
};

ExtendableItemDelegatePrivate::ExtendableItemDelegatePrivate(ExtendableItemDelegate *delegate,
                                                             QAbstractItemView *itemView)
    : q(delegate)
    , view(itemView)
    , viewport(itemView ? itemView->viewport() : nullptr)
{
}

// A linear search. Invalid indexes are refused first, since an entry whose row was removed also
// holds an invalid index and would compare equal to them.
int ExtendableItemDelegatePrivate::findIndex(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return -1;
    }
    for (std::size_t i = 0; i < extenders.size(); ++i) {
        if (extenders[i].index == index) {
            return int(i);
        }
    }
    return -1;
}

int ExtendableItemDelegatePrivate::findWidget(const QWidget *widget) const
{
    for (std::size_t i = 0; i < extenders.size(); ++i) {
        if (extenders[i].widget == widget) {
            return int(i);
        }
    }
    return -1;
}

bool ExtendableItemDelegatePrivate::showsIndicator(const QModelIndex &index) const
{
    return index.data(ExtendableItemDelegate::ShowExtensionIndicatorRole).toBool();
}

// Takes the larger width and the larger height of the two pixmaps, so the content does not shift
// when a row unfolds. Sizes are in logical pixels: a 32x32 pixmap with device pixel ratio 2 counts
// as 16x16. With no pixmap set, size stays invalid and the default of 12x12 applies.
QSize ExtendableItemDelegatePrivate::arrowSize() const
{
    QSize size;
    for (const QPixmap &pixmap : {extendPixmap, contractPixmap}) {
        if (!pixmap.isNull()) {
            size = size.expandedTo(pixmap.size() / pixmap.devicePixelRatio());
        }
    }
    return size.isValid() ? size : QSize(defaultArrowExtent, defaultArrowExtent);
}

// With the default arrow this is 12 + 2 * 4 = 20 pixels.
int ExtendableItemDelegatePrivate::arrowAreaWidth() const
{
    return arrowSize().width() + 2 * arrowMargin;
}

int ExtendableItemDelegatePrivate::indent(const QModelIndex &index) const
{
    return showsIndicator(index) ? arrowAreaWidth() : 0;
}

int ExtendableItemDelegatePrivate::panelHeight(const QWidget *widget, const QModelIndex &index,
                                               int rowWidth) const
{
    // The same width panelRect() gives the panel: a 300 pixel row with the default arrow leaves
    // 300 - 20 - 2 = 278. At least 1, so a very narrow row never asks for the height of a zero or
    // negative width.
    const int width = qMax(1, rowWidth - indent(index) - panelMargin);
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    // Reached by widgets without height-for-width and by those that answer with a negative height.
    if (height < 0) {
        height = widget->sizeHint().height();
    }
    height = qMax(height, widget->minimumSizeHint().height());
    // The widget's own limits come last, as setGeometry() would enforce them anyway and the
    // reserved height would then differ from the real one.
    return qBound(widget->minimumHeight(), height, widget->maximumHeight());
}

QRect ExtendableItemDelegatePrivate::panelRect(const QRect &rowRect, const Extender &extender) const
{
    const int left = indent(extender.index);
    // Measured from the bottom of the row. For a 20 pixel item with a 60 pixel panel the row is 82
    // high and the panel starts at 82 - 60 - 2 = 20, just below the content.
    const int top = rowRect.height() - extender.height - panelMargin;
    const QRect logical(rowRect.left() + left, rowRect.top() + top,
                        rowRect.width() - left - panelMargin, extender.height);
    // Mirrors the rectangle within the row for right-to-left layouts: left 20 and width 278 in a
    // 300 pixel row become left 2, with the arrow's room on the right.
    return QStyle::visualRect(view ? view->layoutDirection() : Qt::LeftToRight, rowRect, logical);
}

void ExtendableItemDelegatePrivate::place(const Extender &extender, const QRect &rowRect) const
{
    const QRect rect = panelRect(rowRect, extender);
    // paint() comes here on each repaint of an extended row, so unchanged geometry is left alone.
    if (extender.widget->geometry() != rect) {
        extender.widget->setGeometry(rect);
    }
    // isHidden() tells whether the widget itself was hidden, not whether it is on screen, so a
    // panel in a view that is not shown yet is not shown over and over.
    if (extender.widget->isHidden()) {
        extender.widget->show();
    }
}

// Follows one model at a time. extendItem() calls it, so nothing is connected until the first
// panel opens, and a new model of the view is picked up with the next panel.
void ExtendableItemDelegatePrivate::watchModel(const QAbstractItemModel *newModel)
{
    if (model == newModel) {
        return;
    }
    // Only the connections made here are cut; others between the model and the delegate stay.
    for (const QMetaObject::Connection &connection : qAsConst(modelConnections)) {
        QObject::disconnect(connection);
    }
    modelConnections.clear();
    model = newModel;
    if (!newModel) {
        return;
    }
    // Rows that went away leave invalid persistent indexes behind: their panels go too.
    const auto dropAndUpdate = [this] {
        dropStaleExtenders();
        scheduleGeometryUpdate();
    };
    const auto update = [this] { scheduleGeometryUpdate(); };
    // q is the context object of each connection, so they end with the delegate and the lambdas
    // never run on a deleted private object.
    modelConnections
        << QObject::connect(newModel, &QAbstractItemModel::rowsRemoved, q, dropAndUpdate)
        << QObject::connect(newModel, &QAbstractItemModel::columnsRemoved, q, dropAndUpdate)
        << QObject::connect(newModel, &QAbstractItemModel::modelReset, q, dropAndUpdate)
        << QObject::connect(newModel, &QAbstractItemModel::layoutChanged, q, dropAndUpdate)
        << QObject::connect(newModel, &QAbstractItemModel::rowsInserted, q, update)
        << QObject::connect(newModel, &QAbstractItemModel::rowsMoved, q, update)
        << QObject::connect(newModel, &QAbstractItemModel::columnsInserted, q, update)
        << QObject::connect(newModel, &QAbstractItemModel::columnsMoved, q, update)
        << QObject::connect(newModel, &QObject::destroyed, q, dropAndUpdate);
}

void ExtendableItemDelegatePrivate::scheduleGeometryUpdate()
{
    if (geometryUpdateQueued) {
        return;
    }
    geometryUpdateQueued = true;
    // The view re-lays out its rows from its event loop after the change that
    // got us here (its own queued call is posted first); by the time this
    // queued call runs, visualRect() tells where the rows are now.
    QMetaObject::invokeMethod(
        q,
        [this] {
            // Cleared before the pass, so that the pass can queue a following one.
            geometryUpdateQueued = false;
            updateGeometries();
        },
        Qt::QueuedConnection);
}

// Measures and places each panel. A changed height is stored and announced, and another pass is
// queued for the new layout; a pass that finds the heights unchanged queues none itself, which is
// what ends the cycle.
void ExtendableItemDelegatePrivate::updateGeometries()
{
    // Also removes entries with a null widget, so the widgets can be used below without a check.
    dropStaleExtenders();
    if (!view) {
        return;
    }
    // Emitting sizeHintChanged() re-lays out the view, which may run code that
    // changes the list; walk a snapshot of the indexes.
    QList<QPersistentModelIndex> indexes;
    for (const Extender &extender : extenders) {
        indexes.append(extender.index);
    }
    for (const QPersistentModelIndex &index : qAsConst(indexes)) {
        // Looked up anew for each index, because a slot run for an earlier row may have closed
        // this panel.
        int position = findIndex(index);
        if (position < 0) {
            continue;
        }
        QRect row = view->visualRect(index);
        if (!row.isValid()) {
            // A hidden row, or one under a collapsed parent.
            extenders[position].widget->hide();
            continue;
        }
        const int height = panelHeight(extenders[position].widget, index, row.width());
        // The new height must be stored before the signal, since sizeHint() reads it when the view
        // asks again.
        if (height != extenders[position].height) {
            extenders[position].height = height;
            Q_EMIT q->sizeHintChanged(index);
            // The view re-lays out from its event loop; place the panels again after that.
            scheduleGeometryUpdate();
            // The signal may have closed this panel or moved its entry within the list.
            position = findIndex(index);
            if (position < 0) {
                continue;
            }
            row = view->visualRect(index);
        }
        place(extenders[position], row);
    }
}

// Drops panels whose row was removed or whose model is no longer the view's. Once the view is gone
// viewModel is null, so no index matches and all entries go.
void ExtendableItemDelegatePrivate::dropStaleExtenders()
{
    forgetDestroyedWidgets();
    const QAbstractItemModel *viewModel = view ? view->model() : nullptr;
    // Backward, because dispose() erases entry i and shifts only those behind it.
    for (int i = int(extenders.size()) - 1; i >= 0; --i) {
        const QPersistentModelIndex &index = extenders[std::size_t(i)].index;
        if (!index.isValid() || index.model() != viewModel) {
            // An invalid index is reported: the view has no row left to resize.
            dispose(i, QModelIndex());
        }
    }
}

// Closes one panel. With a valid reportedIndex the row is announced as resized, too; an invalid
// one suppresses that, for rows that are gone or about to get another panel.
void ExtendableItemDelegatePrivate::dispose(int position, const QModelIndex &reportedIndex)
{
    // A copy, since erasing the entry would leave a reference dangling.
    const Extender extender = extenders[std::size_t(position)];
    // Erased before the signals go out, so slots already see the row as folded, and sizeHint() no
    // longer counts the panel.
    extenders.erase(extenders.begin() + position);
    if (extender.widget) {
        QObject::disconnect(extender.widget, &QObject::destroyed, q, nullptr);
        extender.widget->hide();
        // Deleted from the event loop, not here: the widget may be the one whose own event, such
        // as a click on a close button, led here, and slots of extenderDestroyed() still receive a
        // live pointer.
        extender.widget->deleteLater();
        Q_EMIT q->extenderDestroyed(extender.widget, reportedIndex);
    }
    if (reportedIndex.isValid()) {
        Q_EMIT q->sizeHintChanged(reportedIndex);
    }
}

// Removes the entries of widgets deleted by other code and lets their rows shrink.
// extenderDestroyed() is not emitted for them, as no widget is left to report.
void ExtendableItemDelegatePrivate::forgetDestroyedWidgets()
{
    for (int i = int(extenders.size()) - 1; i >= 0; --i) {
        const Extender extender = extenders[std::size_t(i)];
        if (!extender.widget) {
            extenders.erase(extenders.begin() + i);
            if (extender.index.isValid()) {
                Q_EMIT q->sizeHintChanged(extender.index);
            }
        }
    }
}

ExtendableItemDelegate::ExtendableItemDelegate(QAbstractItemView *parent)
    : QStyledItemDelegate(parent)
    , d_ptr(new ExtendableItemDelegatePrivate(this, parent))
{
    Q_D(ExtendableItemDelegate);
    if (!parent) {
        return;
    }
    // Leads to eventFilter(), which watches the viewport for size changes.
    parent->viewport()->installEventFilter(this);
    // Scrolling moves the rows but not the panels, which have to be placed again.
    const auto update = [d] { d->scheduleGeometryUpdate(); };
    connect(parent->verticalScrollBar(), &QScrollBar::valueChanged, this, update);
    connect(parent->horizontalScrollBar(), &QScrollBar::valueChanged, this, update);
}

// Deletes the panels still open, at once and without extenderDestroyed(). Those already deleted
// along with the viewport are null here and are skipped.
ExtendableItemDelegate::~ExtendableItemDelegate()
{
    Q_D(ExtendableItemDelegate);
    for (const Extender &extender : d->extenders) {
        if (extender.widget) {
            // Cut first: the connected lambda would erase entries from the list this loop is
            // walking.
            disconnect(extender.widget, &QObject::destroyed, this, nullptr);
            delete extender.widget;
        }
    }
}

// Opens extender under the row of index and takes the widget over: it becomes a child of the
// viewport and is deleted when the panel closes. A widget open elsewhere moves here, and a panel
// already open on this row is closed first.
void ExtendableItemDelegate::extendItem(QWidget *extender, const QModelIndex &index)
{
    Q_D(ExtendableItemDelegate);
    // The index must come from the model the view shows; with a proxy in between, an index of the
    // source model is refused. The widget then stays with the caller.
    if (!extender || !index.isValid() || !d->view || index.model() != d->view->model()) {
        qCWarning(AMITY_WIDGETS_LOG) << "ExtendableItemDelegate: cannot extend" << index << "with"
                                     << extender << "in" << d->view.data();
        return;
    }
    // Clears entries with null widgets first, so the lookups below find live panels only.
    d->forgetDestroyedWidgets();

    const int previousRow = d->findWidget(extender);
    if (previousRow >= 0) {
        // Already open on this row: only its size and place are refreshed, and no signal announces
        // it again.
        if (d->extenders[std::size_t(previousRow)].index == index) {
            d->scheduleGeometryUpdate();
            return;
        }
        // The widget moves from another row; that row folds without losing it.
        const QModelIndex oldIndex = d->extenders[std::size_t(previousRow)].index;
        d->extenders.erase(d->extenders.begin() + previousRow);
        Q_EMIT sizeHintChanged(oldIndex);
    }
    const int replaced = d->findIndex(index);
    if (replaced >= 0) {
        // Reports an invalid index, so the row is not announced as resized here; that happens once
        // below, with the new panel's height.
        d->dispose(replaced, QModelIndex());
    }

    d->watchModel(index.model());
    QWidget *viewport = d->view->viewport();
    if (extender->parentWidget() != viewport) {
        // The panel's geometry is in viewport coordinates, so the viewport has to be its parent.
        // setParent() also hides the widget until place() shows it.
        extender->setParent(viewport);
    }
    // The panel covers whatever the row paints under it.
    extender->setAutoFillBackground(true);
    // A widget that moved from another row is still connected; without this it would be connected
    // twice.
    disconnect(extender, &QObject::destroyed, this, nullptr);
    connect(extender, &QObject::destroyed, this, [d] { d->forgetDestroyedWidgets(); });

    const QRect row = d->view->visualRect(index);
    // A row without a valid rectangle, such as a hidden one, is measured with the viewport's width
    // until a later pass knows better.
    const int rowWidth = row.isValid() ? row.width() : viewport->width();
    Extender entry;
    entry.index = index;
    entry.widget = extender;
    entry.height = d->panelHeight(extender, index, rowWidth);
    d->extenders.push_back(entry);

    // Sent after the entry is stored, so isExtended() and extender() already answer for the new
    // panel in the slots.
    Q_EMIT extenderCreated(extender, index);
    Q_EMIT sizeHintChanged(index);
    // The row keeps its place, so the panel can be shown at once; the rows
    // below move when the view re-lays out, and the panels are placed again then.
    d->updateGeometries();
    d->scheduleGeometryUpdate();
}

// Closes the panel of one row, or does nothing if none is open. The widget is deleted later, so it
// cannot be kept for another use.
void ExtendableItemDelegate::contractItem(const QModelIndex &index)
{
    Q_D(ExtendableItemDelegate);
    const int position = d->findIndex(index);
    if (position < 0) {
        return;
    }
    d->dispose(position, index);
    d->scheduleGeometryUpdate();
}

void ExtendableItemDelegate::contractAll()
{
    Q_D(ExtendableItemDelegate);
    // Each round removes the last entry and checks the list again, so changes made by slots
    // between rounds do no harm.
    while (!d->extenders.empty()) {
        // Copied out before dispose() erases the entry. It is invalid if the row has gone, and
        // then no resize is announced.
        const QModelIndex index = d->extenders.back().index;
        d->dispose(int(d->extenders.size()) - 1, index);
    }
    d->scheduleGeometryUpdate();
}

// An entry whose widget has been deleted does not count as extended.
bool ExtendableItemDelegate::isExtended(const QModelIndex &index) const
{
    Q_D(const ExtendableItemDelegate);
    const int position = d->findIndex(index);
    return position >= 0 && d->extenders[std::size_t(position)].widget;
}

// The widget still belongs to the delegate; the result is null when the row has no panel.
QWidget *ExtendableItemDelegate::extender(const QModelIndex &index) const
{
    Q_D(const ExtendableItemDelegate);
    const int position = d->findIndex(index);
    return position >= 0 ? d->extenders[std::size_t(position)].widget.data() : nullptr;
}

QPixmap ExtendableItemDelegate::extendPixmap() const
{
    Q_D(const ExtendableItemDelegate);
    return d->extendPixmap;
}

// Stored only: neither a repaint nor a new layout is requested, though the pixmap's size affects
// the arrow area in sizeHint(). The same holds for setContractPixmap().
void ExtendableItemDelegate::setExtendPixmap(const QPixmap &pixmap)
{
    Q_D(ExtendableItemDelegate);
    d->extendPixmap = pixmap;
}

QPixmap ExtendableItemDelegate::contractPixmap() const
{
    Q_D(const ExtendableItemDelegate);
    return d->contractPixmap;
}

void ExtendableItemDelegate::setContractPixmap(const QPixmap &pixmap)
{
    Q_D(ExtendableItemDelegate);
    d->contractPixmap = pixmap;
}

// Draws the arrow if the row has one, then lets the base class draw the item in the space left
// over, and finally aligns the panel with the row just painted.
void ExtendableItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Q_D(const ExtendableItemDelegate);
    const int position = d->findIndex(index);
    const bool extended = position >= 0 && d->extenders[std::size_t(position)].widget;

    QRect itemRect = option.rect;
    if (extended) {
        // Reverses what sizeHint() added: a row of 82 with a 60 pixel panel leaves 82 - 60 - 2 =
        // 20 for the content.
        itemRect.setHeight(option.rect.height() - d->extenders[std::size_t(position)].height
                           - panelMargin);
    }
    QStyleOptionViewItem itemOption(option);
    itemOption.rect = itemRect;

    if (d->showsIndicator(index)) {
        // The base class paints only the part beside the arrow, so the background, with selection
        // and hover, is drawn here across the full width; otherwise the strip under the arrow
        // would stay blank.
        QStyleOptionViewItem background(option);
        initStyleOption(&background, index);
        background.rect = itemRect;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

        const QRect logicalArrowArea(itemRect.left(), itemRect.top(), d->arrowAreaWidth(),
                                     itemRect.height());
        // Puts the arrow at the right end in right-to-left layouts.
        const QRect arrowArea = QStyle::visualRect(option.direction, itemRect, logicalArrowArea);
        QRect arrowRect(QPoint(), d->arrowSize());
        arrowRect.moveCenter(arrowArea.center());
        const QPixmap &pixmap = extended ? d->contractPixmap : d->extendPixmap;
        if (!pixmap.isNull()) {
            // Centred by its own logical size, as arrowSize() may be larger because of the other
            // pixmap.
            QRect pixmapRect(QPoint(), pixmap.size() / pixmap.devicePixelRatio());
            pixmapRect.moveCenter(arrowArea.center());
            painter->drawPixmap(pixmapRect.topLeft(), pixmap);
        } else {
            QStyleOption arrow;
            arrow.rect = arrowRect;
            arrow.direction = option.direction;
            arrow.state = option.state;
            arrow.palette = option.palette;
            // Which palette role an arrow is drawn with depends on the style, so the text roles
            // are all set to the highlighted colour to keep it readable on a selected row.
            if (option.state & QStyle::State_Selected) {
                const QColor text = option.palette.color(QPalette::HighlightedText);
                arrow.palette.setColor(QPalette::ButtonText, text);
                arrow.palette.setColor(QPalette::WindowText, text);
                arrow.palette.setColor(QPalette::Text, text);
            }
            // Down for an open row; a folded row points in the reading direction, towards its
            // content.
            const QStyle::PrimitiveElement element = extended ? QStyle::PE_IndicatorArrowDown
                : option.direction == Qt::RightToLeft         ? QStyle::PE_IndicatorArrowLeft
                                                              : QStyle::PE_IndicatorArrowRight;
            style->drawPrimitive(element, &arrow, painter, option.widget);
        }
        // The content starts behind the arrow area: with the default arrow, 20 pixels in from the
        // left, or from the right when mirrored.
        itemOption.rect = QStyle::visualRect(option.direction, itemRect,
                                             itemRect.adjusted(d->arrowAreaWidth(), 0, 0, 0));
    }

    QStyledItemDelegate::paint(painter, itemOption, index);

    // Painting on the viewport knows the row's current place better than any
    // earlier layout; painting elsewhere (a drag pixmap, an image) must not move the panel.
    if (extended && d->view && painter->device() == d->view->viewport()) {
        d->place(d->extenders[std::size_t(position)], option.rect);
    }
}

// The base size plus room for arrow and panel. It uses the stored panel height and does not
// measure, so that height must be up to date before sizeHintChanged() is emitted.
QSize ExtendableItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    Q_D(const ExtendableItemDelegate);
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int indent = d->indent(index);
    if (indent > 0) {
        size.rwidth() += indent;
        // Keeps the arrow from being cut off in a row whose text is lower than the arrow.
        size.setHeight(qMax(size.height(), d->arrowSize().height()));
    }
    const int position = d->findIndex(index);
    if (position >= 0 && d->extenders[std::size_t(position)].widget) {
        const Extender &extender = d->extenders[std::size_t(position)];
        // A 20 pixel item with a 60 pixel panel becomes 20 + 60 + 2 = 82 high.
        size.rheight() += extender.height + panelMargin;
        // The panel must fit into the row; a wider panel widens the row.
        size.setWidth(
            qMax(size.width(), indent + extender.widget->minimumSizeHint().width() + panelMargin));
    }
    return size;
}

bool ExtendableItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    Q_D(ExtendableItemDelegate);
    if (watched == d->viewport) {
        // A resize can change the row width and with it the height of wrapping panels.
        // LayoutRequest arrives when a panel, as a child of the viewport, changes its size hint.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            d->scheduleGeometryUpdate();
        }
        // The base class treats every filtered widget as an editor.
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace Amity
