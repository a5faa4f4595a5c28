/*
 * Answers property lookups straight from three stored strings, comparing the key with each known
 * name in turn; an unknown key gives an invalid QVariant.
 */
#include "memorycontact.h"

namespace AmityBench
{

MemoryContact::MemoryContact(const QString &name, const QString &email, const QString &phoneNumber)
    : m_name(name)
    , m_email(email)
    , m_phoneNumber(phoneNumber)
{
}

MemoryContact::~MemoryContact() = default;

QVariant MemoryContact::customProperty(const QString &key) const
{
    if (key == NameProperty) {
        return m_name;
    }
    if (key == EmailProperty) {
        return m_email;
    }
    if (key == PhoneNumberProperty) {
        return m_phoneNumber;
    }
    // The list has one entry even when the address is an empty string.
    if (key == AllEmailsProperty) {
        return QVariantList{m_email};
    }
    return {};
}

QString MemoryContact::name() const
{
    return m_name;
}

void MemoryContact::setName(const QString &name)
{
    m_name = name;
}

} // namespace AmityBench
