#ifndef AMITY_PERSONLISTPROXYMODEL_H
#define AMITY_PERSONLISTPROXYMODEL_H

#include <amity/personssortfilterproxymodel.h>

#include <QCollator>

namespace AmityPeople
{

/**
 * The persons as the list shows them: filtered by the search text, sorted by
 * name as people read names, without regard to case and with numbers in
 * numeric order, whatever the C library's collation of the current locale.
 */
class PersonListProxyModel : public Amity::PersonsSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit PersonListProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QCollator m_collator;
};

} // namespace AmityPeople

#endif
