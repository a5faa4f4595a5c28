#include "exportcommand.h"

#include "command.h"

#include "addressbooks.h"
#include "cardmerger.h"
#include "exportformats.h"
#include "indexedlookup.h"
#include "personfinder.h"
#include "personformatter.h"
#include "personssession.h"
#include "personuri_p.h"
#include "searchterm.h"
#include "terminaltext.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QSaveFile>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace AmityTool
{

namespace
{
const QString s_outputOption = QStringLiteral("output");
const QString s_formatOption = QStringLiteral("format");
} // namespace

QString ExportCommand::name() const
{
    return QStringLiteral("export");
}

QString ExportCommand::summary() const
{
    return translate("Write persons or contacts as vCard 4.0; a merged person becomes one card.");
}

void ExportCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        {QStringLiteral("o"), s_outputOption},
        translate("Write to FILE (replaced as a whole) instead of standard output."),
        QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(
        s_formatOption,
        translate("The format to write: vcard (the default), google-csv, outlook-csv or ldif."),
        QStringLiteral("FORMAT"), QStringLiteral("vcard")));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("A person URI (the whole person as one card), a contact URI (that "
                  "contact alone) or a search term (every person it matches); "
                  "by default every person."),
        QStringLiteral("[URI|TERM...]"));
}

QString ExportCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.isSet(s_outputOption) && parser.value(s_outputOption).isEmpty()) {
        return translate("--output needs a file name");
    }
    if (!ExportFormats::isKnown(parser.value(s_formatOption))) {
        return translate("unknown format \"%1\" (%2)")
            .arg(parser.value(s_formatOption), ExportFormats::names().join(QLatin1String(", ")));
    }
    return QString();
}

