#include "texttable.h"

#include "terminaltext.h"

#include <algorithm>

namespace AmityTool
{

TextTable::TextTable(int maxColumnWidth)
    : m_maxColumnWidth(maxColumnWidth)
{
}

void TextTable::addRow(const QStringList &cells)
{
    QStringList row;
    row.reserve(cells.size());
    for (const QString &cell : cells) {
        row.append(TerminalText::printable(cell));
    }
    m_rows.append(row);
}

int TextTable::rowCount() const
{
    return int(m_rows.size());
}

QStringList TextTable::lines(const QString &indent) const
{
    qsizetype columns = 0;
    for (const QStringList &row : m_rows) {
        columns = std::max(columns, qsizetype(row.size()));
    }
    // A column that is empty in every row takes no room at all.
    QVector<int> widths(int(columns), 0);
    for (const QStringList &row : m_rows) {
        for (qsizetype column = 0; column + 1 < row.size(); ++column) {
            widths[int(column)] =
                std::min(m_maxColumnWidth,
                         std::max(widths.at(int(column)), TerminalText::width(row.at(column))));
        }
    }
    QStringList result;
    result.reserve(m_rows.size());
    for (const QStringList &row : m_rows) {
        QString line = indent;
        for (qsizetype column = 0; column < columns; ++column) {
            const QString cell = row.value(int(column));
            if (column + 1 == columns) {
                line += cell;
            } else if (widths.at(int(column)) > 0) {
                line += TerminalText::padded(TerminalText::elided(cell, widths.at(int(column))),
                                             widths.at(int(column)))
                    + QLatin1String("  ");
            }
        }
        while (line.endsWith(QLatin1Char(' '))) {
            line.chop(1);
        }
        result.append(line);
    }
    return result;
}

} // namespace AmityTool
