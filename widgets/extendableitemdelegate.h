#ifndef AMITY_EXTENDABLEITEMDELEGATE_H
#define AMITY_EXTENDABLEITEMDELEGATE_H

#include <amity/amitywidgets_export.h>

#include <QPixmap>
#include <QStyledItemDelegate>

#include <memory>

class QAbstractItemView;

namespace Amity
{

class ExtendableItemDelegatePrivate;

/**
 * A styled item delegate that can unfold a panel widget (an extender) under a
 * row of its view.
 *
 * extendItem() places the panel in the view's viewport right under the row and
 * grows the row by the panel's height; the panel follows the row as the view
 * scrolls and re-lays out, and contractItem() removes it again and disposes of
 * it. Rows whose data under ShowExtensionIndicatorRole is true get an arrow in
 * front of them: the extend pixmap while folded, the contract pixmap while
 * unfolded (a style-drawn arrow when the pixmap is null).
 *
 * The delegate must be the item delegate of the view it was created for.
 *
 * Threads: the GUI thread only, as every widget.
 */
class AMITYWIDGETS_EXPORT ExtendableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    /** The item-data roles the delegate reads. */
    enum AuxDataRoles {
        /** Item data that is true makes the row show the extend or contract arrow. */
        ShowExtensionIndicatorRole = Qt::UserRole + 200,
    };
    Q_ENUM(AuxDataRoles)

    /** Creates the delegate for the view @p parent, which owns it; set it as that view's item
     * delegate. */
    explicit ExtendableItemDelegate(QAbstractItemView *parent);
    ~ExtendableItemDelegate() override;

    /**
     * Shows @p extender as the panel under the row of @p index. The delegate
     * takes the widget over: it reparents it to the view's viewport and
     * deletes it when the row is contracted or goes away. A panel that the
     * row already shows is replaced and disposed of.
     */
    void extendItem(QWidget *extender, const QModelIndex &index);
    /** Removes the panel of the row of @p index, if any, and disposes of it. */
    void contractItem(const QModelIndex &index);
    /** Removes every panel. */
    void contractAll();
    /** Whether the row of @p index shows a panel now. */
    bool isExtended(const QModelIndex &index) const;
    /** The panel shown under the row of @p index, or null. */
    QWidget *extender(const QModelIndex &index) const;

    /** The arrow shown in front of a folded row. */
    QPixmap extendPixmap() const;
    /** Sets the arrow of folded rows; a null pixmap draws the style's arrow. */
    void setExtendPixmap(const QPixmap &pixmap);
    /** The arrow shown in front of an unfolded row. */
    QPixmap contractPixmap() const;
    /** Sets the arrow of unfolded rows; a null pixmap draws the style's arrow. */
    void setContractPixmap(const QPixmap &pixmap);

    /** Paints the row, with its arrow when it has one, above its panel. */
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    /** The base class's size hint, with room for the arrow and for the panel of an unfolded row. */
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    /** @p extender was placed under the row of @p index. */
    void extenderCreated(QWidget *extender, const QModelIndex &index);
    /**
     * @p extender is being disposed of; @p index is invalid when the row itself
     * went away.
     */
    void extenderDestroyed(QWidget *extender, const QModelIndex &index);

protected:
    /** Lays the panels out again when the view or a panel is resized or asks for a new layout. */
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY(ExtendableItemDelegate)
    Q_DECLARE_PRIVATE(ExtendableItemDelegate)
    const std::unique_ptr<ExtendableItemDelegatePrivate> d_ptr;
};

} // namespace Amity

#endif
