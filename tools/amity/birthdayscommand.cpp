/*
 * Lists birthdays in the order in which they come round next, as a table, as tab-separated lines
 * or as JSON. There are two ways in: runFromIndex() reads the persons from an index, and run()
 * reads them from the session's model. Both reduce the persons to the same small records and pass
 * them to printBirthdays(), so the output is formed in one place. There each value is parsed,
 * given its next date, sorted and printed. The records have to arrive sorted by name, as the sort
 * by date only preserves that order within a day.
 */
#include "birthdayscommand.h"

#include "command.h"

#include "indexedlookup.h"
#include "personformatter.h"
#include "personssession.h"
#include "terminaltext.h"
#include "texttable.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace AmityTool
{

namespace
{

const QString s_birthdayKey = QStringLiteral("birthday");
const QString s_jsonOption = QStringLiteral("json");
const QString s_parsableOption = QStringLiteral("parsable");

struct Birthday
{
    // As listed: the person's name and URI.
    QString name;
    QString uri;
    // Month and day stay 0 until readBirthday() succeeds; they are to be used only after it has
    // returned true.
    int month = 0;
    int day = 0;
    int year = 0; // 0 when the card leaves it out
    // The next occurrence, today included. printBirthdays() sets it after parsing, and hasAge()
    // needs it.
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
    // The hyphen between month and day is optional, and the anchors refuse any extra text. The
    // year is left at 0, which the other helpers read as unknown.
    static const QRegularExpression noYear(QStringLiteral("^--(\\d\\d)-?(\\d\\d)$"));
    const QRegularExpressionMatch match = noYear.match(value.toString().trimmed());
    if (!match.hasMatch()) {
        return false;
    }
    // The fields are written before the date is checked, so on false the caller has to drop the
    // record: "--0230" leaves month 2 and day 30 behind and is then refused.
    birthday->month = match.captured(1).toInt();
    birthday->day = match.captured(2).toInt();
    // 2000 is a leap year, so 29 February counts as a day.
    return QDate(2000, birthday->month, birthday->day).isValid();
}

// The day the birthday falls on in @p year; 29 February on the 28th in other years.
QDate inYear(const Birthday &birthday, int year)
{
    // Without this case QDate(2025, 2, 29) would be an invalid date, which can be neither sorted
    // nor counted down to. Someone born on 2000-02-29 is listed for 2025-02-28, and for 2028-02-29
    // in the next leap year.
    if (birthday.month == 2 && birthday.day == 29 && !QDate::isLeapYear(year)) {
        return QDate(year, 2, 28);
    }
    return QDate(year, birthday.month, birthday.day);
}

// The birthday as ISO 8601 writes it: "1990-07-28", or "--07-28" without a year.
QString birthdayText(const Birthday &birthday)
{
    // Both numbers are padded to two digits, so 2 April reads "04-02".
    const QString dayOfYear = QStringLiteral("%1-%2")
                                  .arg(birthday.month, 2, 10, QLatin1Char('0'))
                                  .arg(birthday.day, 2, 10, QLatin1Char('0'));
    return birthday.year > 0
        ? QStringLiteral("%1-").arg(birthday.year, 4, 10, QLatin1Char('0')) + dayOfYear
        : QStringLiteral("--") + dayOfYear;
}

bool hasAge(const Birthday &birthday)
{
    // Needs a known year that lies before the year of the next birthday. Born in 1990 with the
    // next one in 2025 gives an age of 35; a birthday in the year of birth itself would give 0 and
    // shows no age.
    return birthday.year > 0 && birthday.year < birthday.next.year();
}

} // namespace

QString BirthdaysCommand::name() const
{
    return QStringLiteral("birthdays");
}

QString BirthdaysCommand::summary() const
{
    return translate("List birthdays, the next one first, with the age where the year is known.");
}

void BirthdaysCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(s_jsonOption, translate("Print JSON for scripts.")));
    parser->addOption(QCommandLineOption(
        s_parsableOption,
        translate("Print BIRTHDAY<TAB>NAME<TAB>URI per line, the next one first; BIRTHDAY is "
                  "YYYY-MM-DD, or --MM-DD without a year.")));
}

QString BirthdaysCommand::validate(const QCommandLineParser &parser) const
{
    // Each option selects a whole output format, and printBirthdays() would silently prefer JSON
    // if both got through.
    if (parser.isSet(s_jsonOption) && parser.isSet(s_parsableOption)) {
        return translate("--json and --parsable do not go together");
    }
    if (!parser.positionalArguments().isEmpty()) {
        return translate("unexpected argument \"%1\"")
            .arg(parser.positionalArguments().constFirst());
    }
    return QString();
}

