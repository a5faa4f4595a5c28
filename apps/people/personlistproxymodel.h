#ifndef AMITY_PERSONLISTPROXYMODEL_H
#define AMITY_PERSONLISTPROXYMODEL_H

#include <amity/personssortfilterproxymodel.h>

#include <QCollator>

#include <optional>
#include <vector>

namespace AmityPeople
{

/**
 * The persons as the list shows them: filtered by the search text, sorted by
 * name as people read names, without regard to case and with numbers in
 * numeric order, whatever the C library's collation of the current locale.
 *
 * A person without a name is shown and sorted by its organisation, else its
 * e-mail address, else its phone number, so that no row is blank. The search
 * is the base class's filterText (PersonSearch), which finds a person by
 * these too, and by the text it is listed under.
 */
class PersonListProxyModel : public Amity::PersonsSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit PersonListProxyModel(QObject *parent = nullptr);

    /** The text a person row of the persons model is listed under; never empty. */
    static QString displayName(const QModelIndex &sourceIndex);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setSourceModel(QAbstractItemModel *sourceModel) override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    Amity::PersonSearch::Fields searchFields(const QModelIndex &sourceIndex) const override;

private:
    void forgetKeys(const QModelIndex &parent, int first, int last);
    const QCollatorSortKey &sortKey(int sourceRow) const;

    QCollator m_collator;
    // The collation key of every person row's shown name, by source row,
    // made when first compared: sorting 100,000 persons compares keys some
    // two million times, which is far cheaper than collating the names anew.
    mutable std::vector<std::optional<QCollatorSortKey>> m_keys;
    QVector<QMetaObject::Connection> m_sourceConnections;
};

} // namespace AmityPeople

#endif
