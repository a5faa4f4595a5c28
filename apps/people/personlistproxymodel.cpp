#include "personlistproxymodel.h"

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>
#include <amity/translation.h>

namespace AmityPeople
{

namespace
{

// The first non-empty text of a property that may be a string or a list.
QString firstText(const Amity::AbstractContact::Ptr &contact, const QString &key)
{
    const QVariant value = contact->customProperty(key);
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList()) {
            const QString text = element.toString().trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
        return QString();
    }
    return value.toString().trimmed();
}

} // namespace

PersonListProxyModel::PersonListProxyModel(QObject *parent)
    : Amity::PersonsSortFilterProxyModel(parent)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
}

QString PersonListProxyModel::displayName(const QModelIndex &sourceIndex)
{
    const QString name = sourceIndex.data(Qt::DisplayRole).toString().trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    const auto contact = sourceIndex.data(Amity::PersonsModel::PersonVCardRole).value<Amity::AbstractContact::Ptr>();
    if (contact) {
        static const QString fallbacks[] = {QStringLiteral("organization"), Amity::AbstractContact::EmailProperty,
                                            Amity::AbstractContact::AllEmailsProperty,
                                            Amity::AbstractContact::PhoneNumberProperty,
                                            Amity::AbstractContact::AllPhoneNumbersProperty};
        for (const QString &key : fallbacks) {
            const QString text = firstText(contact, key);
            if (!text.isEmpty()) {
                return text;
            }
        }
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

bool PersonListProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int byName = m_collator.compare(displayName(left), displayName(right));
    if (byName != 0) {
        return byName < 0;
    }
    // Equal names keep a stable order between runs: by person URI.
    return left.data(Amity::PersonsModel::PersonUriRole).toString() < right.data(Amity::PersonsModel::PersonUriRole).toString();
}

QString PersonListProxyModel::searchText() const
{
    return m_search;
}

void PersonListProxyModel::setSearchText(const QString &text)
{
    const QString search = text.trimmed();
    if (search == m_search) {
        return;
    }
    m_search = search;
    invalidateFilter();
}

bool PersonListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!Amity::PersonsSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return false;
    }
    // A listed person keeps all of its contacts.
    if (m_search.isEmpty() || sourceParent.isValid()) {
        return true;
    }
    const QModelIndex person = sourceModel()->index(sourceRow, 0, sourceParent);
    if (displayName(person).contains(m_search, Qt::CaseInsensitive)) {
        return true;
    }
    const auto contact = person.data(Amity::PersonsModel::PersonVCardRole).value<Amity::AbstractContact::Ptr>();
    if (!contact) {
        return false;
    }
    const QVariantList emails = contact->customProperty(Amity::AbstractContact::AllEmailsProperty).toList();
    for (const QVariant &email : emails) {
        if (email.toString().contains(m_search, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace AmityPeople
