#ifndef AMITY_MERGEDELEGATE_H
#define AMITY_MERGEDELEGATE_H

#include <amity/amitywidgets_export.h>
#include <amity/extendableitemdelegate.h>

#include <QItemSelection>
#include <QSize>

class QAbstractItemView;

/**
 * Draws the suggestion rows of the merge dialog: the row's own check box,
 * picture and name, and in the right half the pictures of up to five persons
 * that would be merged into it. Selecting or double-clicking a row unfolds a
 * panel that lists those persons with the reasons why they look alike.
 */
class AMITYWIDGETS_EXPORT MergeDelegate : public Amity::ExtendableItemDelegate
{
    Q_OBJECT
public:
    /** Item data of the merge dialog's rows. */
    enum Role {
        /** The person URI of the item. */
        UriRole = Qt::UserRole + 1,
        /** Children only: the Amity::Match the child stands for. */
        MatchRole = Qt::UserRole + 3,
    };

    explicit MergeDelegate(QAbstractItemView *parent);
    ~MergeDelegate() override;

    /** The size of every person picture of the merge dialog, 35 × 35. */
    static QSize pictureSize();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /**
     * The panel for the row of @p index: a framed label with one paragraph per
     * child, "name: reasons". The label is a child of the view.
     */
    QWidget *buildMultipleLineLabel(const QModelIndex &index);

public Q_SLOTS:
    /** Double click: folds an unfolded row, unfolds a folded one. */
    void onClickContactParent(const QModelIndex &parent);
    /** Folds the first previously selected row and unfolds the first newly selected one. */
    void onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old);

private:
    Q_DISABLE_COPY(MergeDelegate)

    static const QSize s_decorationSize;
    static const QSize s_arrowSize;
};

#endif
