#ifndef AMITY_VCARDIMPORTREADER_H
#define AMITY_VCARDIMPORTREADER_H

#include "importresult.h"

#include <QString>

/**
 * Reads one big .vcf (a phone's or a Mac's export) into vCard 4.0 cards.
 *
 * Cards of vCard 2.1 and 3.0 are brought to 4.0 with their content kept:
 * QUOTED-PRINTABLE and CHARSET undone, inline data (ENCODING=b) turned into
 * data: URIs, TYPE=PREF into PREF=1, dates into 4.0 dates (a birthday whose
 * year Apple marks as omitted becomes one without a year), and Android's
 * X-ANDROID-CUSTOM nicknames and events into NICKNAME, BDAY and ANNIVERSARY,
 * and Apple's anniversary (an X-ABDATE labelled "_$!<Anniversary>!$_") into
 * ANNIVERSARY.
 * A card that does not parse is reported with its line and left out.
 */
class VCardImportReader
{
public:
    static ImportResult read(const QString &text);
    /** @p card as a vCard 4.0 card, with FN and UID. */
    static VCard toVersion4(const VCard &card);

private:
    // The group of the anniversary Apple keeps as a labelled X-ABDATE, when the card has
    // no ANNIVERSARY; empty for none.
    static QString appleAnniversaryGroup(const VCard &card);
    static bool convertAndroidCustom(const VCardProperty &property, VCard *card,
                                     QVector<VCardProperty> *converted);
    static VCardProperty convertProperty(const VCardProperty &property, const QString &version);
};

#endif
