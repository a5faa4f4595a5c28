/*
 * Sorts persons by locale rules without regard to case, and gives QML a row count and access to
 * roles by name. Signals that can alter the number of rows lead to updateCount(), which announces
 * only real differences.
 */
#include "quickpersonsfiltermodel.h"

namespace Amity
{

QuickPersonsFilterModel::QuickPersonsFilterModel(QObject *parent)
    : PersonsSortFilterProxyModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    // Only person rows count, and only a change of their number is told:
    // a search that shows the same number of persons tells nothing.
    const auto rowsMayHaveChanged = [this](const QModelIndex &parent) {
        if (!parent.isValid()) {
            updateCount();
        }
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, rowsMayHaveChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, rowsMayHaveChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &QuickPersonsFilterModel::updateCount);
    connect(this, &QAbstractItemModel::layoutChanged, this, &QuickPersonsFilterModel::updateCount);
}

QuickPersonsFilterModel::~QuickPersonsFilterModel() = default;

int QuickPersonsFilterModel::count() const
{
    return rowCount();
}

void QuickPersonsFilterModel::updateCount()
{
    // m_count is the number last announced; count() asks rowCount() directly and does not depend
    // on it.
    const int count = rowCount();
    if (count != m_count) {
        m_count = count;
        Q_EMIT countChanged();
    }
}

QVariant QuickPersonsFilterModel::get(int row, const QString &roleName) const
{
    // An unknown role name gives -1 and ends in an invalid QVariant, like a row out of range.
    const int role = roleNames().key(roleName.toUtf8(), -1);
    if (role < 0 || row < 0 || row >= rowCount()) {
        return QVariant();
    }
    return data(index(row, 0), role);
}

} // namespace Amity
