#include "personssortfilterproxymodel.h"

#include "personsmodel.h"

#include <amity/abstractcontact.h>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPixmap>

namespace Amity
{

namespace
{

// Whether a contact's answer holds no value, as QVariant::isNull() had it in
// Qt 5: an invalid variant, or one that holds a null string, byte array, date,
// time, image or pixmap. Qt 6's isNull() only knows the invalid variant and a
// null pointer, which would let a contact that answers with a null string
// count as having the key.
bool isNullValue(const QVariant &value)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (value.isNull()) {
        return true;
    }
    switch (value.userType()) {
    case QMetaType::QString:
        return value.value<QString>().isNull();
    case QMetaType::QByteArray:
        return value.value<QByteArray>().isNull();
    case QMetaType::QChar:
        return value.value<QChar>().isNull();
    case QMetaType::QDate:
        return value.value<QDate>().isNull();
    case QMetaType::QTime:
        return value.value<QTime>().isNull();
    case QMetaType::QDateTime:
        return value.value<QDateTime>().isNull();
    case QMetaType::QImage:
        return value.value<QImage>().isNull();
    case QMetaType::QPixmap:
        return value.value<QPixmap>().isNull();
    default:
        return false;
    }
#else
    return value.isNull();
#endif
}

} // namespace

class PersonsSortFilterProxyModelPrivate
{
public:
    QStringList requiredProperties;
    PersonSearch search;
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

QString PersonsSortFilterProxyModel::filterText() const
{
    Q_D(const PersonsSortFilterProxyModel);
    return d->search.text();
}

void PersonsSortFilterProxyModel::setFilterText(const QString &text)
{
    Q_D(PersonsSortFilterProxyModel);
    if (text == d->search.text()) {
        return;
    }
    d->search = PersonSearch(text);
    invalidateFilter();
    Q_EMIT filterTextChanged();
}

PersonSearch::Fields PersonsSortFilterProxyModel::searchFields(const QModelIndex &sourceIndex) const
{
    return PersonSearch::fields(sourceIndex);
}

PersonSearch PersonsSortFilterProxyModel::search() const
{
    Q_D(const PersonsSortFilterProxyModel);
    return d->search;
}

void PersonsSortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    QSortFilterProxyModel::sort(column, order);
}

bool PersonsSortFilterProxyModel::filterAcceptsRow(int sourceRow,
                                                   const QModelIndex &sourceParent) const
{
    Q_D(const PersonsSortFilterProxyModel);
    if (!QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return false;
    }
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // The base class asks only about rows the source has now.
    Q_ASSERT(sourceModel()->checkIndex(index, CheckIndexOption::IndexIsValid));
    // Contact rows are only asked about once their person is shown: they
    // follow it, whichever of its contacts the search found.
    if (!sourceParent.isValid() && !d->search.isEmpty()
        && !d->search.matches(searchFields(index))) {
        return false;
    }
    if (d->requiredProperties.isEmpty()) {
        return true;
    }

    const AbstractContact::Ptr contact =
        index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    if (!contact) {
        // Not a person or contact row of a persons model: it cannot have the keys.
        return false;
    }
    for (const QString &key : qAsConst(d->requiredProperties)) {
        if (!isNullValue(contact->customProperty(key))) {
            return true;
        }
    }
    return false;
}

} // namespace Amity
