/*
 * Imports contact exports into one address book and reports the outcome as text or JSON.
 * ImportCommand::run reads all files into memory, has a large change confirmed, and then gives the
 * files one by one to ImportRun::importFile, which passes their cards to importCard. ImportRun
 * holds the counters and JSON lists these steps fill, so finish belongs after the last file, and
 * exitCode judges the final counts. A dry run takes the same path but remembers a new card instead
 * of writing it. run does not repeat the checks of validate.
 */
#include "importcommand.h"

#include "command.h"

#include "addressbooks.h"
#include "bookimport.h"
#include "confirmation.h"
#include "importencoding.h"
#include "importformat.h"
#include "importreader.h"
#include "personssession.h"

#include <amity/abstractcontact.h>
#include <amity/basepersonsdatasource.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace AmityTool
{

namespace
{
// configure declares the options under these names and validate and run look them up by them, so a
// spelling is changed in one place.
const QString s_bookOption = QStringLiteral("book");
const QString s_formatOption = QStringLiteral("format");
const QString s_encodingOption = QStringLiteral("encoding");
const QString s_dryRunOption = QStringLiteral("dry-run");
const QString s_yesOption = QStringLiteral("yes");
const QString s_jsonOption = QStringLiteral("json");
const QString s_defaultBook = QStringLiteral("imported");
// Below this many records no progress is shown: the import is over before it would be read.
const int s_progressThreshold = 200;

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

// The carriage return makes each call overwrite the line before it. At the last record the line is
// erased, so that what is printed next starts on an empty line.
void showProgress(int done, int total)
{
    std::fprintf(stderr, "\ramity: importing %d of %d records", done, total);
    if (done == total) {
        std::fprintf(stderr, "\r\033[K");
    }
    std::fflush(stderr);
}

QString displayName(const VCard &card)
{
    return card.property(QStringLiteral("FN")).text();
}

// The export @p file, or standard input for "-".
ImportResult readExport(const QString &file, ImportFormat::Kind format, const QString &encoding)
{
    QFile input;
    // The comma expression sets the file name before open is tried; standard input needs no name.
    const bool opened = file == QLatin1String("-")
        ? input.open(stdin, QIODevice::ReadOnly)
        : (input.setFileName(file), input.open(QIODevice::ReadOnly));
    // A failed open is returned as a result with an error, so importFile reports it the same way
    // as an error of the reader, and the other files are still imported.
    if (!opened) {
        ImportResult result;
        result.error = input.errorString();
        return result;
    }
    return ImportReader::read(&input, format, encoding);
}

// One run of the command: the files read one after the other into one book,
// what became of each record, and the report at the end.
class ImportRun
{
public:
    // source may be null in a dry run: it is only used for writing, which a dry run never reaches.
    ImportRun(PersonsSession *session, Amity::BasePersonsDataSourceV2 *source, const QString &book,
              bool dryRun, bool json)
        : m_target(session->model(), book, AddressBooks::folder() + QLatin1Char('/') + book)
        , m_source(source)
        , m_book(book)
        , m_dryRun(dryRun)
        , m_json(json)
    {
    }

    // One file as read, before anything of it is written.
    struct ReadFile
    {
        // What messages and JSON call the file: its path as given, or "standard input" for "-".
        QString shown;
        ImportResult result;
    };
    static ReadFile readFile(const QString &file, ImportFormat::Kind format,
                             const QString &encoding);
    // How many of the records read would be added: those the book does not hold yet.
    int newRecords(const QVector<ReadFile> &files) const;
    void importFile(const ReadFile &file);
    void finish();
    int exitCode() const;
    int added() const
    {
        return m_added;
    }

private:
    void reportProblems(const QString &shown, const ImportResult &result);
    void importCard(const QString &shown, const ImportResult::Card &record);
    void printSummary() const;

    BookImport m_target;
    Amity::BasePersonsDataSourceV2 *m_source;
    QString m_book;
    bool m_dryRun;
    bool m_json;
    // Each card read ends as exactly one of added, skipped or failed, so after the last file
    // m_read is their sum: 10 read may be 7 added, 2 skipped and 1 failed. Unreadable records are
    // counted apart and are not part of m_read.
    qint64 m_read = 0;
    int m_added = 0;
    int m_skipped = 0;
    int m_unreadable = 0;
    int m_failed = 0;
    // These lists are filled without JSON output too: the summary takes its number of duplicates
    // from one, and finish looks at the problems to see whether anything was reported.
    QJsonArray m_addedJson;
    QJsonArray m_skippedJson;
    QJsonArray m_duplicatesJson;
    QJsonArray m_problemsJson;
    QStringList m_duplicateLines;
};

ImportRun::ReadFile ImportRun::readFile(const QString &file, ImportFormat::Kind format,
                                        const QString &encoding)
{
    const QString shown = file == QLatin1String("-") ? QStringLiteral("standard input") : file;
    return {shown, readExport(file, format, encoding)};
}

// Nothing is remembered from one card to the next here, so a new record that occurs twice in the
// files counts twice. The number serves the confirmation and can be higher than what is added in
// the end.
int ImportRun::newRecords(const QVector<ReadFile> &files) const
{
    int count = 0;
    for (const ReadFile &file : files) {
        for (const ImportResult::Card &card : file.result.cards) {
            count += m_target.isInBook(card.card) ? 0 : 1;
        }
    }
    return count;
}

void ImportRun::importFile(const ReadFile &file)
{
    const QString &shown = file.shown;
    const ImportResult &result = file.result;
    // An error of the whole file ends this file only. It adds to neither m_read nor m_unreadable,
    // and its JSON entry has no line.
    if (!result.error.isEmpty()) {
        printError(QStringLiteral("%1: %2").arg(shown, result.error));
        m_problemsJson.append(
            QJsonObject{{QStringLiteral("file"), shown}, {QStringLiteral("error"), result.error}});
        return;
    }
    reportProblems(shown, result);
    m_read += result.cards.size();
    if (!m_json) {
        printNote(translate("%1: %2 read as %3 (%4)")
                      .arg(shown, countOf(int(result.cards.size()), "record", "records"),
                           result.format, result.encoding));
    }
    const int total = int(result.cards.size());
    const bool progress = stderrIsTerminal() && !m_json && total >= s_progressThreshold;
    for (int i = 0; i < total; ++i) {
        // Shown at every 50th record and at the last: of 230 records, at 1, 51, 101, 151, 201 and
        // 230. The last call must not be dropped, as it is the one that erases the line; it comes
        // before importCard, so messages about the last card are not mixed with it.
        if (progress && (i % 50 == 0 || i + 1 == total)) {
            showProgress(i + 1, total);
        }
        importCard(shown, result.cards.at(i));
    }
}

void ImportRun::reportProblems(const QString &shown, const ImportResult &result)
{
    for (const ImportResult::Problem &problem : result.problems) {
        // Only a line above 0 points at a place in the file; otherwise the file alone is named.
        const QString where =
            problem.line > 0 ? QStringLiteral("%1:%2").arg(shown).arg(problem.line) : shown;
        printError(QStringLiteral("%1: %2").arg(where, problem.message));
        m_problemsJson.append(QJsonObject{{QStringLiteral("file"), shown},
                                          {QStringLiteral("line"), problem.line},
                                          {QStringLiteral("error"), problem.message}});
        m_unreadable += problem.line > 0;
    }
}

// Decides what becomes of one card: skipped when the book holds it, otherwise remembered or
// written, then listed as added together with the persons it resembles.
void ImportRun::importCard(const QString &shown, const ImportResult::Card &imported)
{
    const VCard &card = imported.card;
    const QJsonObject record{{QStringLiteral("file"), shown},
                             {QStringLiteral("line"), imported.line},
                             {QStringLiteral("name"), displayName(card)},
                             {QStringLiteral("uid"), card.uid()}};
    if (m_target.isInBook(card)) {
        ++m_skipped;
        m_skippedJson.append(record);
        if (m_dryRun && !m_json) {
            printOutput(translate("skip  %1 (already in \"%2\")").arg(displayName(card), m_book));
        }
        return;
    }
    // Asked before the card is remembered or written, so that the card cannot turn up as a likely
    // duplicate of itself.
    const QVector<BookImport::LikelyDuplicate> duplicates = m_target.likelyDuplicates(card);
    if (m_dryRun) {
        m_target.remember(card);
    } else if (!m_target.write(card, m_source)) {
        ++m_failed;
        printError(translate("%1:%2: the card of \"%3\" could not be written", shown, imported.line,
                             displayName(card)));
        // Leaving here keeps a card that was not written out of the added cards and out of the
        // likely duplicates.
        return;
    }
    ++m_added;
    m_addedJson.append(record);
    if (m_dryRun && !m_json) {
        printOutput(translate("add   %1").arg(displayName(card)));
    }
    // One entry for each person the card resembles: a card like two persons gives two entries and
    // raises the number in the summary by two.
    for (const BookImport::LikelyDuplicate &person : duplicates) {
        QJsonObject duplicate = record;
        duplicate.insert(QStringLiteral("person"), person.personUri);
        duplicate.insert(QStringLiteral("personName"), person.personName);
        duplicate.insert(QStringLiteral("reasons"), QJsonArray::fromStringList(person.reasons));
        m_duplicatesJson.append(duplicate);
        const QString line = translate("%1 is likely %2 (%3: %4)")
                                 .arg(displayName(card), person.personName, person.personUri,
                                      person.reasons.join(QLatin1String(", ")));
        // A dry run shows them under the card they concern, an import after its summary.
        if (m_dryRun && !m_json) {
            printOutput(QStringLiteral("      ") + line);
        } else {
            // With JSON output the lines of a dry run are collected here as well, but not printed,
            // since finish then leaves out printSummary.
            m_duplicateLines.append(QStringLiteral("  ") + line);
        }
    }
}

// To be called once, after the last importFile: it closes the work on the target and prints the
// whole outcome.
void ImportRun::finish()
{
    if (!m_dryRun) {
        m_target.finish();
    }
    if (m_json) {
        const QJsonObject out{{QStringLiteral("book"), m_book},
                              {QStringLiteral("dryRun"), m_dryRun},
                              {QStringLiteral("read"), m_read},
                              {QStringLiteral("added"), m_addedJson},
                              {QStringLiteral("skipped"), m_skippedJson},
                              {QStringLiteral("likelyDuplicates"), m_duplicatesJson},
                              {QStringLiteral("problems"), m_problemsJson}};
        printOutput(QString::fromUtf8(QJsonDocument(out).toJson()));
    } else {
        printSummary();
    }
    // Covers input that held no record and raised no problem, such as an export without cards;
    // when there were problems, they have been printed already.
    if (m_read == 0 && m_problemsJson.isEmpty()) {
        printError(translate("nothing could be read"));
    }
}

// Builds the sentence from the inside out: each part wraps the summary so far, and a part whose
// count is zero is left out. With m_failed at 2, the text so far is followed by ", 2 not written".
void ImportRun::printSummary() const
{
    const QString added = countOf(m_added, "card", "cards");
    // Each further part says the summary so far as %1, so that a language can
    // join the parts its own way.
    QString summary = m_dryRun
        ? translate("would import into \"%1\": %2 to add, %3 already there", m_book, added,
                    m_skipped)
        : translate("imported into \"%1\": %2 added, %3 already there", m_book, added, m_skipped);
    if (m_unreadable > 0) {
        summary =
            translate("%1, %2 unreadable", summary, countOf(m_unreadable, "record", "records"));
    }
    if (m_failed > 0) {
        summary = translate("%1, %2 not written", summary, m_failed);
    }
    const int duplicates = int(m_duplicatesJson.size());
    if (duplicates > 0) {
        summary = translate("%1; %2 of existing persons (review with \"amity duplicates\")",
                            summary, countOf(duplicates, "likely duplicate", "likely duplicates"));
    }
    printOutput(summary);
    // Empty after a dry run, which has printed these lines under their cards.
    for (const QString &line : m_duplicateLines) {
        printOutput(line);
    }
}

int ImportRun::exitCode() const
{
    // Only when nothing could be read, or nothing read could be written, did the import fail.
    if (m_read == 0 || (m_failed > 0 && m_added == 0)) {
        return ExitFailure;
    }
    return ExitSuccess;
}
} // namespace

QString ImportCommand::name() const
{
    return QStringLiteral("import");
}

QString ImportCommand::summary() const
{
    return translate("Bring in an export (vCard, Google or Outlook CSV, Thunderbird LDIF) as "
                     "cards of an address book; what is there already is skipped.");
}

void ImportCommand::configure(QCommandLineParser *parser) const
{
    // No default value is set, so run sees an empty name when the option is not given and picks
    // the book itself.
    parser->addOption(QCommandLineOption(
        s_bookOption,
        translate("The address book to import into; created when missing. By default the "
                  "only book, the first of several, or \"imported\" when there is none."),
        QStringLiteral("BOOK")));
    parser->addOption(QCommandLineOption(
        s_formatOption,
        translate("The format of the files: auto (recognised from the content, the "
                  "default), vcard, google-csv, outlook-csv or ldif."),
        QStringLiteral("FORMAT"), QStringLiteral("auto")));
    parser->addOption(QCommandLineOption(
        s_encodingOption,
        translate("The text encoding of the files (UTF-8, UTF-16LE, UTF-16BE, Shift_JIS, "
                  "Windows-1252); by default recognised from the bytes."),
        QStringLiteral("ENCODING")));
    parser->addOption(QCommandLineOption(
        s_dryRunOption,
        translate("Show what would be added, skipped and flagged as a likely duplicate, "
                  "without writing anything.")));
    parser->addOption(QCommandLineOption(s_jsonOption, translate("Write the outcome as JSON.")));
    parser->addOption(
        QCommandLineOption(s_yesOption,
                           translate("Do not ask before an import that adds more than a tenth of "
                                     "the persons (and more than 20).")));
    parser->addPositionalArgument(QStringLiteral("FILE"),
                                  translate("An export to import; - reads standard input."),
                                  QStringLiteral("FILE..."));
}

// Returns the message for the first thing found wrong, or an empty string when the arguments can
// be used.
QString ImportCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.positionalArguments().isEmpty()) {
        return translate("give at least one FILE to import (- for standard input)");
    }
    const QString format = parser.value(s_formatOption);
    // "auto" is accepted by its name before fromName is asked, so it passes whatever fromName
    // makes of it.
    if (format != QLatin1String("auto")
        && ImportFormat::fromName(format) == ImportFormat::Unknown) {
        return translate("unknown format \"%1\" (auto, %2)")
            .arg(format, ImportFormat::names().join(QLatin1String(", ")));
    }
    // Checked only when given, because the option has no default and its value is otherwise empty.
    if (parser.isSet(s_encodingOption)
        && !ImportEncoding::isKnown(parser.value(s_encodingOption))) {
        return translate("unknown encoding \"%1\" (%2)")
            .arg(parser.value(s_encodingOption), ImportEncoding::names().join(QLatin1String(", ")));
    }
    // The name is appended to the address books' folder to form the book's path, so it has to be a
    // single folder name.
    if (parser.isSet(s_bookOption) && !AddressBooks::isValidName(parser.value(s_bookOption))) {
        return translate("\"%1\" cannot be an address book: give the name of one folder")
            .arg(parser.value(s_bookOption));
    }
    // A second "-" would find the input already read to its end.
    if (parser.positionalArguments().count(QStringLiteral("-")) > 1) {
        return translate("standard input (-) can be read only once");
    }
    return QString();
}

int ImportCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const bool dryRun = parser.isSet(s_dryRunOption);
    const ImportFormat::Kind format = ImportFormat::fromName(parser.value(s_formatOption));
    const QString encoding = parser.value(s_encodingOption);

    QString book = parser.value(s_bookOption);
    // Taken before the import, so that the end of run can still tell whether the book existed
    // beforehand.
    const QStringList books = AddressBooks::names();
    if (book.isEmpty()) {
        book = books.isEmpty() ? s_defaultBook : books.constFirst();
    }

    // The cast gives null both when there is no such source and when it is of another type. Only a
    // real import needs it, so a dry run goes on without.
    auto *source = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
        Amity::PersonPluginManager::dataSource(QStringLiteral("vcard")));
    if (!source && !dryRun) {
        printError(translate("there is no vCard source to import into"));
        return ExitFailure;
    }

    ImportRun import(session, source, book, dryRun, parser.isSet(s_jsonOption));
    // Every file is read before anything is written, so that a large import
    // can be stopped (or confirmed) before its first card.
    QVector<ImportRun::ReadFile> files;
    for (const QString &file : parser.positionalArguments()) {
        files.append(ImportRun::readFile(file, format, encoding));
    }
    // An address book with nobody in it yet has nothing an import could spoil.
    const int persons = session->model()->rowCount();
    // These are the persons of the whole model, not just those of the target book, and the new
    // cards are weighed against them.
    if (!dryRun && persons > 0) {
        const int adding = import.newRecords(files);
        QString refusal;
        if (!confirmLargeChange(
                adding, persons, parser.isSet(s_yesOption),
                translate("importing %1").arg(countOf(adding, "new card", "new cards")),
                &refusal)) {
            // Nothing has been written yet, so refusing here leaves the address book as it was.
            printError(refusal);
            return ExitFailure;
        }
    }
    for (const ImportRun::ReadFile &file : qAsConst(files)) {
        import.importFile(file);
    }
    import.finish();
    // A book is announced as new only when a card really went into it.
    if (!books.contains(book) && import.added() > 0 && !dryRun) {
        printNote(translate("the address book \"%1\" is new").arg(book));
    }
    return import.exitCode();
}

} // namespace AmityTool
