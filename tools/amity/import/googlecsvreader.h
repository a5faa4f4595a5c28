#ifndef AMITY_GOOGLECSVREADER_H
#define AMITY_GOOGLECSVREADER_H

#include "csvtable.h"
#include "importresult.h"

#include <QString>

/**
 * Reads Google Contacts' CSV export, in its older layout ("Name,Given Name,
 * Additional Name,Family Name,…", types in "… - Type" columns) and its newer
 * one ("First Name,Middle Name,Last Name,…", "… - Label" columns).
 *
 * Numbered columns ("E-mail 2 - Value") are grouped per number; a cell may
 * hold several values joined by " ::: ", each becoming its own property; a
 * type or label starting with "* " marks the primary value, a group starting
 * with it one of Google's system groups (kept as X-SYSTEM-GROUP, the others as
 * CATEGORIES). Columns without a vCard property are kept as X- properties.
 */
class GoogleCsvReader
{
public:
    /** Whether @p header is the header row of a Google export. */
    static bool recognises(const QStringList &header);
    static ImportResult read(const CsvTable &table);
};

#endif
