#ifndef AMITY_CSVTABLE_H
#define AMITY_CSVTABLE_H

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * The rows of a comma-separated table as address book programs write them
 * (RFC 4180 and what Outlook and Google make of it).
 *
 * A cell in double quotes may hold the separator, doubled quotes and line
 * breaks of any kind, also a bare CR or LF in a file whose rows end in CR LF.
 * Rows end in CR LF, LF, a lone CR or CR CR LF (what a CR LF file becomes
 * after a second conversion); empty rows are left out. The separator is a
 * comma unless the first row has more semicolons or tabs outside quotes, as
 * exports in locales with a decimal comma have.
 *
 * Reading is linear in the text and bounded: a row with more than MaxColumns
 * cells or a cell longer than MaxCellLength is kept as a row with an error
 * and no cells, and reading goes on after it.
 */
class CsvTable
{
public:
    struct Row
    {
        /** The 1-based line the row starts on. */
        int line = 0;
        QStringList cells;
        /** Why the row could not be read; empty for a row that was. */
        QString error;
    };

    static const int MaxColumns = 2000;
    static const int MaxCellLength = 16 * 1024 * 1024;

    /** Splits @p text into rows. */
    static CsvTable parse(const QString &text);

    /**
     * Why @p row cannot be read as a record of a table with @p columns columns
     * (the row's own error, or more cells than the header has); a null string
     * for a row that can.
     */
    static QString rowProblem(const Row &row, qsizetype columns);

    /** The rows in order, the header row first. */
    QVector<Row> rows;
    QChar separator = QLatin1Char(',');

    /**
     * @p cells as one row of a table with commas, ended by CR LF; a cell is quoted
     * where it holds a separator of any kind, a quote or a line break, or starts
     * or ends with a space, so that parse() gives the cells back whatever they hold.
     */
    static QString formatRow(const QStringList &cells);

private:
    static QChar detectSeparator(const QString &text);
    static bool needsQuotes(const QString &cell);
};

#endif
