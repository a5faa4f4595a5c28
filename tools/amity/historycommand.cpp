/*
 * Lists the changes recorded in Amity::History, shows one of them with its card texts, and sets
 * how much history is kept. validate and run read the same option strings: validate rejects bad
 * values, and run converts them again without checking, so it relies on validate having accepted
 * them. run then uses entryLine for text, writeEntry for JSON or entryDetails for a single change.
 */
#include "historycommand.h"

#include "command.h"

#include "jsonwriter.h"

#include <amity/history.h>

#include <QCommandLineParser>
#include <QLocale>

namespace AmityTool
{

namespace
{
const QString s_sinceOption = QStringLiteral("since");
const QString s_jsonOption = QStringLiteral("json");
const QString s_showOption = QStringLiteral("show");
const QString s_keepDaysOption = QStringLiteral("keep-days");
const QString s_keepSizeOption = QStringLiteral("keep-size");

// The number goes in first, padded to four columns: 7 gets three spaces before it, while 12345 is
// kept whole. The three texts then go in with one call, so a "%4" inside a request is not taken
// for a placeholder. The program stands in when the request is empty.
QString entryLine(const Amity::HistoryEntry &entry)
{
    QString line =
        QStringLiteral("%1  %2  %3  %4")
            .arg(entry.id, 4)
            .arg(entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                 entry.request.isEmpty() ? entry.program : entry.request, entry.summary());
    if (entry.isUndone()) {
        line += QLatin1String("  ") + translate("(undone by %1)", entry.undoneBy);
    }
    return line;
}

void writeEntry(JsonWriter *json, const Amity::HistoryEntry &entry)
{
    json->beginObject();
    json->key("cardBytes");
    json->value(entry.cardBytes);
    json->key("counts");
    json->beginObject();
    for (auto it = entry.counts.cbegin(); it != entry.counts.cend(); ++it) {
        const QByteArray kind = it.key().toUtf8();
        json->key(kind.constData());
        json->value(qint64(it.value()));
    }
    json->endObject();
    json->key("id");
    json->value(entry.id);
    json->key("operation");
    json->value(entry.operation);
    json->key("program");
    json->value(entry.program);
    json->key("request");
    json->value(entry.request);
    json->key("summary");
    json->value(entry.summary());
    json->key("time");
    // UTC here, but local time in entryLine: a change made at 14:00 in a zone one hour ahead of
    // UTC is written as 13:00:00Z.
    json->value(entry.time.toUTC().toString(Qt::ISODate));
    json->key("undoneBy");
    json->value(entry.undoneBy);
    json->key("undoes");
    json->beginArray();
    for (const qint64 id : entry.undoes) {
        json->value(id);
    }
    json->endArray();
    json->endObject();
}

// The entry with the texts of the cards it changed, before and after.
QString entryDetails(const Amity::History &history, const Amity::HistoryEntry &entry)
{
    QStringList lines{entryLine(entry)};
    for (const Amity::HistoryCardVersion &card : history.cardVersions(entry.id)) {
        // A card kept by its data source (a CardDAV book's local copy) has no
        // file: its URI is all there is to name it by.
        const bool inFile = card.path != card.contactUri;
        lines << QString()
              << (inFile ? QStringLiteral("%1 (%2)").arg(
                      card.path, card.contactUri.isEmpty() ? QStringLiteral("-") : card.contactUri)
                         : card.contactUri);
        // A missing side gets a heading without text: a card whose file was newly made shows
        // "before: no file", then its text under "after".
        lines << (card.existedBefore ? translate("--- before")
                      : inFile       ? translate("--- before: no file")
                                     : translate("--- before: no card"));
        if (card.existedBefore) {
            // Trimmed because card text can end in a line break, and the join below adds its own.
            lines << QString::fromUtf8(card.before).trimmed();
        }
        lines << (card.existsAfter ? translate("--- after")
                      : inFile     ? translate("--- after: no file")
                                   : translate("--- after: no card"));
        if (card.existsAfter) {
            lines << QString::fromUtf8(card.after).trimmed();
        }
    }
    return lines.join(QLatin1Char('\n'));
}
} // namespace

// Each format must match the whole trimmed text, so "2027-01-04" fits the first and means midnight
// local time. Text that fits none goes to the ISO parser, which also reads a zone:
// "2027-01-04T14:02:30Z" stays in UTC. If that fails too, the result is invalid, which validate
// tests for.
QDateTime HistoryCommand::parseTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const QString &format :
         {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd HH:mm"),
          QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm"),
          QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        QDateTime time = QDateTime::fromString(trimmed, format);
        if (time.isValid()) {
            time.setTimeSpec(Qt::LocalTime);
            return time;
        }
    }
    return QDateTime::fromString(trimmed, Qt::ISODate);
}