namespace
{

// A person as the birthdays read it: name and URI as listed, and the value of its birthday.
struct Dated
{
    QString name;
    QString uri;
    // Still unparsed: a date or a text, whichever the source of the record holds. readBirthday()
    // sorts that out.
    QVariant birthday;
};

// Lists the birthdays of @p persons, given in the listing's order (by name).
int printBirthdays(const QCommandLineParser &parser, const QVector<Dated> &persons)
{
    // Read once, so that all persons are measured against the same day even if midnight passes
    // during the run.
    const QDate today = QDate::currentDate();
    QVector<Birthday> birthdays;
    for (const Dated &person : persons) {
        Birthday birthday;
        birthday.name = person.name;
        birthday.uri = person.uri;
        // A value that is neither a valid date nor a year-less text drops the person from the list
        // without a message.
        if (!readBirthday(person.birthday, &birthday)) {
            continue;
        }
        birthday.next = inYear(birthday, today.year());
        // Strictly earlier, so a birthday today stays in this year with 0 days to go. If today is
        // 2025-06-10, 5 March has passed and moves to 2026-03-05, while 10 June stays. Asking
        // inYear() again, instead of adding a year to the date, lets 29 February come out right
        // for the new year.
        if (birthday.next < today) {
            birthday.next = inYear(birthday, today.year() + 1);
        }
        birthdays.append(birthday);
    }
    // Persons are sorted by name already; a stable sort keeps that order within a day.
    std::stable_sort(birthdays.begin(), birthdays.end(),
                     [](const Birthday &a, const Birthday &b) { return a.next < b.next; });
    if (parser.isSet(s_jsonOption)) {
        // An empty list is an answer too: scripts read it rather than an error.
        QJsonArray array;
        for (const Birthday &birthday : qAsConst(birthdays)) {
            QJsonObject object;
            object.insert(QStringLiteral("name"), birthday.name);
            object.insert(QStringLiteral("uri"), birthday.uri);
            object.insert(QStringLiteral("birthday"), birthdayText(birthday));
            object.insert(QStringLiteral("next"), birthday.next.toString(Qt::ISODate));
            object.insert(QStringLiteral("daysUntil"), int(today.daysTo(birthday.next)));
            // The key is left out when no age is known, so scripts must test for it and not expect
            // a 0.
            if (hasAge(birthday)) {
                object.insert(QStringLiteral("age"), birthday.next.year() - birthday.year);
            }
            array.append(object);
        }
        QJsonObject root;
        root.insert(QStringLiteral("birthdays"), array);
        printOutput(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
        return ExitSuccess;
    }
    // Reached only for the two text formats; there an empty list is reported as an error and the
    // command fails.
    if (birthdays.isEmpty()) {
        printError(translate("no person has a birthday on record"));
        return ExitFailure;
    }
    if (parser.isSet(s_parsableOption)) {
        QStringList lines;
        for (const Birthday &birthday : qAsConst(birthdays)) {
            lines.append(birthdayText(birthday) + QLatin1Char('\t') + birthday.name
                         + QLatin1Char('\t') + TerminalText::printable(birthday.uri));
        }
        printOutput(lines.join(QLatin1Char('\n')));
        return ExitSuccess;
    }
    TextTable table;
    for (const Birthday &birthday : qAsConst(birthdays)) {
        const qint64 days = today.daysTo(birthday.next);
        // The days cannot be negative, because the next date was moved to today or later above.
        const QString when = days == 0 ? translate("today")
            : days == 1                ? translate("tomorrow")
                                       : translate("in %1 days").arg(days);
        // An unknown age becomes an empty cell, so the rows all have four columns.
        const QString age = hasAge(birthday)
            ? translate("turns %1").arg(birthday.next.year() - birthday.year)
            : QString();
        table.addRow({birthday.next.toString(Qt::ISODate), when, birthday.name, age});
    }
    printOutput(table.lines().join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace

bool BirthdaysCommand::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    IndexedLookup lookup;
    QVector<IndexedLookup::Person> persons;
    // Returning false here happens before anything is printed and leaves exitCode untouched, so
    // run() can still give the whole answer.
    if (!lookup.available() || !lookup.personsWith(s_birthdayKey, &persons)) {
        return false;
    }
    // The position of the birthday among a person's indexed values; it is the same for all
    // persons, so it is looked up once before the loop.
    const int key = IndexedLookup::keyIndex(s_birthdayKey);
    QVector<Dated> dated;
    dated.reserve(persons.size());
    // The order of the index is passed on as it is, so this path relies on personsWith()
    // delivering the persons by name.
    for (const IndexedLookup::Person &person : qAsConst(persons)) {
        dated.append({PersonFormatter::displayName(person.name.trimmed()), person.uri,
                      person.values.value(key)});
    }
    *exitCode = printBirthdays(parser, dated);
    return true;
}

int BirthdaysCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const Amity::PersonsModel *model = session->model();
    QVector<Dated> dated;
    // Sorted here because printBirthdays() expects its records in name order.
    const QVector<QModelIndex> persons = PersonFormatter(session).sortedPersons();
    for (const QModelIndex &person : persons) {
        const QVariant birthday = model->contactCustomProperty(person, s_birthdayKey);
        // An invalid variant means the person has no birthday at all; whether a present value can
        // be read is decided later, in readBirthday().
        if (birthday.isValid()) {
            dated.append({PersonFormatter::displayName(person),
                          person.data(Amity::PersonsModel::PersonUriRole).toString(), birthday});
        }
    }
    return printBirthdays(parser, dated);
}

} // namespace AmityTool
