#include "bookscommand.h"

#include "addressbooks.h"
#include "personssession.h"
#include "texttable.h"

#include <QCommandLineParser>
#include <QJsonObject>

namespace AmityTool
{

namespace
{
const QString s_jsonOption = QStringLiteral("json");
}

QString BooksCommand::name() const
{
    return QStringLiteral("books");
}

QString BooksCommand::summary() const
{
    return QStringLiteral(
        "List the address books (the folders of the vCard folder) and their cards.");
}

void BooksCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_jsonOption, QStringLiteral("Print JSON for scripts: book name to number of cards.")));
}

QString BooksCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument \"%1\"")
            .arg(parser.positionalArguments().constFirst());
    }
    return QString();
}

int BooksCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QStringList uris = session->allContactUris();
    const QMap<QString, int> counts = AddressBooks::cardCounts(uris);
    int outside = 0;
    for (const QString &uri : uris) {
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
        root.insert(QStringLiteral("outsideBooks"), outside);
        printJson(root);
        return ExitSuccess;
    }
    if (counts.isEmpty() && outside == 0) {
        printOutput(
            QStringLiteral("No address books in %1 yet; \"amity add --book NAME\" starts one.")
                .arg(AddressBooks::folder()));
        return ExitSuccess;
    }
    TextTable table;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        table.addRow({it.key(), countOf(it.value(), "card", "cards")});
    }
    if (outside > 0) {
        table.addRow({QStringLiteral("(no book)"), countOf(outside, "card", "cards")});
    }
    printOutput(table.lines().join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace AmityTool
