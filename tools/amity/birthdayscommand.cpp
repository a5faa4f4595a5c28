#include "birthdayscommand.h"

#include "indexedlookup.h"
#include "personformatter.h"
#include "personssession.h"
#include "texttable.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QDate>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>

namespace AmityTool
{

namespace
{

const QString s_birthdayKey = QStringLiteral("birthday");

struct Birthday
{
    QString name;
    int month = 0;
    int day = 0;
    int year = 0; // 0 when the card leaves it out
    QDate next;
};

// A birthday as a date, or as the text of one without a year ("--0412", "--04-12").
bool readBirthday(const QVariant &value, Birthday *birthday)
{
    if (value.userType() == QMetaType::QDate) {
        const QDate date = value.toDate();
        if (!date.isValid()) {
            return false;
        }
        birthday->year = date.year();
        birthday->month = date.month();
        birthday->day = date.day();
        return true;
    }
    static const QRegularExpression noYear(QStringLiteral("^--(\\d\\d)-?(\\d\\d)$"));
    const QRegularExpressionMatch match = noYear.match(value.toString().trimmed());
    if (!match.hasMatch()) {
        return false;
    }
    birthday->month = match.captured(1).toInt();
    birthday->day = match.captured(2).toInt();
    // 2000 is a leap year, so 29 February counts as a day.
    return QDate(2000, birthday->month, birthday->day).isValid();
}

// The day the birthday falls on in @p year; 29 February on the 28th in other years.
QDate inYear(const Birthday &birthday, int year)
{
    if (birthday.month == 2 && birthday.day == 29 && !QDate::isLeapYear(year)) {
        return QDate(year, 2, 28);
    }
    return QDate(year, birthday.month, birthday.day);
}

} // namespace

QString BirthdaysCommand::name() const
{
    return QStringLiteral("birthdays");
}

QString BirthdaysCommand::summary() const
{
    return QStringLiteral(
        "List birthdays, the next one first, with the age where the year is known.");
}

void BirthdaysCommand::configure(QCommandLineParser *parser) const
{
    Q_UNUSED(parser)
}

QString BirthdaysCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument \"%1\"")
            .arg(parser.positionalArguments().constFirst());
    }
    return QString();
}

namespace
{

// The birthdays of @p values (name and birthday value of each person, in the
// listing's order), the next one first.
int printBirthdays(const QVector<QPair<QString, QVariant>> &values)
{
    const QDate today = QDate::currentDate();
    QVector<Birthday> birthdays;
    for (const auto &value : values) {
        Birthday birthday;
        birthday.name = value.first;
        if (!readBirthday(value.second, &birthday)) {
            continue;
        }
        birthday.next = inYear(birthday, today.year());
        if (birthday.next < today) {
            birthday.next = inYear(birthday, today.year() + 1);
        }
        birthdays.append(birthday);
    }
    if (birthdays.isEmpty()) {
        printError(QStringLiteral("no person has a birthday on record"));
        return ExitFailure;
    }
    // Persons are sorted by name already; a stable sort keeps that order within a day.
    std::stable_sort(birthdays.begin(), birthdays.end(),
                     [](const Birthday &a, const Birthday &b) { return a.next < b.next; });
    TextTable table;
    for (const Birthday &birthday : qAsConst(birthdays)) {
        const qint64 days = today.daysTo(birthday.next);
        const QString when = days == 0 ? QStringLiteral("today")
            : days == 1                ? QStringLiteral("tomorrow")
                                       : QStringLiteral("in %1 days").arg(days);
        const QString age = birthday.year > 0 && birthday.year < birthday.next.year()
            ? QStringLiteral("turns %1").arg(birthday.next.year() - birthday.year)
            : QString();
        table.addRow({birthday.next.toString(Qt::ISODate), when, birthday.name, age});
    }
    printOutput(table.lines().join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace

bool BirthdaysCommand::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    Q_UNUSED(parser)
    IndexedLookup lookup;
    QVector<IndexedLookup::Person> persons;
    if (!lookup.available() || !lookup.personsWith(s_birthdayKey, &persons)) {
        return false;
    }
    const int key = IndexedLookup::keyIndex(s_birthdayKey);
    QVector<QPair<QString, QVariant>> values;
    values.reserve(persons.size());
    for (const IndexedLookup::Person &person : qAsConst(persons)) {
        values.append(
            {PersonFormatter::displayName(person.name.trimmed()), person.values.value(key)});
    }
    *exitCode = printBirthdays(values);
    return true;
}

int BirthdaysCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    Q_UNUSED(parser)
    const Amity::PersonsModel *model = session->model();
    QVector<QPair<QString, QVariant>> values;
    const QVector<QModelIndex> persons = PersonFormatter(session).sortedPersons();
    for (const QModelIndex &person : persons) {
        const QVariant birthday = model->contactCustomProperty(person, s_birthdayKey);
        if (birthday.isValid()) {
            values.append({PersonFormatter::displayName(person), birthday});
        }
    }
    return printBirthdays(values);
}

} // namespace AmityTool
