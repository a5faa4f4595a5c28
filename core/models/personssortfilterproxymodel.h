#ifndef AMITY_PERSONSSORTFILTERPROXYMODEL_H
#define AMITY_PERSONSSORTFILTERPROXYMODEL_H

#include <amity/amitycore_export.h>

#include <QSortFilterProxyModel>
#include <QStringList>

#include <memory>

namespace Amity
{

class PersonsSortFilterProxyModelPrivate;

/**
 * A sort/filter proxy for a PersonsModel that can also hide the rows which
 * have none of a set of contact properties, e.g. to list only persons with an
 * e-mail address or a phone number.
 *
 * The source model must answer PersonsModel::PersonVCardRole with a contact
 * (AbstractContact::Ptr). The proxy's own text filter is applied first.
 */
class AMITYCORE_EXPORT PersonsSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QStringList requiredProperties READ requiredProperties WRITE setRequiredProperties)
public:
    explicit PersonsSortFilterProxyModel(QObject *parent = nullptr);
    ~PersonsSortFilterProxyModel() override;

    QStringList requiredProperties() const;
    /**
     * Shows only rows whose contact has a non-null value for at least one of
     * @p keys; an empty list shows every row. Always re-filters.
     */
    void setRequiredProperties(const QStringList &keys);

    Q_INVOKABLE void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    Q_DISABLE_COPY(PersonsSortFilterProxyModel)
    Q_DECLARE_PRIVATE(PersonsSortFilterProxyModel)
    const std::unique_ptr<PersonsSortFilterProxyModelPrivate> d_ptr;
};

} // namespace Amity

#endif
