#include "importcommand.h"

#include "addressbooks.h"
#include "bookimport.h"
#include "importencoding.h"
#include "importformat.h"
#include "importreader.h"
#include "jsonwriter.h"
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
const QString s_bookOption = QStringLiteral("book");
const QString s_formatOption = QStringLiteral("format");
const QString s_encodingOption = QStringLiteral("encoding");
const QString s_dryRunOption = QStringLiteral("dry-run");
const QString s_jsonOption = QStringLiteral("json");
const QString s_defaultBook = QStringLiteral("imported");
// Below this many records no progress is shown: the import is over before it would be read.
const int s_progressThreshold = 200;

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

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
} // namespace

QString ImportCommand::name() const
{
    return QStringLiteral("import");
}

QString ImportCommand::summary() const
{
    return QStringLiteral("Bring in an export (vCard, Google or Outlook CSV, Thunderbird LDIF) as "
                          "cards of an address book; what is there already is skipped.");
}

void ImportCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_bookOption,
        QStringLiteral("The address book to import into; created when missing. By default the "
                       "only book, the first of several, or \"imported\" when there is none."),
        QStringLiteral("BOOK")));
    parser->addOption(QCommandLineOption(
        s_formatOption,
        QStringLiteral("The format of the files: auto (recognised from the content, the "
                       "default), vcard, google-csv, outlook-csv or ldif."),
        QStringLiteral("FORMAT"), QStringLiteral("auto")));
    parser->addOption(QCommandLineOption(
        s_encodingOption,
        QStringLiteral("The text encoding of the files (UTF-8, UTF-16LE, UTF-16BE, Shift_JIS, "
                       "Windows-1252); by default recognised from the bytes."),
        QStringLiteral("ENCODING")));
    parser->addOption(QCommandLineOption(
        s_dryRunOption,
        QStringLiteral("Show what would be added, skipped and flagged as a likely duplicate, "
                       "without writing anything.")));
    parser->addOption(
        QCommandLineOption(s_jsonOption, QStringLiteral("Write the outcome as JSON.")));
    parser->addPositionalArgument(QStringLiteral("FILE"),
                                  QStringLiteral("An export to import; - reads standard input."),
                                  QStringLiteral("FILE..."));
}

QString ImportCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.positionalArguments().isEmpty()) {
        return QStringLiteral("give at least one FILE to import (- for standard input)");
    }
    const QString format = parser.value(s_formatOption);
    if (format != QLatin1String("auto")
        && ImportFormat::fromName(format) == ImportFormat::Unknown) {
        return QStringLiteral("unknown format \"%1\" (auto, %2)")
            .arg(format, ImportFormat::names().join(QLatin1String(", ")));
    }
    if (parser.isSet(s_encodingOption)
        && !ImportEncoding::isKnown(parser.value(s_encodingOption))) {
        return QStringLiteral("unknown encoding \"%1\" (%2)")
            .arg(parser.value(s_encodingOption), ImportEncoding::names().join(QLatin1String(", ")));
    }
    if (parser.isSet(s_bookOption) && !AddressBooks::isValidName(parser.value(s_bookOption))) {
        return QStringLiteral("\"%1\" cannot be an address book: give the name of one folder")
            .arg(parser.value(s_bookOption));
    }
    if (parser.positionalArguments().count(QStringLiteral("-")) > 1) {
        return QStringLiteral("standard input (-) can be read only once");
    }
    return QString();
}

int ImportCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const bool dryRun = parser.isSet(s_dryRunOption);
    const bool json = parser.isSet(s_jsonOption);
    const ImportFormat::Kind format = ImportFormat::fromName(parser.value(s_formatOption));
    const QString encoding = parser.value(s_encodingOption);

    QString book = parser.value(s_bookOption);
    const QStringList books = AddressBooks::names();
    if (book.isEmpty()) {
        book = books.isEmpty() ? s_defaultBook : books.constFirst();
    }

    auto *source = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
        Amity::PersonPluginManager::dataSource(QStringLiteral("vcard")));
    if (!source && !dryRun) {
        printError(QStringLiteral("there is no vCard source to import into"));
        return ExitFailure;
    }

    BookImport target(session->model(), book, AddressBooks::folder() + QLatin1Char('/') + book);

    int read = 0;
    int added = 0;
    int skipped = 0;
    int unreadable = 0;
    int failed = 0;
    int duplicates = 0;
    QJsonArray addedJson;
    QJsonArray skippedJson;
    QJsonArray duplicatesJson;
    QJsonArray problemsJson;
    QStringList duplicateLines;

    for (const QString &file : parser.positionalArguments()) {
        const QString shown = file == QLatin1String("-") ? QStringLiteral("standard input") : file;
        QFile input;
        bool opened = false;
        if (file == QLatin1String("-")) {
            opened = input.open(stdin, QIODevice::ReadOnly);
        } else {
            input.setFileName(file);
            opened = input.open(QIODevice::ReadOnly);
        }
        QByteArray data;
        QString error;
        if (!opened) {
            error = input.errorString();
        } else if (input.size() > ImportReader::MaxFileBytes) {
            error = QStringLiteral("the file is larger than %1 MiB")
                        .arg(ImportReader::MaxFileBytes >> 20);
        } else {
            ImportReader::readAll(&input, &data, &error);
        }
        ImportResult result;
        if (error.isEmpty()) {
            result = ImportReader::read(data, format, encoding);
            error = result.error;
        }
        if (!error.isEmpty()) {
            printError(QStringLiteral("%1: %2").arg(shown, error));
            problemsJson.append(
                QJsonObject{{QStringLiteral("file"), shown}, {QStringLiteral("error"), error}});
            continue;
        }
        for (const ImportResult::Problem &problem : result.problems) {
            const QString where =
                problem.line > 0 ? QStringLiteral("%1:%2").arg(shown).arg(problem.line) : shown;
            printError(QStringLiteral("%1: %2").arg(where, problem.message));
            problemsJson.append(QJsonObject{{QStringLiteral("file"), shown},
                                            {QStringLiteral("line"), problem.line},
                                            {QStringLiteral("error"), problem.message}});
            unreadable += problem.line > 0;
        }
        read += result.cards.size();
        if (!json) {
            printNote(QStringLiteral("%1: %2 read as %3 (%4)")
                          .arg(shown, countOf(int(result.cards.size()), "record", "records"),
                               result.format, result.encoding));
        }

        const bool progress =
            stderrIsTerminal() && !json && result.cards.size() >= s_progressThreshold;
        for (int i = 0; i < result.cards.size(); ++i) {
            if (progress && (i % 50 == 0 || i + 1 == result.cards.size())) {
                showProgress(i + 1, result.cards.size());
            }
            const VCard &card = result.cards.at(i).card;
            const QJsonObject record{{QStringLiteral("file"), shown},
                                     {QStringLiteral("line"), result.cards.at(i).line},
                                     {QStringLiteral("name"), displayName(card)},
                                     {QStringLiteral("uid"), card.uid()}};
            if (target.isInBook(card)) {
                ++skipped;
                skippedJson.append(record);
                if (dryRun && !json) {
                    printOutput(QStringLiteral("skip  %1 (already in \"%2\")")
                                    .arg(displayName(card), book));
                }
                continue;
            }
            const QVector<BookImport::LikelyDuplicate> found = target.likelyDuplicates(card);
            if (dryRun) {
                target.remember(card);
            } else {
                if (!target.write(card, source)) {
                    ++failed;
                    printError(QStringLiteral("%1:%2: the card of \"%3\" could not be written")
                                   .arg(shown)
                                   .arg(result.cards.at(i).line)
                                   .arg(displayName(card)));
                    continue;
                }
            }
            ++added;
            addedJson.append(record);
            if (dryRun && !json) {
                printOutput(QStringLiteral("add   %1").arg(displayName(card)));
            }
            for (const BookImport::LikelyDuplicate &person : found) {
                ++duplicates;
                QJsonObject duplicate = record;
                duplicate.insert(QStringLiteral("person"), person.personUri);
                duplicate.insert(QStringLiteral("personName"), person.personName);
                duplicate.insert(QStringLiteral("reasons"),
                                 QJsonArray::fromStringList(person.reasons));
                duplicatesJson.append(duplicate);
                const QString line =
                    QStringLiteral("%1 is likely %2 (%3: %4)")
                        .arg(displayName(card), person.personName, person.personUri,
                             person.reasons.join(QLatin1String(", ")));
                // A dry run shows them under the card they concern, an import after its summary.
                if (dryRun && !json) {
                    printOutput(QStringLiteral("      ") + line);
                } else {
                    duplicateLines.append(QStringLiteral("  ") + line);
                }
            }
        }
    }

    if (!dryRun) {
        target.finish();
    }

    if (json) {
        QJsonObject out{{QStringLiteral("book"), book},
                        {QStringLiteral("dryRun"), dryRun},
                        {QStringLiteral("read"), read},
                        {QStringLiteral("added"), addedJson},
                        {QStringLiteral("skipped"), skippedJson},
                        {QStringLiteral("likelyDuplicates"), duplicatesJson},
                        {QStringLiteral("problems"), problemsJson}};
        printOutput(QString::fromUtf8(QJsonDocument(out).toJson()));
    } else {
        QString summary = dryRun
            ? QStringLiteral("would import into \"%1\": %2 to add, %3 already there")
            : QStringLiteral("imported into \"%1\": %2 added, %3 already there");
        summary = summary.arg(book, countOf(added, "card", "cards")).arg(skipped);
        if (unreadable > 0) {
            summary +=
                QStringLiteral(", %1 unreadable").arg(countOf(unreadable, "record", "records"));
        }
        if (failed > 0) {
            summary += QStringLiteral(", %1 not written").arg(failed);
        }
        if (duplicates > 0) {
            summary += QStringLiteral("; %1 of existing persons (review with \"amity duplicates\")")
                           .arg(countOf(duplicates, "likely duplicate", "likely duplicates"));
        }
        printOutput(summary);
        for (const QString &line : qAsConst(duplicateLines)) {
            printOutput(line);
        }
    }
    if (read == 0) {
        if (problemsJson.isEmpty()) {
            printError(QStringLiteral("nothing could be read"));
        }
        return ExitFailure;
    }
    return failed > 0 && added == 0 ? ExitFailure : ExitSuccess;
}

} // namespace AmityTool