QString HistoryCommand::name() const
{
    return QStringLiteral("history");
}

QString HistoryCommand::summary() const
{
    return translate("List the recorded changes of persons and cards, newest first.");
}

void HistoryCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_sinceOption,
        translate("Only the changes since DATE (\"2027-01-04\" or \"2027-01-04 14:00\")."),
        QStringLiteral("DATE")));
    parser->addOption(QCommandLineOption(s_jsonOption, translate("Print JSON.")));
    parser->addOption(QCommandLineOption(
        s_showOption,
        translate("Show the change ENTRY with the text of each card before and after."),
        QStringLiteral("ENTRY")));
    // The parser gets no default value for either limit: the numbers in the help are text only,
    // and run leaves a limit alone unless its option is set.
    parser->addOption(QCommandLineOption(
        s_keepDaysOption, translate("Keep changes for DAYS days from now on (default 90)."),
        QStringLiteral("DAYS")));
    parser->addOption(QCommandLineOption(
        s_keepSizeOption,
        translate("Keep at most MIB mebibytes of card text from now on (default 50)."),
        QStringLiteral("MIB")));
}

QString HistoryCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return translate("unexpected argument \"%1\"").arg(parser.positionalArguments().at(0));
    }
    if (parser.isSet(s_sinceOption) && !parseTime(parser.value(s_sinceOption)).isValid()) {
        return translate("\"%1\" is no date").arg(parser.value(s_sinceOption));
    }
    bool ok = true;
    // A failed conversion gives 0, so "abc" already fails the range test. ok is read to the right
    // of ||, after the conversion has set it.
    if (parser.isSet(s_showOption) && (parser.value(s_showOption).toLongLong(&ok) <= 0 || !ok)) {
        return translate("\"%1\" is no entry number").arg(parser.value(s_showOption));
    }
    if (parser.isSet(s_keepDaysOption) && (parser.value(s_keepDaysOption).toInt(&ok) < 1 || !ok)) {
        return translate("--keep-days needs a number of days, 1 or more");
    }
    // Zero is allowed here, so ok alone tells it from a failed conversion, which also gives 0: "0"
    // passes and "abc" does not.
    if (parser.isSet(s_keepSizeOption)
        && (parser.value(s_keepSizeOption).toLongLong(&ok) < 0 || !ok)) {
        return translate("--keep-size needs a number of mebibytes");
    }
    return QString();
}

// The limits are stored first and the command then goes on, so --keep-days alone also prints the
// list. If storing the size fails, the age limit set just before is not taken back. --show returns
// before --since and --json are looked at.
int HistoryCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    Q_UNUSED(session)
    Amity::History history;
    if (parser.isSet(s_keepDaysOption)
        && !history.setMaximumAgeDays(parser.value(s_keepDaysOption).toInt())) {
        printError(translate("the history's age limit cannot be stored"));
        return ExitFailure;
    }
    if (parser.isSet(s_keepSizeOption)
        && !history.setMaximumCardBytes(parser.value(s_keepSizeOption).toLongLong() * 1024
                                        * 1024)) {
        printError(translate("the history's size limit cannot be stored"));
        return ExitFailure;
    }
    if (parser.isSet(s_showOption)) {
        const Amity::HistoryEntry entry = history.entry(parser.value(s_showOption).toLongLong());
        if (!entry.isValid()) {
            printError(translate("no change %1 is recorded").arg(parser.value(s_showOption)));
            return ExitFailure;
        }
        printOutput(entryDetails(history, entry));
        return ExitSuccess;
    }
    // Without --since an invalid time is passed on, and its validity later picks the wording of
    // the note for an empty list.
    const QDateTime since =
        parser.isSet(s_sinceOption) ? parseTime(parser.value(s_sinceOption)) : QDateTime();
    const QVector<Amity::HistoryEntry> entries = history.entries(since);
    // Comes before the test for an empty list, so that a program reading the JSON gets an empty
    // array instead of a note.
    if (parser.isSet(s_jsonOption)) {
        JsonWriter json;
        json.beginArray();
        for (const Amity::HistoryEntry &entry : entries) {
            writeEntry(&json, entry);
        }
        json.endArray();
        printOutputUtf8(json.finish());
        return ExitSuccess;
    }
    if (entries.isEmpty()) {
        printNote(since.isValid()
                      ? translate("no changes recorded since %1", parser.value(s_sinceOption))
                      : translate("no changes recorded"));
        return ExitSuccess;
    }
    QStringList lines;
    for (const Amity::HistoryEntry &entry : entries) {
        lines << entryLine(entry);
    }
    printOutput(lines.join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace AmityTool
