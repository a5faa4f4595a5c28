#include "personssortfilterproxymodel.h"

#include "personsmodel.h"

#include <amity/abstractcontact.h>

namespace Amity
{

class PersonsSortFilterProxyModelPrivate
{
public:
    QStringList requiredProperties;
};

PersonsSortFilterProxyModel::PersonsSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
    , d_ptr(new PersonsSortFilterProxyModelPrivate)
{
}

PersonsSortFilterProxyModel::~PersonsSortFilterProxyModel() = default;

QStringList PersonsSortFilterProxyModel::requiredProperties() const
{
    Q_D(const PersonsSortFilterProxyModel);
    return d->requiredProperties;
}

void PersonsSortFilterProxyModel::setRequiredProperties(const QStringList &keys)
{
    Q_D(PersonsSortFilterProxyModel);
    d->requiredProperties = keys;
    invalidate();
}

void PersonsSortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    QSortFilterProxyModel::sort(column, order);
}

bool PersonsSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    Q_D(const PersonsSortFilterProxyModel);
    if (!QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return false;
    }
    if (d->requiredProperties.isEmpty()) {
        return true;
    }

    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const AbstractContact::Ptr contact = index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    if (!contact) {
        // Not a person or contact row of a persons model: it cannot have the keys.
        return false;
    }
    for (const QString &key : qAsConst(d->requiredProperties)) {
        if (!contact->customProperty(key).isNull()) {
            return true;
        }
    }
    return false;
}

} // namespace Amity
