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
    /** The keys of which a row needs at least one, see setRequiredProperties(). */
    Q_PROPERTY(QStringList requiredProperties READ requiredProperties WRITE setRequiredProperties)
public:
    /** Creates the proxy with no source model and no required properties. */
    explicit PersonsSortFilterProxyModel(QObject *parent = nullptr);
    ~PersonsSortFilterProxyModel() override;

    /** The property keys set with setRequiredProperties(). */
    QStringList requiredProperties() const;
    /**
     * Shows only rows whose contact has a non-null value for at least one of
     * @p keys; an empty list shows every row. Always re-filters.
     */
    void setRequiredProperties(const QStringList &keys);

    /** Sorts by @p column in @p order, as the base class does; also callable by name. */
    Q_INVOKABLE void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    /** Accepts a row that the base class's filter accepts and that has one of the required
     * properties. */
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    Q_DISABLE_COPY(PersonsSortFilterProxyModel)
    Q_DECLARE_PRIVATE(PersonsSortFilterProxyModel)
    const std::unique_ptr<PersonsSortFilterProxyModelPrivate> d_ptr;
};

} // namespace Amity

#endif
