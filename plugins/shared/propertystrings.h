#ifndef AMITY_PROPERTYSTRINGS_H
#define AMITY_PROPERTYSTRINGS_H

// Helpers that the tree's plug-ins share for reading a person's list-valued
// properties. Header-only; plug-ins get it by linking amity_pluginsupport.

#include <amity/persondata.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace AmityPluginSupport
{

// The strings of a list-valued property, trimmed, without empty entries, in
// order; a single string counts as a list of one.
inline QStringList propertyStrings(const QVariant &value)
{
    QStringList result;
    const QVariantList elements =
        value.userType() == QMetaType::QString ? QVariantList{value} : value.toList();
    for (const QVariant &element : elements) {
        const QString text = element.toString().trimmed();
        if (!text.isEmpty()) {
            result.append(text);
        }
    }
    return result;
}

// The strings of @p person under the list key @p listKey (all of its contacts'
// values, such as "all-phoneNumber"), or, when that has none, under the
// single-valued key @p singleKey (such as "phoneNumber").
inline QStringList personStrings(const Amity::PersonData &person, const QString &listKey,
                                 const QString &singleKey)
{
    QStringList strings = propertyStrings(person.contactCustomProperty(listKey));
    if (strings.isEmpty()) {
        strings = propertyStrings(person.contactCustomProperty(singleKey));
    }
    return strings;
}

} // namespace AmityPluginSupport

#endif
