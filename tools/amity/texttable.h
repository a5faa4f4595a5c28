#ifndef AMITY_TOOL_TEXTTABLE_H
#define AMITY_TOOL_TEXTTABLE_H

#include <QString>
#include <QStringList>
#include <QVector>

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
    /** The number of rows added. */
    int rowCount() const;
    /** The rows as lines, each starting with @p indent. */
    QStringList lines(const QString &indent = QString()) const;

private:
    QVector<QStringList> m_rows;
    int m_maxColumnWidth;
};

} // namespace AmityTool

#endif
