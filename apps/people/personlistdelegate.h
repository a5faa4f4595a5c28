#ifndef AMITY_PERSONLISTDELEGATE_H
#define AMITY_PERSONLISTDELEGATE_H

#include <QStyledItemDelegate>

namespace AmityPeople
{

/**
 * Draws one person of the list: a round photo, the name and, below it, the
 * preferred address or number and how many contacts the person joins.
 */
class PersonListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PersonListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /** The line under the name: e-mail or phone, and "N contacts" for a merged person. */
    static QString secondaryText(const QModelIndex &index);
    /** The photo of @p index at @p size, cropped to a circle. */
    static QPixmap avatar(const QModelIndex &index, int size, qreal devicePixelRatio);

    static constexpr int AvatarSize = 40;
    static constexpr int Padding = 6;
};

} // namespace AmityPeople

#endif
