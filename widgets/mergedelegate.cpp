#include "mergedelegate.h"

#include <amity/match.h>
#include <amity/translation.h>

#include <QAbstractItemView>
#include <QIcon>
#include <QLabel>
#include <QPainter>

const QSize MergeDelegate::s_decorationSize(35, 35);
const QSize MergeDelegate::s_arrowSize(15, 15);

namespace
{
constexpr int maximumPictures = 5;
constexpr int pictureSpacing = 5;

// Looked up once; every delegate takes its own pixmaps from them.
const QIcon &contractIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("arrow-down"));
    return icon;
}

const QIcon &extendIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("arrow-right"));
    return icon;
}
} // namespace

MergeDelegate::MergeDelegate(QAbstractItemView *parent)
    : Amity::ExtendableItemDelegate(parent)
{
    qRegisterMetaType<QItemSelection>();
    setContractPixmap(contractIcon().pixmap(s_arrowSize, QIcon::Normal, QIcon::Off));
    setExtendPixmap(extendIcon().pixmap(s_arrowSize, QIcon::Normal, QIcon::Off));
}

MergeDelegate::~MergeDelegate() = default;

QSize MergeDelegate::pictureSize()
{
    return s_decorationSize;
}

void MergeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Amity::ExtendableItemDelegate::paint(painter, option, index);
    const QAbstractItemModel *model = index.model();
    if (!model) {
        return;
    }
    const QRect &row = option.rect;
    const int pictures = qMin(model->rowCount(index), maximumPictures);
    for (int i = 0; i < pictures; ++i) {
        const QIcon icon = model->index(i, 0, index).data(Qt::DecorationRole).value<QIcon>();
        const QPixmap picture = icon.pixmap(s_decorationSize, QIcon::Normal, QIcon::Off);
        const QPoint topLeft(row.width() / 2 + i * (s_decorationSize.width() + pictureSpacing), row.top());
        painter->drawPixmap(topLeft, picture);
    }
    // A thin line between the row's own person and the persons merged into it.
    painter->setPen(option.palette.color(QPalette::Window));
    const int x = row.left() + row.width() / 2 - 35;
    painter->drawLine(x, row.bottom() - 5, x, row.top() + 5);
}

QWidget *MergeDelegate::buildMultipleLineLabel(const QModelIndex &index)
{
    QString text;
    const QAbstractItemModel *model = index.model();
    const int children = model ? model->rowCount(index) : 0;
    for (int i = 0; i < children; ++i) {
        const Amity::Match match = model->index(i, 0, index).data(MatchRole).value<Amity::Match>();
        const QString name = match.indexB.data(Qt::DisplayRole).toString();
        const QString reasons = match.matchReasons().join(Amity::translateWithContext("reasons join", ", "));
        text += Amity::translateWithContext("name: merge reasons", "%1: %2", name, reasons) + QStringLiteral("<p/>");
    }
    auto *label = new QLabel(text, qobject_cast<QWidget *>(parent()));
    label->setAlignment(Qt::AlignRight);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return label;
}

void MergeDelegate::onClickContactParent(const QModelIndex &parent)
{
    if (isExtended(parent)) {
        contractItem(parent);
    } else {
        onSelectedContactsChanged(QItemSelection(parent, parent), QItemSelection());
    }
}

void MergeDelegate::onSelectedContactsChanged(const QItemSelection &now, const QItemSelection &old)
{
    const QModelIndexList oldIndexes = old.indexes();
    if (!oldIndexes.isEmpty() && isExtended(oldIndexes.constFirst())) {
        contractItem(oldIndexes.constFirst());
    }
    const QModelIndexList newIndexes = now.indexes();
    if (!newIndexes.isEmpty()) {
        const QModelIndex first = newIndexes.constFirst();
        extendItem(buildMultipleLineLabel(first), first);
    }
}
