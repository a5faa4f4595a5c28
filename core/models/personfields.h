#ifndef AMITY_PERSONFIELDS_H
#define AMITY_PERSONFIELDS_H

#include <amity/amitycore_export.h>

#include <QVector>

namespace Amity
{

/**
 * A property shown among a person's details, with the caption it is shown
 * under. Both are plain Latin-1 literals that live as long as the program.
 *
 * Threads: a value; different copies may be used on different threads at once.
 */
struct PersonField
{
    /** The property key, such as "nickname". */
    const char *key;
    /**
     * The caption in English, such as "Nickname"; translated with
     * translateWithContext() under the context "@label person property".
     */
    const char *label;
};

/**
 * The properties that data sources commonly answer beyond the name, e-mail
 * addresses, phone numbers and groups, in the order a person's details show
 * them: "nickname", "organization", "title", "birthday", "all-address",
 * "all-url" and "note", captioned "Nickname", "Organization", "Title",
 * "Birthday", "Address", "Web" and "Note".
 *
 * The list is built once and shared: copying it costs no allocation.
 */
AMITYCORE_EXPORT QVector<PersonField> furtherPersonFields();

} // namespace Amity

#endif
