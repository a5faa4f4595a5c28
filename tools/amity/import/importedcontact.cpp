/*
 * Holds its own copy of a card and answers property lookups through VCardFields::read().
 */
#include "importedcontact.h"

#include "vcardfields.h"

ImportedContact::ImportedContact(const VCard &card)
    : m_card(card)
{
}

ImportedContact::~ImportedContact() = default;

QVariant ImportedContact::customProperty(const QString &key) const
{
    return VCardFields::read(m_card, key);
}
