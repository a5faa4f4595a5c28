#ifndef AMITY_OUTLOOKCSVWRITER_H
#define AMITY_OUTLOOKCSVWRITER_H

#include "vcard.h"

#include <QByteArray>
#include <QVector>

/**
 * Writes cards as the CSV Outlook imports, with its English headers, dates
 * month first and UTF-8 with a byte-order mark (which Outlook needs to read
 * anything but ASCII), so that OutlookCsvReader reads the same cards back:
 * properties without a column of their own go into columns named after them.
 */
class OutlookCsvWriter
{
public:
    static QByteArray write(const QVector<VCard> &cards);
};

#endif
