/*
 * Answers requests for contact properties from the card in m_card, looking each key up through
 * VCardFields.
 */
#include "importedcontact.h"

#include "vcardfields.h"

namespace AmityTool
{

ImportedContact::ImportedContact(const VCard &card)
    : m_card(card)
{
}

ImportedContact::~ImportedContact() = default;

QVariant ImportedContact::customProperty(const QString &key) const
{
    return VCardFields::read(m_card, key);
}

} // namespace AmityTool
