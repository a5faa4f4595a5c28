/*
 * Translates between format kinds and their names, and recognises the kind of a text from its
 * first 64 Ki characters. fromName() and names() both build on name(), so a name is spelled in one
 * place. detect() runs its tests in a fixed order, and the first that fits wins.
 */
#include "importformat.h"

#include "csvtable.h"
#include "googlecsvreader.h"
#include "ldifreader.h"
#include "outlookcsvreader.h"

QString ImportFormat::name(Kind kind)
{
    switch (kind) {
    case VCard:
        return QStringLiteral("vcard");
    case GoogleCsv:
        return QStringLiteral("google-csv");
    case OutlookCsv:
        return QStringLiteral("outlook-csv");
    case Ldif:
        return QStringLiteral("ldif");
    case Unknown:
        break;
    }
    return QString();
}

QStringList ImportFormat::names()
{
    return {name(VCard), name(GoogleCsv), name(OutlookCsv), name(Ldif)};
}

ImportFormat::Kind ImportFormat::fromName(const QString &text)
{
    for (const Kind kind : {VCard, GoogleCsv, OutlookCsv, Ldif}) {
        if (text == name(kind)) {
            return kind;
        }
    }
    return Unknown;
}

ImportFormat::Kind ImportFormat::detect(const QString &text)
{
    // Only the start is looked at: a header row or the first record decides.
    const QString start = text.left(64 * 1024);
    const QString trimmed = start.trimmed();
    if (trimmed.startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive)) {
        return VCard;
    }
    if (LdifReader::recognises(start)) {
        return Ldif;
    }
    // Finds the end of the header row. A line break inside quotes belongs to a cell, and a doubled
    // quote flips the flag twice, leaving it as it was.
    qsizetype headerEnd = 0;
    bool quoted = false;
    while (headerEnd < start.size()) {
        const QChar ch = start.at(headerEnd);
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))) {
            break;
        }
        ++headerEnd;
    }
    const CsvTable header = CsvTable::parse(start.left(headerEnd));
    if (!header.rows.isEmpty() && header.rows.constFirst().error.isEmpty()) {
        const QStringList cells = header.rows.constFirst().cells;
        if (GoogleCsvReader::recognises(cells)) {
            return GoogleCsv;
        }
        if (OutlookCsvReader::recognises(cells)) {
            return OutlookCsv;
        }
    }
    // Comes last, so that a CSV header wins over a cell that happens to hold BEGIN:VCARD; this
    // catches a card with other text before it.
    if (trimmed.contains(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive)) {
        return VCard;
    }
    return Unknown;
}