namespace
{

// Writes @p count pieces, each made by @p cardAt when its turn comes, to the
// file of --output or to standard output; the command's exit code. The
// pieces hold @p cards cards.
int writeCards(const QCommandLineParser &parser, int count, int cards,
               const std::function<QByteArray(int)> &cardAt)
{
    if (parser.isSet(s_outputOption)) {
        // Written into a temporary file beside the target and put in its place
        // at the end: the file is replaced whole or not at all.
        QSaveFile file(parser.value(s_outputOption));
        bool written = file.open(QIODevice::WriteOnly);
        for (int i = 0; written && i < count; ++i) {
            const QByteArray card = cardAt(i);
            written = file.write(card) == card.size();
        }
        if (!written || !file.commit()) {
            printError(translate("cannot write \"%1\": %2")
                           .arg(parser.value(s_outputOption), file.errorString()));
            return ExitFailure;
        }
        printNote(translate("wrote %1 to %2")
                      .arg(countOf(cards, "card", "cards"), parser.value(s_outputOption)));
        return ExitSuccess;
    }
    const bool terminal = TerminalText::isTerminal();
    for (int i = 0; i < count; ++i) {
        QByteArray card = cardAt(i);
        if (terminal) {
            // Shown, not stored: without CRs, and without control characters
            // that would act on the terminal.
            printOutputPart(card.replace('\r', QByteArray()));
        } else {
            std::fwrite(card.constData(), 1, size_t(card.size()), stdout);
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError(translate("cannot write to standard output"));
        return ExitFailure;
    }
    return ExitSuccess;
}

// For each of @p persons, whether it is the last of its file's cards in the
// order given. A card's URI begins with its file's, so the cards of a file
// are neighbours in URI order: no table of every file is needed.
std::vector<bool> lastCardsOfFiles(const QVector<IndexedLookup::Person> &persons)
{
    std::vector<int> byUri(size_t(persons.size()));
    std::iota(byUri.begin(), byUri.end(), 0);
    std::sort(byUri.begin(), byUri.end(), [&persons](int a, int b) {
        return persons.at(a).contactUri < persons.at(b).contactUri;
    });
    std::vector<bool> last(byUri.size(), false);
    size_t first = 0;
    while (first < byUri.size()) {
        const QString file = AddressBooks::relativeFileOf(persons.at(byUri[first]).contactUri);
        size_t end = first + 1;
        int latest = byUri[first];
        while (end < byUri.size()
               && AddressBooks::relativeFileOf(persons.at(byUri[end]).contactUri) == file) {
            latest = std::max(latest, byUri[end]);
            ++end;
        }
        last[size_t(latest)] = true;
        first = end;
    }
    return last;
}

} // namespace

bool ExportCommand::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    // vCard only, and search terms only: a URI names a person or contact
    // that the model knows.
    if (parser.value(s_formatOption) != QLatin1String("vcard")) {
        return false;
    }
    const QStringList arguments = parser.positionalArguments();
    for (const QString &argument : arguments) {
        if (Amity::isPersonUri(argument) || argument.contains(QLatin1Char(':'))) {
            return false;
        }
    }
    IndexedLookup lookup;
    if (!lookup.available()) {
        return false;
    }
    QVector<IndexedLookup::Person> persons;
    for (const QString &term : arguments.isEmpty() ? QStringList{QString()} : arguments) {
        QVector<IndexedLookup::Person> found;
        if (!lookup.persons(SearchTerm(term), &found, IndexedLookup::Values::NameOnly)) {
            return false;
        }
        if (found.isEmpty() && !term.isEmpty()) {
            printError(
                translate(
                    "no person or contact has the URI \"%1\", and no person matches it; nothing was written")
                    .arg(term));
            *exitCode = ExitFailure;
            return true;
        }
        persons += found;
    }
    if (persons.isEmpty()) {
        printError(translate("there are no persons to export"));
        *exitCode = ExitFailure;
        return true;
    }
    // Each file is read when its first card is written and let go after its
    // last: one card per file holds one file at a time, however many there are.
    const std::vector<bool> lastOfFile = lastCardsOfFiles(persons);
    QHash<QString, QHash<QString, Amity::AbstractContact::Ptr>> openFiles;
    int gone = 0;
    const auto cardAt = [&](int i) {
        const IndexedLookup::Person &person = persons.at(i);
        const QString path = AddressBooks::relativeFileOf(person.contactUri);
        auto file = openFiles.find(path);
        if (file == openFiles.end()) {
            QHash<QString, Amity::AbstractContact::Ptr> contacts;
            for (const auto &contact : lookup.contactsOfFile(path)) {
                contacts.insert(contact.first, contact.second);
            }
            file = openFiles.insert(path, contacts);
        }
        const Amity::AbstractContact::Ptr contact = file->value(person.contactUri);
        if (lastOfFile[size_t(i)]) {
            openFiles.erase(file);
        }
        if (!contact) {
            ++gone; // changed since the index was brought up to date
            return QByteArray();
        }
        CardMerger merger(person.name);
        merger.add(contact);
        return merger.toByteArray();
    };
    *exitCode = writeCards(parser, int(persons.size()), int(persons.size()), cardAt);
    if (gone > 0 && *exitCode == ExitSuccess) {
        printError(translate("%1 changed while the cards were written and were left out; "
                             "export again")
                       .arg(countOf(gone, "card", "cards")));
        *exitCode = ExitFailure;
    }
    return true;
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
        if (!Amity::isPersonUri(argument) && contact.isValid()) {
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
                translate(
                    "no person or contact has the URI \"%1\", and no person matches it; nothing was written")
                    .arg(argument));
            return ExitFailure;
        }
        for (const QModelIndex &match : found) {
            items.append({match, true});
        }
    }
    if (items.isEmpty()) {
        printError(translate("there are no persons to export"));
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
    const QString format = parser.value(s_formatOption);
    if (format != QLatin1String("vcard")) {
        QByteArray cards;
        for (const Item &item : qAsConst(items)) {
            cards += cardOf(item);
        }
        const QByteArray converted = ExportFormats::convert(cards, format);
        return writeCards(parser, 1, int(items.size()), [&converted](int) { return converted; });
    }
    return writeCards(parser, int(items.size()), int(items.size()),
                      [&](int i) { return cardOf(items.at(i)); });
}

} // namespace AmityTool
