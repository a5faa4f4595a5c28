/*
 * Paints a person row in two layers and says how tall it must be. paint() lets the widget's style
 * draw the background alone, then puts the round picture, the bold name and a dimmed second line
 * on top. The static helpers work from the model index alone, so they need no delegate. Nothing is
 * cached: each paint reads the roles and scales the picture again. sizeHint() relies on the same
 * fonts and constants as paint(), so the two have to change together.
 */
#include "personlistdelegate.h"

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>
#include <amity/translation.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace AmityPeople
{

PersonListDelegate::PersonListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// Joins up to two parts, for example "3 contacts" and an e-mail address. A single contact without
// e-mail and phone number gives an empty string, which leaves the second line blank.
QString PersonListDelegate::secondaryText(const QModelIndex &index)
{
    const auto contact =
        index.data(Amity::PersonsModel::PersonVCardRole).value<Amity::AbstractContact::Ptr>();
    QStringList parts;
    // The count first: it is what tells a merged person apart, and it must
    // not be the part that a narrow list cuts off.
    const qsizetype contacts = index.data(Amity::PersonsModel::ContactsVCardRole)
                                   .value<Amity::AbstractContact::List>()
                                   .size();
    if (contacts > 1) {
        parts.append(Amity::translateWithContext("@info:status number of contacts of a person",
                                                 "%1 contacts", contacts));
    }
    if (contact) {
        QString reach = contact->customProperty(Amity::AbstractContact::EmailProperty).toString();
        // The phone number is a substitute, not an addition: it is read only when there is no
        // e-mail address.
        if (reach.isEmpty()) {
            reach = contact->customProperty(Amity::AbstractContact::PhoneNumberProperty).toString();
        }
        if (!reach.isEmpty()) {
            parts.append(reach);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

// Works in device pixels: a size of 40 at a ratio of 1.5 makes a pixmap of 60 by 60.
QPixmap PersonListDelegate::avatar(const QModelIndex &index, int size, qreal devicePixelRatio)
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    QImage image;
    switch (decoration.userType()) {
    case QMetaType::QImage:
        image = decoration.value<QImage>();
        break;
    case QMetaType::QPixmap:
        image = decoration.value<QPixmap>().toImage();
        break;
    case QMetaType::QIcon:
        image = decoration.value<QIcon>().pixmap(size).toImage();
        break;
    default:
        break;
    }
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    // Without a picture the square stays transparent; paint() still keeps its room, so the names
    // line up.
    if (image.isNull()) {
        return result;
    }
    // Fill the circle: crop the longer side around the centre.
    const QImage scaled =
        image.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // For 60 pixels, a picture of 200 by 100 is scaled to 120 by 60 and copied from x = 30, y = 0.
    const QImage cropped =
        scaled.copy((scaled.width() - pixels) / 2, (scaled.height() - pixels) / 2, pixels, pixels);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, pixels, pixels);
    painter.setClipPath(circle);
    painter.drawImage(0, 0, cropped);
    // Set after the drawing, because a painter opened on a pixmap with a ratio would scale the
    // coordinates used above.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void PersonListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // The row background (selection, hover) as the style draws it, without its text or icon.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect rect = option.rect.adjusted(Padding, Padding, -Padding, -Padding);
    const QRect avatarRect(rect.left(), rect.top() + (rect.height() - AvatarSize) / 2, AvatarSize,
                           AvatarSize);
    painter->drawPixmap(avatarRect,
                        avatar(index, AvatarSize, painter->device()->devicePixelRatioF()));

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor textColor =
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // Derived from the text colour, so that it suits both the plain and the selected background.
    QColor dimColor = textColor;
    dimColor.setAlphaF(0.65);

    const QRect textRect = rect.adjusted(AvatarSize + Padding * 2, 0, 0, 0);
    QFont nameFont = option.font;
    nameFont.setBold(true);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(option.font);
    // Both lines are centred as one block: heights of 16 and 15 in a rectangle 40 high start (40 -
    // 31) / 2 = 4 below its top.
    const int textHeight = nameMetrics.height() + detailMetrics.height();
    const int top = textRect.top() + (textRect.height() - textHeight) / 2;

    // The painter goes on to other rows, so this font and pen must not stay set.
    painter->save();
    painter->setFont(nameFont);
    painter->setPen(textColor);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(QRect(textRect.left(), top, textRect.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, textRect.width()));
    painter->setFont(option.font);
    painter->setPen(dimColor);
    painter->drawText(
        QRect(textRect.left(), top + nameMetrics.height(), textRect.width(),
              detailMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        detailMetrics.elidedText(secondaryText(index), Qt::ElideRight, textRect.width()));
    painter->restore();
}

// The row is at least 40 + 2 * 6 = 52 pixels high and grows once the two text lines need more than
// the picture.
QSize PersonListDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Q_UNUSED(index)
    QFont nameFont = option.font;
    nameFont.setBold(true);
    const int textHeight = QFontMetrics(nameFont).height() + option.fontMetrics.height();
    return QSize(200, std::max(AvatarSize, textHeight) + Padding * 2);
}

} // namespace AmityPeople
