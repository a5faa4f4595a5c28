/*
 * Lists, adds and removes the CardDAV accounts kept in a CardDavCache. configure() declares the
 * arguments, validate() checks their number and form, and run() opens the cache and hands it to
 * the function for the chosen action. These functions read the positional arguments without
 * counting them again, so validate() must have accepted them first. Adding works from the outside
 * in: get the password, find the books on the server, store the secret, and write the account
 * last. A failure prints an error and returns ExitFailure.
 */
#include "accountscommand.h"

#include "command.h"

#include "carddavcache.h"
#include "carddavcredentials.h"
#include "carddavsync.h"
#include "terminaltext.h"
#include "texttable.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace AmityTool
{

namespace
{

// Shared by configure(), which declares the options, and the functions that read them, so that
// both use the same spelling.
const QString s_userOption = QStringLiteral("user");
const QString s_passwordCommandOption = QStringLiteral("password-command");
const QString s_caFileOption = QStringLiteral("ca-file");
const QString s_forceOption = QStringLiteral("force");

// "me@example.org" stands for its domain's server, found through /.well-known/carddav.
QUrl accountUrl(const QString &given)
{
    if (!given.contains(QLatin1String("://")) && given.contains(u'@')) {
        return QUrl(QStringLiteral("https://") + given.mid(given.lastIndexOf(u'@') + 1) + u'/');
    }
    return QUrl(given);
}

// Reads a line from the terminal without echoing it.
QString readHidden(const QString &prompt)
{
    // The prompt goes to stderr, so it does not end up in redirected output; the flush shows it
    // before the read blocks.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    // Fails when standard input is not a terminal; the line is then read without touching any
    // settings.
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        // Changes a copy, so that saved keeps the settings to restore. Only the echo is switched
        // off; line editing works as before.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        // Terminal settings outlast the process: without this the user's shell would stay without
        // echo.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    // The user's Enter was not echoed either, so the line is ended here.
    std::fputs("\n", stderr);
    return line;
}

int list(const CardDavCache &cache)
{
    const QVector<CardDavAccount> accounts = cache.accounts();
    // Having no accounts is a normal result, with a hint in place of an empty table.
    if (accounts.isEmpty()) {
        printOutput(
            translate("No CardDAV accounts yet; \"amity accounts add NAME URL\" adds one."));
        return ExitSuccess;
    }
    TextTable table(60);
    table.addRow({translateWithContext("@title:column in capitals", "NAME"),
                  translateWithContext("@title:column in capitals", "ADDRESS"),
                  translateWithContext("@title:column in capitals", "USER"),
                  translateWithContext("@title:column in capitals", "BOOKS")});
    for (const CardDavAccount &account : accounts) {
        QStringList books;
        for (const CardDavBook &book : cache.books(account.name)) {
            books.append(book.displayName);
        }
        // The books come from the cache, not the server. Books "Home" and "Work" show as "Home,
        // Work".
        table.addRow(
            {account.name, account.url.toString(), account.user,
             books.isEmpty() ? translate("(not synced yet)") : books.join(QLatin1String(", "))});
    }
    printOutput(table.lines().join(u'\n'));
    return ExitSuccess;
}

int add(CardDavCache *cache, const QCommandLineParser &parser)
{
    const QStringList arguments = parser.positionalArguments();
    CardDavAccount account;
    // Argument 0 is the action word itself, so the name and the address are 1 and 2.
    account.name = arguments.value(1);
    account.url = accountUrl(arguments.value(2));
    account.user = parser.value(s_userOption);
    account.passwordCommand = parser.value(s_passwordCommandOption);
    account.caFile = parser.value(s_caFileOption);
    CardDavAccount existing;
    // Checked before a password is asked for or the server contacted. The account read into
    // existing is not used further.
    if (cache->account(account.name, &existing)) {
        printError(translate("there is an account \"%1\" already").arg(account.name));
        return ExitFailure;
    }
    QString password;
    QString error;
    bool storeSecret = false;
    // Three cases: a password command is run right away, so one that fails stops the adding; a
    // user name alone means asking for the password and storing it; with neither, the password
    // stays empty and the discovery goes ahead without one.
    if (!account.passwordCommand.isEmpty()) {
        if (!CardDavCredentials::password(account, &password, &error)) {
            printError(error);
            return ExitFailure;
        }
    } else if (!account.user.isEmpty()) {
        // Both are needed: a terminal to ask at and the Secret Service to keep the answer. When
        // both are missing, the message names the Secret Service.
        if (!CardDavCredentials::hasSecretService() || !TerminalText::canAsk()) {
            printError(
                translate("give --password-command: %1")
                    .arg(CardDavCredentials::hasSecretService()
                             ? translate("there is no terminal to ask for the password")
                             : translate("the Secret Service (libsecret) is not installed")));
            return ExitFailure;
        }
        password =
            readHidden(translate("Password for %1 at %2: ").arg(account.user, account.url.host()));
        storeSecret = true;
    }
    // The account is kept only once its books are found: a typo never lingers.
    CardDavSync sync(cache, account, password);
    QVector<CardDavSync::RemoteBook> books;
    // Also fills in account.homeSet, so the account saved below includes what the discovery found.
    if (!sync.discover(&account.homeSet, &books, &error)) {
        printError(translate("not adding \"%1\": %2").arg(account.name, error));
        return ExitFailure;
    }
    // Comes after the discovery, so a password with which it failed is not stored, and before
    // saveAccount(), so an account is not written when its secret could not be kept.
    if (storeSecret && !CardDavCredentials::storeSecret(account, password, &error)) {
        printError(translate("not adding \"%1\": %2").arg(account.name, error));
        return ExitFailure;
    }
    if (!cache->saveAccount(account)) {
        printError(translate("could not write the account into %1").arg(cache->path()));
        return ExitFailure;
    }
    // Finding no books is no error: the account is added all the same, and the message leaves out
    // the list of names.
    QStringList names;
    for (const CardDavSync::RemoteBook &book : qAsConst(books)) {
        names.append(book.displayName);
    }
    const QString found = countOf(books.size(), "address book", "address books");
    printOutput(
        names.isEmpty()
            ? translate("Added %1 with %2; \"amity sync %1\" fetches them.", account.name, found)
            : translate("Added %1 with %2 (%3); \"amity sync %1\" fetches them.", account.name,
                        found, names.join(QLatin1String(", "))));
    return ExitSuccess;
}

int remove(CardDavCache *cache, const QCommandLineParser &parser)
{
    const QString name = parser.positionalArguments().value(1);
    CardDavAccount account;
    if (!cache->account(name, &account)) {
        printError(translate("there is no account \"%1\"").arg(name));
        return ExitFailure;
    }
    // Adds up the unsent changes of all the account's books: two in one and one in another make
    // three, and the removal is refused unless --force is given.
    int pending = 0;
    for (const CardDavBook &book : cache->books(name)) {
        pending += cache->pendingCount(book.id);
    }
    if (pending > 0 && !parser.isSet(s_forceOption)) {
        printError(translate("\"%1\" has %2 not sent yet: \"amity sync %1\" sends them, "
                             "--force drops them")
                       .arg(name, countOf(pending, "change", "changes")));
        return ExitFailure;
    }
    CardDavCredentials::removeSecret(account);
    if (!cache->removeAccount(name)) {
        printError(translate("could not remove \"%1\" from %2").arg(name, cache->path()));
        return ExitFailure;
    }
    // Reached only once the account is gone, so a refused or failed removal announces nothing.
    cache->notifyChanged();
    printOutput(translate("Removed %1 and its local copy; the server keeps its books.").arg(name));
    return ExitSuccess;
}

} // namespace

QString AccountsCommand::name() const
{
    // The hints and error texts in this command spell this word out, so they have to change along
    // with it.
    return QStringLiteral("accounts");
}

QString AccountsCommand::summary() const
{
    return translate("List, add (NAME URL) or remove (NAME) CardDAV accounts.");
}

void AccountsCommand::configure(QCommandLineParser *parser) const
{
    parser->addPositionalArgument(QStringLiteral("action"),
                                  translate("list (the default), add NAME URL or remove NAME."),
                                  QStringLiteral("[list|add NAME URL|remove NAME]"));
    // The options are declared for every action, and validate() looks only at positional
    // arguments: --force, for example, is read by remove() alone.
    parser->addOption(QCommandLineOption(s_userOption, translate("The user name on the server."),
                                         QStringLiteral("USER")));
    parser->addOption(QCommandLineOption(
        s_passwordCommandOption,
        translate("A command whose first line of output is the password (\"pass show dav\"); "
                  "without it the password is kept by the Secret Service."),
        QStringLiteral("COMMAND")));
    parser->addOption(QCommandLineOption(
        s_caFileOption, translate("A PEM file of the certificate authority of a private server."),
        QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(
        s_forceOption, translate("Remove an account even with changes not sent yet.")));
}

// An empty string means the arguments are accepted; otherwise the result is the message for the
// user. Nothing here opens the cache, so whether an account exists is left to add() and remove().
QString AccountsCommand::validate(const QCommandLineParser &parser) const
{
    const QStringList arguments = parser.positionalArguments();
    // The default has to match the one in run(), so that a call without arguments is checked and
    // run as the same action.
    const QString action = arguments.value(0, QStringLiteral("list"));
    if (action == QLatin1String("list")) {
        return arguments.size() > 1 ? translate("unexpected argument \"%1\"").arg(arguments.at(1))
                                    : QString();
    }
    if (action == QLatin1String("add")) {
        // The count includes the word "add" itself.
        if (arguments.size() != 3) {
            return translate("\"accounts add\" takes a NAME and a URL");
        }
        if (arguments.at(1).isEmpty() || arguments.at(1).contains(u'/')) {
            return translate("\"%1\" cannot name an account: give a name without \"/\"")
                .arg(arguments.at(1));
        }
        // The same conversion as in add(), so the address checked is the one used. The error below
        // quotes the text as it was typed.
        const QUrl url = accountUrl(arguments.at(2));
        if (!url.isValid()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host().isEmpty()) {
            return translate("\"%1\" is no http:// or https:// address or e-mail address")
                .arg(arguments.at(2));
        }
        return QString();
    }
    if (action == QLatin1String("remove")) {
        return arguments.size() == 2 ? QString() : translate("\"accounts remove\" takes one NAME");
    }
    return translate("unknown action \"%1\": list, add or remove").arg(action);
}

int AccountsCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    Q_UNUSED(session);
    CardDavCache cache;
    // Every action works on the opened cache, so a failure ends the command here, before the
    // action is even looked at.
    if (!cache.open()) {
        printError(translate("cannot open the CardDAV accounts in %1").arg(cache.path()));
        return ExitFailure;
    }
    const QString action = parser.positionalArguments().value(0, QStringLiteral("list"));
    if (action == QLatin1String("add")) {
        return add(&cache, parser);
    }
    if (action == QLatin1String("remove")) {
        return remove(&cache, parser);
    }
    // Whatever is neither "add" nor "remove" ends up here; unknown words are expected to have been
    // stopped by validate().
    return list(cache);
}

} // namespace AmityTool
