/*
 * Runs CardDAV syncs from the command line and reports on their state. Syncing goes account by
 * account: the password is looked up, a CardDavSync works on the shared CardDavCache, and two
 * callbacks let it draw progress and ask about large changes. A failing account sets the exit code
 * but the loop goes on, and the history is recorded once, after the last account. The status
 * command starts no sync and builds its table and detail lines from the cache.
 */
#include "synccommand.h"

#include "command.h"

#include "carddavcache.h"
#include "carddavcredentials.h"
#include "carddavhistory.h"
#include "carddavsync.h"
#include "confirmation.h"
#include "personssession.h"
#include "terminaltext.h"
#include "texttable.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>

#include <cstdio>

#include <unistd.h>

namespace AmityTool
{

namespace
{

const QString s_allowDeletesOption = QStringLiteral("allow-deletes");
const QString s_caFileOption = QStringLiteral("ca-file");
const QString s_yesOption = QStringLiteral("yes");

// The progress line on a terminal, rewritten in place; nothing when standard error is no terminal.
class ProgressLine
{
public:
    // Decided once for the life of the object: quiet verbosity turns the line off as well, and
    // then neither show() nor clear() writes a byte.
    ProgressLine()
        : m_enabled(isatty(STDERR_FILENO) == 1 && verbosity() != Verbosity::Quiet)
    {
    }
    ~ProgressLine()
    {
        clear();
    }

    void show(const QString &account, const CardDavSyncProgress &progress)
    {
        if (!m_enabled) {
            return;
        }
        const QString line =
            translate("%1: %2 (%3/%4), %5/%6 fetched, %7 sent, %8 merged", account, progress.book,
                      progress.bookIndex, progress.books, progress.fetched, progress.toFetch,
                      progress.sent, progress.merged);
        // The carriage return goes back to the first column and ESC[K erases to the end of the
        // line, so a shorter text leaves no remains of a longer one. There is no line break, so
        // the next call writes over the same line.
        std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
        std::fflush(stderr);
        m_shown = true;
    }

    void clear()
    {
        if (m_shown) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_shown = false;
        }
    }

private:
    bool m_enabled;
    bool m_shown = false;
};

// The fetched and sent counts appear even when zero, the other three only above zero. With sent 0,
// removedHere 1 and the rest 0, the English list ends in "0 sent, 1 deleted here".
QString summaryOf(const QString &account, const CardDavBookReport &book)
{
    QStringList parts;
    parts.append(countOf(book.fetched, "card fetched", "cards fetched"));
    parts.append(translate("%1 sent").arg(book.sent));
    if (book.removedHere > 0) {
        parts.append(translate("%1 deleted here").arg(book.removedHere));
    }
    if (book.removedThere > 0) {
        parts.append(translate("%1 deleted on the server").arg(book.removedThere));
    }
    if (book.merged > 0) {
        parts.append(translate("%1 merged").arg(book.merged));
    }
    // The call with four arguments fills the places in one pass, so a "%4" inside an account or
    // book name stays as it is instead of being replaced by the counts.
    return QStringLiteral("%1/%2 (%3): %4")
        .arg(account, book.name, book.displayName,
             parts.join(translateWithContext("@info:shell list separator", ", ")));
}

} // namespace

QString SyncCommand::name() const
{
    return QStringLiteral("sync");
}

QString SyncCommand::summary() const
{
    return translate(
        "Bring the CardDAV books (of all accounts, or of NAME) and this machine in step.");
}

void SyncCommand::configure(QCommandLineParser *parser) const
{
    parser->addPositionalArgument(QStringLiteral("name"),
                                  translate("The account to sync; all when left out."),
                                  QStringLiteral("[NAME]"));
    // This option and the next are independent: this one sets allowDeletes for the sync itself,
    // the next one is passed to confirmLargeChange(), and neither implies the other.
    parser->addOption(QCommandLineOption(
        s_allowDeletesOption,
        translate(
            "Go on when a sync deletes more than a tenth of a book (and more than 20 cards).")));
    parser->addOption(
        QCommandLineOption(s_yesOption,
                           translate("Apply a sync that changes more than a tenth of the persons "
                                     "(and more than 20) without asking.")));
    parser->addOption(QCommandLineOption(
        s_caFileOption,
        translate("A PEM file of the certificate authority of a private server, for this sync."),
        QStringLiteral("FILE")));
}

QString SyncCommand::validate(const QCommandLineParser &parser) const
{
    return parser.positionalArguments().size() > 1
        ? translate("unexpected argument \"%1\"").arg(parser.positionalArguments().at(1))
        : QString();
}

int SyncCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    CardDavCache cache;
    if (!cache.open()) {
        printError(translate("cannot open the CardDAV accounts in %1").arg(cache.path()));
        return ExitFailure;
    }
    QVector<CardDavAccount> accounts = cache.accounts();
    // value(0) gives an empty string when there is no argument, so an empty NAME also means all
    // accounts.
    const QString only = parser.positionalArguments().value(0);
    if (!only.isEmpty()) {
        CardDavAccount account;
        if (!cache.account(only, &account)) {
            printError(translate("there is no account \"%1\" (see \"amity accounts\")").arg(only));
            return ExitFailure;
        }
        accounts = {account};
    }
    if (accounts.isEmpty()) {
        printError(translate("no CardDAV accounts yet; \"amity accounts add NAME URL\" adds one"));
        return ExitFailure;
    }
    int result = ExitSuccess;
    // The loop variable is a copy, so a certificate file given for this run replaces the account's
    // own without changing the list.
    for (CardDavAccount account : qAsConst(accounts)) {
        if (parser.isSet(s_caFileOption)) {
            account.caFile = parser.value(s_caFileOption);
        }
        QString password;
        QString error;
        if (!CardDavCredentials::password(account, &password, &error)) {
            printError(error);
            result = ExitFailure;
            continue;
        }
        // Declared before the options, whose callbacks refer to it and to account: both outlive
        // the call of sync.run() and the callbacks themselves.
        ProgressLine progress;
        CardDavSync sync(&cache, account, password);
        CardDavSync::Options options;
        options.allowDeletes = parser.isSet(s_allowDeletesOption);
        options.warnErrors = false; // every error of the report is printed below, once
        options.progress = [&progress, &account](const CardDavSyncProgress &step) {
            progress.show(account.name, step);
        };
        const bool confirmed = parser.isSet(s_yesOption);
        options.confirmChanges = [&progress, &account, session,
                                  confirmed](const QString &book, int changes, QString *refusal) {
            // A question must not land on the end of the progress line.
            progress.clear();
            // The persons are counted only for a change that could be large.
            const int persons = session->model()->rowCount();
            if (confirmLargeChange(changes, persons, confirmed,
                                   translate("syncing %1/%2").arg(account.name, book), refusal)) {
                return true;
            }
            // When the terminal allows a question, the refusal becomes the plain statement that
            // the book was not synced; otherwise whatever refusal holds after confirmLargeChange()
            // stays.
            if (!confirmed && TerminalText::canAsk()) {
                *refusal = translate("%1/%2 was not synced").arg(account.name, book);
            }
            return false;
        };
        const CardDavSyncReport report = sync.run(options);
        progress.clear();
        // An error of the whole report skips its books; an error of one book, below, comes after
        // that book's summary and leaves the others to be printed.
        if (!report.error.isEmpty()) {
            printError(report.error);
            result = ExitFailure;
            continue;
        }
        for (const CardDavBookReport &book : report.books) {
            printOutput(summaryOf(account.name, book));
            for (const QString &conflict : book.conflicts) {
                printOutput(translate("  kept both: %1").arg(conflict));
            }
            if (!book.error.isEmpty()) {
                // One error may hold several lines, and each is printed as an error of its own:
                // "a\nb" gives two calls.
                for (const QString &line : book.error.split(u'\n')) {
                    printError(line);
                }
                result = ExitFailure;
            }
        }
    }
    // What the syncs changed here is one entry of the history, which "amity
    // undo" takes back; changes that a sync cut short left behind go with it.
    if (!CardDavHistory::recordSyncs(&cache)) {
        printError(translate("the changes of the sync could not be recorded in the history; "
                             "the next sync records them"));
        result = ExitFailure;
    }
    return result;
}

QString StatusCommand::name() const
{
    return QStringLiteral("status");
}

QString StatusCommand::summary() const
{
    return translate("Show per CardDAV book the last sync, the changes waiting and the conflicts.");
}

void StatusCommand::configure(QCommandLineParser *parser) const
{
    Q_UNUSED(parser);
}

QString StatusCommand::validate(const QCommandLineParser &parser) const
{
    return parser.positionalArguments().isEmpty()
        ? QString()
        : translate("unexpected argument \"%1\"").arg(parser.positionalArguments().at(0));
}

int StatusCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    Q_UNUSED(parser);
    Q_UNUSED(session);
    CardDavCache cache;
    if (!cache.open()) {
        printError(translate("cannot open the CardDAV accounts in %1").arg(cache.path()));
        return ExitFailure;
    }
    const QVector<CardDavBook> books = cache.books();
    // Having no accounts or no books is an answer here, not a failure: unlike SyncCommand::run()
    // without accounts, it ends in ExitSuccess.
    if (books.isEmpty()) {
        printOutput(
            cache.accounts().isEmpty()
                ? translate("No CardDAV accounts yet; \"amity accounts add NAME URL\" adds one.")
                : translate("No CardDAV books synced yet; \"amity sync\" fetches them."));
        return ExitSuccess;
    }
    TextTable table(60);
    table.addRow({translateWithContext("@title:column in capitals", "BOOK"),
                  translateWithContext("@title:column in capitals", "NAME"),
                  translateWithContext("@title:column in capitals", "CARDS"),
                  translateWithContext("@title:column in capitals", "LAST SYNC"),
                  translateWithContext("@title:column in capitals", "WAITING"),
                  translateWithContext("@title:column in capitals", "CONFLICTS")});
    // Kept apart from the table and appended after its last row, so that these long lines do not
    // break up the columns.
    QStringList details;
    for (const CardDavBook &book : books) {
        const QHash<QString, CardDavCard> cards = cache.cards(book.id);
        int conflicts = 0;
        QStringList kept;
        for (const CardDavCard &card : cards) {
            // Counts cards, not values: a card with conflicts in several fields adds one to the
            // column and one line to the details.
            if (!card.conflicts.isEmpty()) {
                ++conflicts;
                kept.append(translate("  %1/%2/%3: both values kept of %4")
                                .arg(book.account, book.name, card.resource, card.conflicts));
            }
        }
        // QHash has no fixed order, so without sorting the lines could change places from run to
        // run. Sorting book by book keeps the order of the books.
        kept.sort();
        table.addRow({book.account + u'/' + book.name, book.displayName,
                      QString::number(cache.cardCount(book.id)),
                      book.lastSync.isEmpty() ? translate("never") : book.lastSync,
                      QString::number(cache.pendingCount(book.id)), QString::number(conflicts)});
        details += kept;
        if (!book.lastError.isEmpty()) {
            details.append(
                QStringLiteral("  %1/%2: %3").arg(book.account, book.name, book.lastError));
        }
    }
    printOutput((table.lines() + details).join(u'\n'));
    return ExitSuccess;
}

} // namespace AmityTool
