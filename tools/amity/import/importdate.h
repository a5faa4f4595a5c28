#ifndef AMITY_IMPORTDATE_H
#define AMITY_IMPORTDATE_H

#include <QString>

/**
 * Dates as exports write them, turned into vCard 4.0 dates.
 *
 * Read: ISO 8601 ("1980-05-17", "19800517", a time after it is ignored),
 * dates without a year ("--05-17", "--0517"), and numeric dates with "/", "."
 * or "-" between day, month and year, month first or day first, with two- or
 * four-digit years. Written: "19800517", or "--0517" without a year.
 */
class ImportDate
{
public:
    /** How a numeric date such as 03/04/1980 is read. */
    enum class Order {
        MonthFirst,
        DayFirst,
    };
    /** What a numeric date tells about the order of its fields. */
    enum class Hint {
        None,      ///< no numeric date, or one that reads both ways
        MonthOnly, ///< its second field is above 12: month first
        DayOnly,   ///< its first field is above 12: day first
    };

    /** The vCard 4.0 form of @p text, or an empty string when it is no date. */
    static QString toVCard(const QString &text, Order order);
    /** What @p text says about the order of day and month. */
    static Hint hint(const QString &text);
    /** Whether @p text is an empty date as Outlook writes one ("0/0/00"). */
    static bool isEmptyDate(const QString &text);

    /** A vCard date ("19800517", "--0517", "1980-05-17") as YYYY-MM-DD or --MM-DD; empty else. */
    static QString toIso(const QString &vcardDate);
    /** A vCard date as a numeric date of @p order with "/" ("5/17/1980"); empty without a year. */
    static QString toNumeric(const QString &vcardDate, Order order);
};

#endif
