#ifndef AMITY_DISPLAYNAME_H
#define AMITY_DISPLAYNAME_H

#include <amity/abstractcontact.h>
#include <amity/amitycore_export.h>

#include <QString>
#include <QStringList>

class QModelIndex;

namespace Amity
{

class PersonData;

/**
 * The properties that stand in for the name of a person or contact without
 * one, in the order they are tried: "organization", "email", "all-email",
 * "phoneNumber" and "all-phoneNumber".
 */
AMITYCORE_EXPORT QStringList nameStandInProperties();

/**
 * The name to show for @p contact: @p name trimmed, or when that is empty the
 * first non-empty text of the nameStandInProperties() that @p contact answers
 * (a list gives its first non-empty element, trimmed).
 *
 * A null string when nothing names it (also for a null @p contact and an empty
 * @p name): the caller shows its own placeholder, such as "(no name)".
 */
AMITYCORE_EXPORT QString displayName(const QString &name, const AbstractContact::Ptr &contact);

/**
 * The name to show for the row at @p index of a PersonsModel, or of a proxy
 * of one: its Qt::DisplayRole text, or what stands in for it in the contact
 * of its PersonsModel::PersonVCardRole (for a person row, the person's merged
 * contact). A null string when nothing names it, see the overload above.
 */
AMITYCORE_EXPORT QString displayName(const QModelIndex &index);

/**
 * The name to show for @p person: PersonData::name(), or what stands in for
 * it among the person's merged values. A null string when nothing names it,
 * see the overload above.
 */
AMITYCORE_EXPORT QString displayName(const PersonData &person);

} // namespace Amity

#endif
