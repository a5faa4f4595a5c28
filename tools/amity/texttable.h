#ifndef AMITY_TEXTTABLE_H
#define AMITY_TEXTTABLE_H

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

namespace AmityTool
{

/**
 * Rows of cells printed as aligned columns, two blanks apart.
 *
 * Cells are made printable (TerminalText::printable()) and measured in
 * terminal cells, so accented and wide names line up. Every column but the
 * last is cut to a maximum width so that one long value does not push the
 * others off the screen; the last column is never padded.
 */
class TextTable
{
public:
    /** A table whose columns but the last are at most @p maxColumnWidth cells wide. */
    explicit TextTable(int maxColumnWidth = 36);

    /** Adds a row; missing cells are empty. */
    void addRow(const QStringList &cells);
    /** Adds the rows as addRow() adds each, made printable on several threads when many. */
    void addRows(const std::vector<QStringList> &rows);
    /** The number of rows added. */
    int rowCount() const;
    /** The rows as lines, each starting with @p indent; many are measured and laid out on several
     * threads. */
    QStringList lines(const QString &indent = QString()) const;

private:
    static QString lineOf(const QStringList &row, const QString &indent, const QVector<int> &widths,
                          qsizetype columns);

    QVector<QStringList> m_rows;
    int m_maxColumnWidth;
};

} // namespace AmityTool

#endif
