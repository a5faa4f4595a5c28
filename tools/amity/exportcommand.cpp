#include "exportcommand.h"

#include "cardmerger.h"
#include "exportformats.h"
#include "personfinder.h"
#include "personformatter.h"
#include "personssession.h"
#include "terminaltext.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QSaveFile>
#include <QVector>

#include <cstdio>
#include <functional>

namespace AmityTool
{

namespace
{
const QString s_outputOption = QStringLiteral("output");
const QString s_formatOption = QStringLiteral("format");
const QString s_personPrefix = QStringLiteral("amity://");
} // namespace

QString ExportCommand::name() const
{
    return QStringLiteral("export");
}

QString ExportCommand::summary() const
{
    return QStringLiteral(
        "Write persons or contacts as vCard 4.0; a merged person becomes one card.");
}

void ExportCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        {QStringLiteral("o"), s_outputOption},
        QStringLiteral("Write to FILE (replaced as a whole) instead of standard output."),
        QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(
        s_formatOption,
        QStringLiteral(
            "The format to write: vcard (the default), google-csv, outlook-csv or ldif."),
        QStringLiteral("FORMAT"), QStringLiteral("vcard")));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        QStringLiteral("A person URI (the whole person as one card), a contact URI (that "
                       "contact alone) or a search term (every person it matches); "
                       "by default every person."),
        QStringLiteral("[URI|TERM...]"));
}

QString ExportCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.isSet(s_outputOption) && parser.value(s_outputOption).isEmpty()) {
        return QStringLiteral("--output needs a file name");
    }
    if (!ExportFormats::isKnown(parser.value(s_formatOption))) {
        return QStringLiteral("unknown format \"%1\" (%2)")
            .arg(parser.value(s_formatOption), ExportFormats::names().join(QLatin1String(", ")));
    }
    return QString();
}

int ExportCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    // What to write is settled first, so that an argument that finds nothing
    // fails before a byte is written; the cards are then made and written one
    // at a time, so the output is never held whole (an address book of
    // 100,000 cards is tens of megabytes of text).
    struct Item
    {
        QModelIndex index;
        bool wholePerson = true;
    };
    QVector<Item> items;
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) {
        for (const QModelIndex &person : PersonFormatter(session).sortedPersons()) {
            items.append({person, true});
        }
    }
    const PersonFinder finder(session);
    for (const QString &argument : arguments) {
        const QModelIndex contact = session->contactIndex(argument);
        if (!argument.startsWith(s_personPrefix) && contact.isValid()) {
            items.append({contact, false});
            continue;
        }
        const QModelIndex person = session->personIndex(argument);
        if (person.isValid()) {
            items.append({person, true});
            continue;
        }
        const QVector<QModelIndex> found = finder.matches(argument);
        if (found.isEmpty()) {
            printError(
                QStringLiteral(
                    "no person or contact has the URI \"%1\", and no person matches it; nothing was written")
                    .arg(argument));
            return ExitFailure;
        }
        for (const QModelIndex &match : found) {
            items.append({match, true});
        }
    }
    if (items.isEmpty()) {
        printError(QStringLiteral("there are no persons to export"));
        return ExitFailure;
    }

    const auto cardOf = [session](const Item &item) {
        CardMerger merger(item.index.data(Qt::DisplayRole).toString());
        if (!item.wholePerson) {
            merger.add(PersonsSession::contactAt(item.index));
            return merger.toByteArray();
        }
        const QAbstractItemModel *model = session->model();
        for (int row = 0, rows = model->rowCount(item.index); row < rows; ++row) {
            merger.add(PersonsSession::contactAt(model->index(row, 0, item.index)));
        }
        return merger.toByteArray();
    };

    // Another address book's format needs every card before its first line (a
    // CSV header names every column any card uses): the cards are converted
    // together and written as one piece.
    std::function<QByteArray(const Item &)> pieceOf = cardOf;
    QVector<Item> pieces = items;
    const QString format = parser.value(s_formatOption);
    if (format != QLatin1String("vcard")) {
        QByteArray cards;
        for (const Item &item : qAsConst(items)) {
            cards += cardOf(item);
        }
        const QByteArray converted = ExportFormats::convert(cards, format);
        pieces = {items.constFirst()};
        pieceOf = [converted](const Item &) { return converted; };
    }

    if (parser.isSet(s_outputOption)) {
        // Written into a temporary file beside the target and put in its place
        // at the end: the file is replaced whole or not at all.
        QSaveFile file(parser.value(s_outputOption));
        bool written = file.open(QIODevice::WriteOnly);
        for (int i = 0; written && i < pieces.size(); ++i) {
            const QByteArray card = pieceOf(pieces.at(i));
            written = file.write(card) == card.size();
        }
        if (!written || !file.commit()) {
            printError(QStringLiteral("cannot write \"%1\": %2")
                           .arg(parser.value(s_outputOption), file.errorString()));
            return ExitFailure;
        }
        printNote(
            QStringLiteral("wrote %1 to %2")
                .arg(countOf(int(items.size()), "card", "cards"), parser.value(s_outputOption)));
        return ExitSuccess;
    }
    const bool terminal = TerminalText::isTerminal();
    for (const Item &item : qAsConst(pieces)) {
        QByteArray card = pieceOf(item);
        if (terminal) {
            // Shown, not stored: without CRs, and without control characters
            // that would act on the terminal.
            printOutputPart(card.replace('\r', QByteArray()));
        } else {
            std::fwrite(card.constData(), 1, size_t(card.size()), stdout);
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError(QStringLiteral("cannot write to standard output"));
        return ExitFailure;
    }
    return ExitSuccess;
}

} // namespace AmityTool
