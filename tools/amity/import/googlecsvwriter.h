#ifndef AMITY_GOOGLECSVWRITER_H
#define AMITY_GOOGLECSVWRITER_H

#include "vcard.h"

#include <QByteArray>
#include <QVector>

/**
 * Writes cards as a Google Contacts CSV in its newer layout ("First Name,
 * Middle Name,Last Name,…", "… - Label" columns), UTF-8 without a byte-order
 * mark, so that GoogleCsvReader reads the same cards back: properties without
 * a column of their own go into columns named after them.
 */
class GoogleCsvWriter
{
public:
    static QByteArray write(const QVector<VCard> &cards);
};

#endif
