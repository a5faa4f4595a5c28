/*
 * Splits comma, semicolon or tab separated text into rows and formats rows as comma-separated
 * text. parse() first picks the separator from the first line, then walks the text once, keeping
 * its state in a few flags. A row that breaks a limit stays in the table with an error in place of
 * its cells, and rowProblem() tells such rows from usable ones. needsQuotes() depends on how
 * detectSeparator() and parse() treat quotes, so they have to be changed together.
 */
#include "csvtable.h"

#include <amity/translation.h>

// A row with fewer cells than the header is no problem here, so callers have to expect missing
// cells at its end.
QString CsvTable::rowProblem(const Row &row, qsizetype columns)
{
    if (!row.error.isEmpty()) {
        return row.error;
    }
    if (row.cells.size() > columns) {
        return Amity::translate("the row has %1 cells, the header %2", int(row.cells.size()),
                                int(columns));
    }
    return QString();
}

QChar CsvTable::detectSeparator(const QString &text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"')) {
            // A doubled quote flips the flag twice and leaves it as it was, so it needs no case of
            // its own.
            quoted = !quoted;
        } else if (!quoted && (ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))) {
            break;
        } else if (!quoted) {
            commas += ch == QLatin1Char(',');
            semicolons += ch == QLatin1Char(';');
            tabs += ch == QLatin1Char('\t');
        }
    }
    // Tabs must outnumber both others, and a tie between commas and semicolons goes to the comma.
    // With two tabs, two semicolons and no comma, the semicolon is chosen.
    if (tabs > commas && tabs > semicolons) {
        return QLatin1Char('\t');
    }
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

CsvTable CsvTable::parse(const QString &text)
{
    CsvTable table;
    table.separator = detectSeparator(text);
    const QChar separator = table.separator;
    const QChar *p = text.constData();
    const qsizetype n = text.size();

    int line = 1;
    Row row;
    row.line = line;
    QString cell;
    bool quoted = false;     // inside a quoted cell
    bool wasQuoted = false;  // the current cell began with a quote
    bool rowHasText = false; // anything but line ends seen in this row

    // After an error the row takes no more cells, but the cell is still reset so that reading can
    // go on to the row's end. A row may have exactly MaxColumns cells; the next one turns it into
    // an error.
    const auto finishCell = [&] {
        if (row.error.isEmpty()) {
            if (row.cells.size() >= MaxColumns) {
                row.error = Amity::translate("the row has more than %1 columns", int(MaxColumns));
                row.cells.clear();
            } else {
                row.cells.append(cell);
            }
        }
        cell.clear();
        wasQuoted = false;
    };
    // The last cell has no separator after it and is closed here: ",," gives two cells at the
    // commas and a third at the row's end. A line without any character adds no row.
    const auto finishRow = [&](int nextLine) {
        if (rowHasText) {
            finishCell();
            table.rows.append(row);
        }
        row = Row();
        row.line = nextLine;
        cell.clear();
        wasQuoted = false;
        rowHasText = false;
    };
    const auto append = [&](QChar ch) {
        if (!row.error.isEmpty()) {
            return;
        }
        if (cell.size() >= MaxCellLength) {
            row.error = Amity::translate("a cell is longer than %1 characters", int(MaxCellLength));
            row.cells.clear();
            cell.clear();
            return;
        }
        cell.append(ch);
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = p[i];
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Two quotes inside a quoted cell stand for one: the first is appended and the
                // second skipped. A quote followed by anything else closes the cell.
                if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                    append(ch);
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
                // A line break inside the cell, kept as LF; CR LF and CR CR LF count as one.
                qsizetype end = i;
                // CR CR LF moves end by one here and by one more below, so three characters become
                // one LF. CR CR without an LF stays two line breaks.
                while (end + 1 < n && p[end] == QLatin1Char('\r') && p[end + 1] == QLatin1Char('\r')
                       && end + 2 < n && p[end + 2] == QLatin1Char('\n')) {
                    ++end;
                }
                if (p[end] == QLatin1Char('\r') && end + 1 < n && p[end + 1] == QLatin1Char('\n')) {
                    ++end;
                }
                i = end;
                // Counted inside cells too, so that the next row reports its true line in the
                // file.
                ++line;
                append(QLatin1Char('\n'));
                continue;
            }
            append(ch);
            continue;
        }
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // CR LF, CR CR LF, LF and a lone CR each end the row once.
            while (ch == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\r')
                   && i + 2 < n && p[i + 2] == QLatin1Char('\n')) {
                ++i;
            }
            // Tests p[i] and not ch, because the loop above may have moved i to a later CR.
            if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            ++line;
            finishRow(line);
            continue;
        }
        // Set for quotes and separators too, so a line holding only "" is a row with one empty
        // cell.
        rowHasText = true;
        if (ch == separator) {
            finishCell();
        } else if (ch == QLatin1Char('"') && cell.isEmpty() && !wasQuoted) {
            // A quote opens a quoted cell only at the cell's start; in 5" pipe it is kept as text.
            // Text after the closing quote joins the cell, so "ab"c gives abc.
            quoted = true;
            wasQuoted = true;
        } else {
            append(ch);
        }
    }
    // The open cell has swallowed the text up to the end, so this row is the last one. Setting
    // rowHasText makes finishRow() keep it with its error.
    if (quoted) {
        row.error = Amity::translate("a quoted cell is not closed before the end of the file");
        row.cells.clear();
        rowHasText = true;
    }
    // Adds a last row that has no line end. After a final line end the row has no text and nothing
    // is added.
    finishRow(line);
    return table;
}

bool CsvTable::needsQuotes(const QString &cell)
{
    // Semicolons and tabs are quoted too: parse() chooses the separator from the
    // first row's unquoted commas, semicolons and tabs, so a header cell holding
    // more of them than the row has commas would make the table read as another
    // separator's.
    for (const QChar ch : cell) {
        switch (ch.unicode()) {
        case ',':
        case ';':
        case '\t':
        case '"':
        case '\n':
        case '\r':
            return true;
        default:
            break;
        }
    }
    return cell.startsWith(QLatin1Char(' ')) || cell.endsWith(QLatin1Char(' '));
}

QString CsvTable::formatRow(const QStringList &cells)
{
    QString out;
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(',');
        }
        QString cell = cells.at(i);
        // A cell holding a"b is written as "a""b", the form that parse() turns back into one
        // quote.
        if (needsQuotes(cell)) {
            cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
            out += QLatin1Char('"') + cell + QLatin1Char('"');
        } else {
            out += cell;
        }
    }
    out += QLatin1String("\r\n");
    return out;
}
