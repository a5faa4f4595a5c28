#include "personlistproxymodel.h"

#include <amity/abstractcontact.h>
#include <amity/displayname.h>
#include <amity/personsmodel.h>
#include <amity/translation.h>

#include <algorithm>

namespace AmityPeople
{

PersonListProxyModel::PersonListProxyModel(QObject *parent)
    : Amity::PersonsSortFilterProxyModel(parent)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
    setDynamicSortFilter(true);
}

QString PersonListProxyModel::displayName(const QModelIndex &sourceIndex)
{
    const QString name = Amity::displayName(sourceIndex);
    if (!name.isEmpty()) {
        return name;
    }
    return Amity::translateWithContext("@item:inlistbox person without any name", "(no name)");
}

QVariant PersonListProxyModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole && index.isValid() && !index.parent().isValid()) {
        return displayName(mapToSource(index));
    }
    return Amity::PersonsSortFilterProxyModel::data(index, role);
}

void PersonListProxyModel::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &connection : qAsConst(m_sourceConnections)) {
        disconnect(connection);
    }
    m_sourceConnections.clear();
    m_keys.clear();
    if (source) {
        // Connected before the base class connects its own handlers, so the
        // keys have followed the rows before it sorts them.
        const auto forgetAll = [this] { m_keys.clear(); };
        m_sourceConnections = {
            connect(source, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex &parent, int first, int last) {
                        if (!parent.isValid() && first <= qsizetype(m_keys.size())) {
                            m_keys.insert(m_keys.begin() + first, std::size_t(last - first + 1),
                                          std::nullopt);
                        }
                    }),
            connect(source, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex &parent, int first, int last) {
                        if (!parent.isValid() && first < qsizetype(m_keys.size())) {
                            const auto end = std::min(m_keys.size(), std::size_t(last) + 1);
                            m_keys.erase(m_keys.begin() + first, m_keys.begin() + qsizetype(end));
                        }
                    }),
            connect(source, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                        forgetKeys(topLeft.parent(), topLeft.row(), bottomRight.row());
                    }),
            connect(source, &QAbstractItemModel::modelReset, this, forgetAll),
            connect(source, &QAbstractItemModel::layoutChanged, this, forgetAll),
            connect(source, &QAbstractItemModel::rowsMoved, this, forgetAll),
        };
    }
    Amity::PersonsSortFilterProxyModel::setSourceModel(source);
}

void PersonListProxyModel::forgetKeys(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid()) {
        // A contact row changed: its person's name may come from it.
        forgetKeys(QModelIndex(), parent.row(), parent.row());
        return;
    }
    for (int row = std::max(first, 0); row <= last && row < qsizetype(m_keys.size()); ++row) {
        m_keys[std::size_t(row)].reset();
    }
}

const QCollatorSortKey &PersonListProxyModel::sortKey(int sourceRow) const
{
    const auto rows = std::size_t(sourceModel()->rowCount());
    if (m_keys.size() != rows) {
        // Out of step only if the source announced a change wrongly: start over.
        m_keys.assign(rows, std::nullopt);
    }
    std::optional<QCollatorSortKey> &key = m_keys[std::size_t(sourceRow)];
    if (!key) {
        // Folded first: in the C locale the collator's keys keep the case
        // that its comparison ignores.
        key = m_collator.sortKey(displayName(sourceModel()->index(sourceRow, 0)).toCaseFolded());
    }
    return *key;
}

bool PersonListProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const bool persons = !left.parent().isValid() && !right.parent().isValid();
    const int byName = persons ? sortKey(left.row()).compare(sortKey(right.row()))
                               : m_collator.compare(displayName(left), displayName(right));
    if (byName != 0) {
        return byName < 0;
    }
    // Equal names keep a stable order between runs: by person URI.
    return left.data(Amity::PersonsModel::PersonUriRole).toString()
        < right.data(Amity::PersonsModel::PersonUriRole).toString();
}

Amity::PersonSearch::Fields PersonListProxyModel::searchFields(const QModelIndex &sourceIndex) const
{
    Amity::PersonSearch::Fields fields =
        Amity::PersonsSortFilterProxyModel::searchFields(sourceIndex);
    // "(no name)" is found as it is shown; any other listed text is one of the fields already.
    if (fields.texts.isEmpty() && fields.emails.isEmpty() && fields.phoneNumbers.isEmpty()) {
        fields.texts.append(displayName(sourceIndex));
    }
    return fields;
}

} // namespace AmityPeople
