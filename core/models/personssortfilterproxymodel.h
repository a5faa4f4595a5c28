#ifndef AMITY_PERSONSSORTFILTERPROXYMODEL_H
#define AMITY_PERSONSSORTFILTERPROXYMODEL_H

#include <amity/amitycore_export.h>
#include <amity/personsearch.h>

#include <QSortFilterProxyModel>
#include <QStringList>

#include <memory>

namespace Amity
{

class PersonsSortFilterProxyModelPrivate;

/**
 * A sort/filter proxy for a PersonsModel that can also hide the rows which
 * have none of a set of contact properties, e.g. to list only persons with an
 * e-mail address or a phone number, and search the persons as a search field
 * does (filterText, see PersonSearch).
 *
 * The source model must answer PersonsModel::PersonVCardRole with a contact
 * (AbstractContact::Ptr). The base class's own filter (filter role, expression
 * and key column) is applied first, then the search, then the required
 * properties. The contact rows of a person that is shown are shown too.
 *
 * Threads: used on the thread of its source model, as every proxy model.
 */
class AMITYCORE_EXPORT PersonsSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    /** The keys of which a row needs at least one, see setRequiredProperties(). */
    Q_PROPERTY(QStringList requiredProperties READ requiredProperties WRITE setRequiredProperties)
    /** The text the persons are searched for, see setFilterText(). */
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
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

    /** The search text as last set; empty by default. */
    QString filterText() const;
    /**
     * Shows only the persons that PersonSearch finds for @p text, with all of
     * their contacts; an empty text shows every person. Re-filters and emits
     * filterTextChanged() when the text differs from the current one.
     */
    void setFilterText(const QString &text);
    /** The search in use, made from filterText(). */
    PersonSearch search() const;

    /** Sorts by @p column in @p order, as the base class does; also callable by name. */
    Q_INVOKABLE void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    /** filterText() changed. */
    void filterTextChanged();

protected:
    /** Accepts a row that the base class's filter accepts, that the search finds (a contact
     * row: whose person it finds) and that has one of the required properties. */
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    /**
     * What the search compares of the person row @p sourceIndex of the source
     * model: PersonSearch::fields(). A view that shows a person under a text
     * of its own (a placeholder for a person without a name) adds it here, so
     * that the person is found by what the view shows.
     */
    virtual PersonSearch::Fields searchFields(const QModelIndex &sourceIndex) const;

private:
    Q_DISABLE_COPY(PersonsSortFilterProxyModel)
    Q_DECLARE_PRIVATE(PersonsSortFilterProxyModel)
    const std::unique_ptr<PersonsSortFilterProxyModelPrivate> d_ptr;
};

} // namespace Amity

#endif
