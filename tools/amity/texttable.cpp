/*
 * Lays out rows of cells as aligned text lines. Cells are escaped when they are added, so the
 * widths measured later are those of the text really printed. lines() works in two passes, first
 * the column widths and then the lines, because no line can be padded before the widest cell of
 * its columns is known. Both passes, and addRows(), divide the rows into ranges for WorkerThreads,
 * and the row order is kept because results are stored by row index.
 */
#include "texttable.h"

#include "terminaltext.h"
#include "workerthreads.h"

#include <algorithm>

namespace AmityTool
{

TextTable::TextTable(int maxColumnWidth)
    : m_maxColumnWidth(maxColumnWidth)
{
}

namespace
{

QStringList printableRow(const QStringList &cells)
{
    QStringList row;
    row.reserve(cells.size());
    for (const QString &cell : cells) {
        // Escaping turns line breaks and tabs into visible text, so a cell cannot break its line
        // or shift the columns.
        row.append(TerminalText::printable(cell));
    }
    return row;
}

} // namespace

void TextTable::addRow(const QStringList &cells)
{
    m_rows.append(printableRow(cells));
}

void TextTable::addRows(const std::vector<QStringList> &rows)
{
    const auto first = m_rows.size();
    // The rows get their final places before the threads start; from then on each thread assigns
    // only to the elements of its own range, and the list does not grow under them.
    m_rows.resize(first + int(rows.size()));
    QStringList *const added = m_rows.data() + first; // detached here, not on the threads
    const auto count = qsizetype(rows.size());
    WorkerThreads::inRanges(count, WorkerThreads::threadsFor(count),
                            [&](int, qsizetype begin, qsizetype end) {
                                for (qsizetype i = begin; i < end; ++i) {
                                    added[i] = printableRow(rows[size_t(i)]);
                                }
                            });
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
    const auto count = qsizetype(m_rows.size());
    const int threads = WorkerThreads::threadsFor(count);
    // One set of widths per range lets the threads measure without a lock; the sets are merged by
    // maximum afterwards.
    std::vector<QVector<int>> rangeWidths(size_t(threads), QVector<int>(int(columns), 0));
    WorkerThreads::inRanges(count, threads, [&](int range, qsizetype begin, qsizetype end) {
        QVector<int> &widths = rangeWidths[size_t(range)];
        for (qsizetype i = begin; i < end; ++i) {
            const QStringList &row = m_rows.at(int(i));
            // Stops before the last cell of the row: in a full row nothing is aligned after it, so
            // it needs no width and is not subject to the limit.
            for (qsizetype column = 0; column + 1 < row.size(); ++column) {
                widths[int(column)] =
                    std::min(m_maxColumnWidth,
                             std::max(widths.at(int(column)), TerminalText::width(row.at(column))));
            }
        }
    });
    QVector<int> widths(int(columns), 0);
    for (const QVector<int> &range : rangeWidths) {
        for (int column = 0; column < int(columns); ++column) {
            widths[column] = std::max(widths.at(column), range.at(column));
        }
    }
    // Sized in advance so that threads can fill it by row index in whatever order they finish.
    std::vector<QString> made(static_cast<size_t>(count));
    WorkerThreads::inRanges(count, threads, [&](int, qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            made[size_t(i)] = lineOf(m_rows.at(int(i)), indent, widths, columns);
        }
    });
    QStringList result;
    result.reserve(int(count));
    for (QString &line : made) {
        result.append(std::move(line));
    }
    return result;
}

QString TextTable::lineOf(const QStringList &row, const QString &indent, const QVector<int> &widths,
                          qsizetype columns)
{
    QString line = indent;
    for (qsizetype column = 0; column < columns; ++column) {
        // value() gives an empty string for a row with fewer cells than the table has columns.
        const QString cell = row.value(int(column));
        if (column + 1 == columns) {
            // The last column is printed in full, neither cut nor padded. An earlier column of
            // width 0 is left out with its separator: "Anna", "", "x" with widths 4 and 0 gives
            // "Anna  x".
            line += cell;
        } else if (widths.at(int(column)) > 0) {
            line += TerminalText::padded(TerminalText::elided(cell, widths.at(int(column))),
                                         widths.at(int(column)))
                + QLatin1String("  ");
        }
    }
    // Empty cells at the end leave padding and separators behind, which are removed here; an
    // indent of blanks goes too when the row has no text.
    while (line.endsWith(QLatin1Char(' '))) {
        line.chop(1);
    }
    return line;
}

} // namespace AmityTool
