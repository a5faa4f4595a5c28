/*
 * Defines the property keys shared by data sources and their readers, and the default way to read
 * several properties at once.
 */
#include "abstractcontact.h"

namespace Amity
{

const QString AbstractContact::NameProperty = QStringLiteral("name");
const QString AbstractContact::EmailProperty = QStringLiteral("email");
const QString AbstractContact::PhoneNumberProperty = QStringLiteral("phoneNumber");
const QString AbstractContact::AllPhoneNumbersProperty = QStringLiteral("all-phoneNumber");
const QString AbstractContact::PresenceProperty = QStringLiteral("presence");
const QString AbstractContact::AllEmailsProperty = QStringLiteral("all-email");
const QString AbstractContact::PictureProperty = QStringLiteral("picture");
const QString AbstractContact::GroupsProperty = QStringLiteral("all-groups");
const QString AbstractContact::VCardProperty = QStringLiteral("vcard");

AbstractContact::AbstractContact() = default;

AbstractContact::~AbstractContact() = default;

AbstractContact::PropertyReader AbstractContact::propertyReader(const QStringList &keys) const
{
    QVariantList values;
    values.reserve(keys.size());
    for (const QString &key : keys) {
        // A key without a value still adds an invalid QVariant, so position i in the result always
        // belongs to keys[i].
        values.append(customProperty(key));
    }
    // Captures the list by value and not the contact, so the function stays usable after the
    // contact is gone.
    return [values] { return values; };
}

AbstractEditableContact::AbstractEditableContact() = default;

AbstractEditableContact::~AbstractEditableContact() = default;

} // namespace Amity
