#include "personfields.h"

#include <amity/translation.h>

namespace Amity
{

QVector<PersonField> furtherPersonFields()
{
    // The captions are translated where they are shown, under the context
    // "@label person property".
    static const QVector<PersonField> fields{
        {"nickname", AMITY_TRANSLATABLE("@label person property", "Nickname")},
        {"organization", AMITY_TRANSLATABLE("@label person property", "Organization")},
        {"title", AMITY_TRANSLATABLE("@label person property", "Title")},
        {"birthday", AMITY_TRANSLATABLE("@label person property", "Birthday")},
        {"all-address", AMITY_TRANSLATABLE("@label person property", "Address")},
        {"all-url", AMITY_TRANSLATABLE("@label person property", "Web")},
        {"note", AMITY_TRANSLATABLE("@label person property", "Note")},
    };
    return fields;
}

} // namespace Amity
