#ifndef AMITY_IMPORTEDCONTACT_H
#define AMITY_IMPORTEDCONTACT_H

#include "vcard.h"

#include <amity/abstractcontact.h>

/**
 * A card that is about to be imported, seen as a contact, so that the match
 * rules can compare it with the persons already there before it is written.
 */
class ImportedContact : public Amity::AbstractContact
{
public:
    explicit ImportedContact(const VCard &card);
    ~ImportedContact() override;

    QVariant customProperty(const QString &key) const override;

private:
    VCard m_card;
};

#endif
