#ifndef AMITY_PERSONFORMATTER_H
#define AMITY_PERSONFORMATTER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVector>

namespace AmityTool
{

class PersonsSession;

/**
 * Turns person rows of the session's model into the tool's two output forms:
 * lines for people and JSON for scripts.
 */
class PersonFormatter
{
public:
    explicit PersonFormatter(const PersonsSession *session);

    /** Every person row, ordered by name (ignoring case), then by URI. */
    QVector<QModelIndex> sortedPersons() const;

    /** URI, name, addresses, numbers and the contacts' URIs and names. */
    QJsonObject personSummary(const QModelIndex &person) const;
    /** The summary plus groups, the further properties and every contact in detail. */
    QJsonObject personDetails(const QModelIndex &person) const;

    /** "NAME  URI  [n contacts]", the name padded to @p nameWidth. */
    QString personLine(const QModelIndex &person, int nameWidth) const;
    /** "URI  NAME  [n contacts]": the URI first, for the results of merge and unmerge. */
    QString resultLine(const QModelIndex &person) const;
    /** The multi-line description printed by "amity show". */
    QString personDetailsText(const QModelIndex &person) const;

    /** The name shown for a row; a placeholder when the contact has none. */
    static QString displayName(const QModelIndex &index);
    /** The elements of a list-valued property as strings, without duplicates. */
    static QStringList stringList(const QVariant &value);

private:
    QJsonObject contactDetails(const QModelIndex &contact, const QString &uri) const;
    QJsonObject extraProperties(const QModelIndex &index) const;

    const PersonsSession *m_session;
};

} // namespace AmityTool

#endif
