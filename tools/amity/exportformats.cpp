/*
 * Turns vCard text into another address book's format. The format names and their lookup come from
 * ImportFormat, so both classes accept the same names. convert parses the text, brings the valid
 * cards to version 4 and passes them together to one writer.
 */
#include "exportformats.h"

#include "googlecsvwriter.h"
#include "importformat.h"
#include "ldifwriter.h"
#include "outlookcsvwriter.h"
#include "vcardimportreader.h"
#include "vcardparser.h"

namespace AmityTool
{

QStringList ExportFormats::names()
{
    return ImportFormat::names();
}

bool ExportFormats::isKnown(const QString &format)
{
    return ImportFormat::fromName(format) != ImportFormat::Unknown;
}

QByteArray ExportFormats::convert(const QByteArray &cards, const QString &format)
{
    const ImportFormat::Kind kind = ImportFormat::fromName(format);
    if (kind == ImportFormat::VCard || kind == ImportFormat::Unknown) {
        return cards;
    }
    QVector<VCard> converted;
    for (const VCard &card : VCardParser::parse(cards).cards()) {
        // A card the parser marks invalid is left out, so the result can hold fewer cards than the
        // text.
        if (card.isValid()) {
            converted.append(VCardImportReader::toVersion4(card));
        }
    }
    switch (kind) {
    case ImportFormat::GoogleCsv:
        return GoogleCsvWriter::write(converted);
    case ImportFormat::OutlookCsv:
        return OutlookCsvWriter::write(converted);
    case ImportFormat::Ldif:
        return LdifWriter::write(converted);
    case ImportFormat::VCard:
    case ImportFormat::Unknown:
        break;
    }
    return cards;
}

} // namespace AmityTool
