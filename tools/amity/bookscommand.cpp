/*
 * Counts the cards in each address book and prints the result as a table or as JSON. The counts
 * come from one list of contact URIs, read once in run() so that they agree with each other.
 * Folder books are counted by AddressBooks, books of CardDAV accounts by serverBookCounts(), and
 * cards directly in the vCard folder are counted separately. The three kinds stay apart up to the
 * output, where the table marks them by their wording and the JSON by separate keys.
 */
#include "bookscommand.h"

#include "command.h"

#include "addressbooks.h"
#include "personssession.h"
#include "texttable.h"

#include "carddavcache.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace AmityTool
{

namespace
{
const QString s_jsonOption = QStringLiteral("json");

// The books of the CardDAV accounts, "ACCOUNT/BOOK" (as --book names them) to their cards shown.
QMap<QString, int> serverBookCounts(const QStringList &uris)
{
    QMap<QString, int> counts;
    CardDavCache cache;
    // The file is looked for first, so a cache that does not exist is never opened. Without a
    // cache the counts come from the URIs alone.
    if (QFileInfo::exists(cache.path()) && cache.open()) {
        for (const CardDavBook &book : cache.books()) {
            // Begins at 0 so that a server book without cards is listed too.
            counts.insert(book.account + QLatin1Char('/') + book.name, 0);
        }
    }
    const QString prefix = QStringLiteral("carddav:/");
    for (const QString &uri : uris) {
        // For a URI of another source these parts mean nothing; they are used only once the prefix
        // has been checked below.
        const QStringList parts = uri.mid(prefix.size()).split(QLatin1Char('/'));
        if (uri.startsWith(prefix) && parts.size() == 3) {
            // Decoded after the split, so an encoded slash stays inside its name:
            // "carddav:/home/Team%2FA/1" counts for account "home" and book "Team/A". A book the
            // cache does not list gets its entry here.
            ++counts[QUrl::fromPercentEncoding(parts.at(0).toUtf8()) + QLatin1Char('/')
                     + QUrl::fromPercentEncoding(parts.at(1).toUtf8())];
        }
    }
    return counts;
}
} // namespace

QString BooksCommand::name() const
{
    return QStringLiteral("books");
}

QString BooksCommand::summary() const
{
    return translate("List the address books (the folders of the vCard folder) and their cards.");
}

void BooksCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_jsonOption, translate("Print JSON for scripts: book name to number of cards.")));
}

QString BooksCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return translate("unexpected argument \"%1\"")
            .arg(parser.positionalArguments().constFirst());
    }
    return QString();
}

int BooksCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QStringList uris = session->allContactUris();
    const QMap<QString, int> counts = AddressBooks::cardCounts(uris);
    const QMap<QString, int> serverCounts = serverBookCounts(uris);
    int outside = 0;
    for (const QString &uri : uris) {
        // Both tests are needed: the book is empty for contacts of other sources as well, and only
        // a path that is not empty shows that the card is in the vCard folder.
        if (!AddressBooks::relativeFileOf(uri).isEmpty() && AddressBooks::bookOf(uri).isEmpty()) {
            ++outside;
        }
    }
    if (parser.isSet(s_jsonOption)) {
        QJsonObject books;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            books.insert(it.key(), it.value());
        }
        QJsonObject root;
        root.insert(QStringLiteral("folder"), AddressBooks::folder());
        root.insert(QStringLiteral("books"), books);
        // Written even when it is 0, as is an empty "serverBooks" object, so scripts find the same
        // keys in each answer.
        root.insert(QStringLiteral("outsideBooks"), outside);
        QJsonObject serverBooks;
        for (auto it = serverCounts.cbegin(); it != serverCounts.cend(); ++it) {
            serverBooks.insert(it.key(), it.value());
        }
        root.insert(QStringLiteral("serverBooks"), serverBooks);
        printJson(root);
        return ExitSuccess;
    }
    // A book without cards still has an entry in its map, so this message appears only when there
    // is neither a book nor a loose card. It counts as success, not as an error.
    if (counts.isEmpty() && outside == 0 && serverCounts.isEmpty()) {
        printOutput(translate("No address books in %1 yet; \"amity add --book NAME\" starts one.")
                        .arg(AddressBooks::folder()));
        return ExitSuccess;
    }
    TextTable table;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Beside server books, each folder book says what it is; alone, the table stays as it was.
        QStringList row = {it.key(), countOf(it.value(), "card", "cards")};
        if (!serverCounts.isEmpty()) {
            row.append(translate("(folder)"));
        }
        table.addRow(row);
    }
    // The row is left out at 0, unlike the books, which are listed even when empty.
    if (outside > 0) {
        table.addRow({translate("(no book)"), countOf(outside, "card", "cards")});
    }
    // The map is ordered by its "ACCOUNT/BOOK" keys, so the books of one account normally stand
    // together, after all the folder rows.
    for (auto it = serverCounts.cbegin(); it != serverCounts.cend(); ++it) {
        table.addRow({it.key(), countOf(it.value(), "card", "cards"), translate("(CardDAV)")});
    }
    printOutput(table.lines().join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace AmityTool
