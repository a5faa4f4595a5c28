#ifndef AMITY_PERSONLISTTABLE_H
#define AMITY_PERSONLISTTABLE_H

#include "personformatter.h"

#include <QModelIndex>
#include <QStringList>
#include <QVector>

namespace AmityTool
{

class PersonsSession;

/**
 * The table "amity list" prints on a terminal: one row per person with its
 * name, first e-mail address, first phone number and address books, under a
 * header line.
 */
class PersonListTable
{
public:
    /** The header and one line per person of @p persons, in that order. */
    static QStringList lines(const PersonsSession *session, const QVector<QModelIndex> &persons);
    /**
     * The same lines for rows of PersonFormatter::listedPersons(), using the
     * values of tableKeys() when they were read with the rows.
     */
    static QStringList lines(const PersonsSession *session,
                             const QVector<PersonFormatter::ListedPerson> &persons);
    /** The keys the table reads, for PersonFormatter::listedPersons() to read beforehand. */
    static QStringList tableKeys();
};

} // namespace AmityTool

#endif
