#ifndef AMITY_MERGEDELEGATE_H
#define AMITY_MERGEDELEGATE_H

#include <amity/amitywidgets_export.h>
#include <amity/extendableitemdelegate.h>

#include <QItemSelection>
#include <QRect>
#include <QSize>
#include <QString>

class QAbstractItemView;

namespace Amity
{
class Match;
}

/**
 * Draws the suggestion rows of the merge dialog: the row's own check box,
 * picture and name with, under the name, why the persons look alike (see
 * summary()), and in the right half the pictures of up to five persons that
 * would be merged into it. Selecting or double-clicking a row unfolds a
 * panel that lists those persons with their reasons one by one.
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
    /**
     * @p icon as drawn in a row on a device of @p devicePixelRatio: a
     * pictureSize() picture of that many pixels per point, so that it is
     * sharp on a high-density screen. Null for an icon without a picture.
     */
    static QPixmap picture(const QIcon &icon, qreal devicePixelRatio);

    /**
     * Paints the row; the name is elided where the pictures of the persons
     * merged into it begin, so that text and pictures never overlap.
     */
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    /**
     * A press on the row's arrow folds or unfolds it without selecting the
     * row or ticking its box; a click on the box ticks it where it is drawn.
     */
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    /**
     * The reasons of @p match as plain text, each with the values that matched
     * ("Name, E-mail amelie@example.org"), followed by "(weak)" for a weak match.
     */
    static QString describe(const Amity::Match &match);

    /**
     * The reasons of the row @p index in one line, beside its name: describe()
     * of its one match, else each match's "name: reasons" joined by "; ".
     * Empty for a row without matches.
     */
    static QString summary(const QModelIndex &index);

    /** The row's size: room for the pictures, and for the name above its reasons. */
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /**
     * The panel for the row of @p index: a framed label with one paragraph per
     * child, "name: reasons" (see describe()). Names and values are shown as
     * they are, never read as markup. The label is a child of the view.
     */
    QWidget *buildMultipleLineLabel(const QModelIndex &index);

public Q_SLOTS:
    /** Double click: folds an unfolded row, unfolds a folded one. */
    void onClickContactParent(const QModelIndex &parent);
    /** Folds the first previously selected row and unfolds the first newly selected one. */
    void onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old);

protected:
    /** The name and, on a line under it, the summary(); both elided before the pictures. */
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    Q_DISABLE_COPY(MergeDelegate)
    int arrowAreaWidth() const;

    // The whole row while paint() runs, for initStyleOption(); invalid otherwise.
    mutable QRect m_paintedRow;
    // The row's reasons as initStyleOption() fitted them under the name, for
    // paint() to draw; empty when the row has no room or no reasons.
    mutable QString m_reasons;
    mutable QRect m_reasonsRect;

    static const QSize s_decorationSize;
    static const QSize s_arrowSize;
};

#endif
