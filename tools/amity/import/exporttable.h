#ifndef AMITY_EXPORTTABLE_H
#define AMITY_EXPORTTABLE_H

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class VCard;
class VCardProperty;

/**
 * The rows of a CSV export being written: each card gives a list of (header,
 * value) cells; the header row is the fixed columns of the layout followed by
 * every other header in the order the cards first use it.
 */
class ExportTable
{
public:
    typedef QVector<QPair<QString, QString>> Cells;

    explicit ExportTable(const QStringList &fixedHeaders);

    void addRow(const Cells &cells);
    /** The table as CSV text, rows ending in CR LF. */
    QString toText() const;

    /**
     * Whether @p property is written only to keep what the card holds: the
     * UID and FN that reading the export gives the card anyway are not.
     */
    static bool isDerived(const VCard &card, const VCardProperty &property);
    /** The header under which a property without a column of its own is kept. */
    static QString headerOf(const VCardProperty &property);

private:
    QStringList m_headers;
    QVector<Cells> m_rows;
};

#endif
