/*
 * Keeps one table of property keys and captions, created on the first call, which C++ guards
 * against concurrent callers.
 */
#include "personfields.h"

namespace Amity
{

QVector<PersonField> furtherPersonFields()
{
    static const QVector<PersonField> fields{
        {"nickname", "Nickname"}, {"organization", "Organization"}, {"title", "Title"},
        {"birthday", "Birthday"}, {"all-address", "Address"},       {"all-url", "Web"},
        {"note", "Note"},
    };
    return fields;
}

} // namespace Amity
