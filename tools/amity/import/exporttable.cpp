/*
 * Collects cells row by row and lays them out only when the text is asked for, since a later row
 * may still add a column. Adding a row registers its headers, so the layout finds a column for
 * each cell. The static helpers tell a writer what to leave out and which header to use.
 */
#include "exporttable.h"

#include "cardbuilder.h"
#include "csvtable.h"
#include "vcard.h"

#include <QHash>

ExportTable::ExportTable(const QStringList &fixedHeaders)
    : m_headers(fixedHeaders)
{
}

void ExportTable::addRow(const Cells &cells)
{
    for (const auto &cell : cells) {
        if (!m_headers.contains(cell.first)) {
            m_headers.append(cell.first);
        }
    }
    m_rows.append(cells);
}

QString ExportTable::toText() const
{
    QHash<QString, int> columnOf;
    for (int i = 0; i < m_headers.size(); ++i) {
        columnOf.insert(m_headers.at(i), i);
    }
    QString out = CsvTable::formatRow(m_headers);
    for (const Cells &cells : m_rows) {
        QStringList row;
        for (int i = 0; i < m_headers.size(); ++i) {
            row.append(QString());
        }
        for (const auto &cell : cells) {
            QString &slot = row[columnOf.value(cell.first)];
            // Values under one header share a cell: "a" then "b" gives "a ::: b", the separator
            // GoogleCsvReader splits on.
            slot = slot.isEmpty() ? cell.second : slot + QStringLiteral(" ::: ") + cell.second;
        }
        out += CsvTable::formatRow(row);
    }
    return out;
}

bool ExportTable::isDerived(const VCard &card, const VCardProperty &property)
{
    if (property.name() == QLatin1String("VERSION")) {
        return true;
    }
    if (property.name() == QLatin1String("UID")) {
        return property.text() == CardBuilder::derivedUid(card);
    }
    if (property.name() == QLatin1String("FN")) {
        // An FN with parameters, or one of several, says more than the derived name and is kept.
        return property.parameters().isEmpty() && card.properties(QStringLiteral("FN")).size() == 1
            && property.text() == CardBuilder::derivedName(card);
    }
    return false;
}

QString ExportTable::headerOf(const VCardProperty &property)
{
    const QStringList column = property.parameterValues(QStringLiteral("X-COLUMN"));
    return column.isEmpty() ? property.name() : column.constFirst();
}
