#ifndef AMITY_QUICKPERSONSFILTERMODEL_H
#define AMITY_QUICKPERSONSFILTERMODEL_H

#include <amity/personssortfilterproxymodel.h>

#include <QString>

namespace Amity
{

/**
 * The QML type PersonsSortFilterProxyModel: the persons proxy with a text
 * filter for search fields.
 *
 * filterText keeps the persons whose name or one of whose e-mail addresses
 * contains the text, ignoring case, or one of whose phone numbers contains it;
 * for phone numbers only the digits are compared when the text is made of digits and the signs
 * written in numbers, so "555 12" finds "+1 (555) 123-4567". Contact rows follow their person. The
 * required properties and the sorting of the base class stay available; count
 * is the number of person rows shown.
 */
class QuickPersonsFilterModel : public PersonsSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit QuickPersonsFilterModel(QObject *parent = nullptr);
    ~QuickPersonsFilterModel() override;

    QString filterText() const;
    void setFilterText(const QString &text);

    int count() const;

    /** The data of the shown person row @p row under the role named @p roleName. */
    Q_INVOKABLE QVariant get(int row, const QString &roleName) const;

Q_SIGNALS:
    void filterTextChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool matchesText(const QModelIndex &sourceIndex) const;

    QString m_filterText;
    QString m_filterDigits;
};

} // namespace Amity

#endif
