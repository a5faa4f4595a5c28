#include "personlistproxymodel.h"

#include <amity/personsmodel.h>

namespace AmityPeople
{

PersonListProxyModel::PersonListProxyModel(QObject *parent)
    : Amity::PersonsSortFilterProxyModel(parent)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
}

bool PersonListProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int byName = m_collator.compare(left.data(Qt::DisplayRole).toString(), right.data(Qt::DisplayRole).toString());
    if (byName != 0) {
        return byName < 0;
    }
    // Equal names keep a stable order between runs: by person URI.
    return left.data(Amity::PersonsModel::PersonUriRole).toString() < right.data(Amity::PersonsModel::PersonUriRole).toString();
}

} // namespace AmityPeople
