/*
 * Finds the text to show for a person or contact, falling back from an empty name to other
 * properties. Each displayName() overload supplies a name and a way to look up a property;
 * nameOrStandIn() tries the keys in order and firstText() turns each value into text. The index
 * overload forwards to the contact one, so both treat a missing contact alike.
 */
#include "displayname.h"

#include "persondata.h"
#include "personsmodel.h"

#include <QModelIndex>
#include <QVariant>

namespace Amity
{

namespace
{

// The first non-empty text of a value that may be a string or a list.
QString firstText(const QVariant &value)
{
    // toList() also converts a string list, so one loop serves both types: {" ", " 123 "} gives
    // "123".
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        const QVariantList elements = value.toList();
        for (const QVariant &element : elements) {
            const QString text = element.toString().trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
        return QString();
    }
    return value.toString().trimmed();
}

// One lookup for every kind of source: a contact's own properties or a
// person's merged values.
template<typename Lookup>
QString nameOrStandIn(const QString &name, Lookup property)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    // Stops at the first key that yields text, so later properties are not even looked up.
    for (const QString &key : nameStandInProperties()) {
        const QString text = firstText(property(key));
        if (!text.isEmpty()) {
            return text;
        }
    }
    return QString();
}

} // namespace

QStringList nameStandInProperties()
{
    static const QStringList keys{QStringLiteral("organization"), AbstractContact::EmailProperty,
                                  AbstractContact::AllEmailsProperty,
                                  AbstractContact::PhoneNumberProperty,
                                  AbstractContact::AllPhoneNumbersProperty};
    return keys;
}

QString displayName(const QString &name, const AbstractContact::Ptr &contact)
{
    if (!contact) {
        // Every lookup answers an invalid variant, which reads as empty text, so only the name can
        // give a result.
        return nameOrStandIn(name, [](const QString &) { return QVariant(); });
    }
    return nameOrStandIn(name,
                         [&contact](const QString &key) { return contact->customProperty(key); });
}

QString displayName(const QModelIndex &index)
{
    return displayName(index.data(Qt::DisplayRole).toString(),
                       index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>());
}

QString displayName(const PersonData &person)
{
    return nameOrStandIn(
        person.name(), [&person](const QString &key) { return person.contactCustomProperty(key); });
}

} // namespace Amity
