/*
 * Turns the date spellings found in exports into vCard dates, and vCard dates into ISO or numeric
 * ones. toVCard() tries three patterns in turn and passes the numbers to vcardDate(), which alone
 * validates and formats them. toIso() and toNumeric() run their input through toVCard() first, so
 * they work on one compact form and give an empty string for whatever it rejects. hint() looks at
 * numeric dates only.
 */
#include "importdate.h"

#include <QDate>
#include <QRegularExpression>

namespace
{
// A year of 0 stands for no year, so "0000-05-17" comes out as "--0517".
QString vcardDate(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return QString();
    }
    if (year == 0) {
        // No year: 29 February is a valid birthday.
        if (!QDate(2000, month, day).isValid()) {
            return QString();
        }
        return QStringLiteral("--%1%2")
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'));
    }
    // QDate catches what the range test lets through: 29 February 1981 gives an empty string.
    if (!QDate(year, month, day).isValid()) {
        return QString();
    }
    return QStringLiteral("%1%2%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

// Two-digit years as Outlook writes them: up to this year's two digits in this century.
int fullYear(const QString &digits)
{
    const int year = digits.toInt();
    if (digits.size() > 2) {
        return year;
    }
    // With 2030 as the current year, "30" gives 2030, while "31" would be 2031 and so becomes
    // 1931.
    const int century = QDate::currentDate().year() / 100 * 100;
    return century + year > QDate::currentDate().year() ? century - 100 + year : century + year;
}

const QRegularExpression &isoPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[T ].*)?$"));
    return pattern;
}

const QRegularExpression &noYearPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^--(\\d{2})-?(\\d{2})$"));
    return pattern;
}

const QRegularExpression &numericPattern()
{
    // The year has two or four digits; with three the text does not match. The two separators need
    // not agree.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{2}|\\d{4})(?:\\s.*)?$"));
    return pattern;
}
} // namespace

QString ImportDate::toVCard(const QString &text, Order order)
{
    const QString trimmed = text.trimmed();
    QRegularExpressionMatch match = isoPattern().match(trimmed);
    if (match.hasMatch()) {
        return vcardDate(match.captured(1).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt());
    }
    match = noYearPattern().match(trimmed);
    if (match.hasMatch()) {
        return vcardDate(0, match.captured(1).toInt(), match.captured(2).toInt());
    }
    match = numericPattern().match(trimmed);
    if (match.hasMatch()) {
        const int first = match.captured(1).toInt();
        const int second = match.captured(2).toInt();
        const int year = fullYear(match.captured(3));
        // 03/04/1980 gives 19800403 day first and 19800304 month first. 17/05/1980 read month
        // first has month 17 and gives an empty string.
        return order == Order::DayFirst ? vcardDate(year, second, first)
                                        : vcardDate(year, first, second);
    }
    return QString();
}

ImportDate::Hint ImportDate::hint(const QString &text)
{
    const QRegularExpressionMatch match = numericPattern().match(text.trimmed());
    if (!match.hasMatch()) {
        return Hint::None;
    }
    const int first = match.captured(1).toInt();
    const int second = match.captured(2).toInt();
    // 17/05 can only be day first. 13/14 fits neither order and falls through to None, as 03/04
    // does.
    if (first > 12 && second <= 12) {
        return Hint::DayOnly;
    }
    if (second > 12 && first <= 12) {
        return Hint::MonthOnly;
    }
    return Hint::None;
}

bool ImportDate::isEmptyDate(const QString &text)
{
    static const QRegularExpression zero(QStringLiteral("^0{1,2}[/.\\-]0{1,2}[/.\\-]0{2,4}$"));
    return text.trimmed().isEmpty() || zero.match(text.trimmed()).hasMatch();
}

QString ImportDate::toIso(const QString &date)
{
    // The order matters for numeric input only; a vCard date reads the same under either.
    const QString value = toVCard(date, Order::MonthFirst);
    if (value.startsWith(QLatin1String("--"))) {
        // "--0517" is cut after the month, into "--05" and "17".
        return value.left(4) + QLatin1Char('-') + value.mid(4);
    }
    if (value.size() == 8) {
        return value.left(4) + QLatin1Char('-') + value.mid(4, 2) + QLatin1Char('-') + value.mid(6);
    }
    return QString();
}

QString ImportDate::toNumeric(const QString &date, Order order)
{
    const QString value = toVCard(date, Order::MonthFirst);
    if (value.size() != 8 || value.startsWith(QLatin1String("--"))) {
        return QString();
    }
    // toInt() drops the leading zero, so 05 is written as 5.
    const int month = value.mid(4, 2).toInt();
    const int day = value.mid(6).toInt();
    return order == Order::DayFirst
        ? QStringLiteral("%1/%2/%3").arg(day).arg(month).arg(value.left(4))
        : QStringLiteral("%1/%2/%3").arg(month).arg(day).arg(value.left(4));
}
