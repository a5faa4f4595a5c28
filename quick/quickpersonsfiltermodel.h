#ifndef AMITY_QUICKPERSONSFILTERMODEL_H
#define AMITY_QUICKPERSONSFILTERMODEL_H

#include <amity/personssortfilterproxymodel.h>

#include <QString>

namespace Amity
{

/**
 * The QML type PersonsSortFilterProxyModel: the persons proxy with a count
 * for views and access to a row's roles by name.
 *
 * filterText, the required properties and the sorting are the base class's:
 * the search is PersonSearch, the same as the command's and the widgets'.
 * Contact rows follow their person; count is the number of person rows shown.
 */
class QuickPersonsFilterModel : public PersonsSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit QuickPersonsFilterModel(QObject *parent = nullptr);
    ~QuickPersonsFilterModel() override;

    int count() const;

    /** The data of the shown person row @p row under the role named @p roleName. */
    Q_INVOKABLE QVariant get(int row, const QString &roleName) const;

Q_SIGNALS:
    void countChanged();

private:
    // Emits countChanged() when the number of person rows differs from the last one told.
    void updateCount();

    int m_count = 0;
};

} // namespace Amity

#endif
