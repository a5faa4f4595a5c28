// A small program that changes a person database from another process, for
// tests that need a second writer or a second broadcaster on the same bus.

#include <amity/personmanager.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTextStream>

#include <cstdio>

namespace
{
// Shown by --help and, on standard error, after bad usage. The commands and exit statuses it
// promises are those of run(), so the two must change together.
const char description[] =
    "amitystorehelper --db PATH [--sync] COMMAND [ARGS...]\n"
    "\n"
    "Changes the person database PATH through the person store, on the session bus\n"
    "given by DBUS_SESSION_BUS_ADDRESS, and prints the results on standard output.\n"
    "Options go before the command; everything after it is an argument.\n"
    "\n"
    "Commands:\n"
    "  merge URI URI...    merges the URIs; prints the resulting person URI, or an\n"
    "                      empty line when the merge failed\n"
    "  unmerge URI         unmerges a person or a contact; prints \"true\" or \"false\"\n"
    "  keep-apart URI URI...  records the URIs as different people; prints \"true\" or \"false\"\n"
    "  merge-groups COUNT PREFIX\n"
    "                      one merge of COUNT groups, PREFIX<n>-a and PREFIX<n>-b;\n"
    "                      prints the person of each group\n"
    "  race COUNT PREFIX   COUNT merges of two new contacts each, PREFIX<n>-a and\n"
    "                      PREFIX<n>-b for n = 1..COUNT; prints one result per line\n"
    "  persons             prints every stored row as \"PERSONURI CONTACTURI\"\n"
    "\n"
    "Exit status: 0 when every change succeeded, 1 when one failed, 2 on bad usage.\n"
    "Every broadcast has left the process when it exits.";

// One stream for the whole process keeps the output in order. It is buffered, so whoever needs a
// line to arrive at a certain moment must flush.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Flushes after each merge, so that a parent reading the pipe sees a result as soon as it is
// known. A failed merge returns a null string, which prints as an empty line.
bool printMerge(PersonManager *manager, const QStringList &uris)
{
    const QString person = manager->mergeContacts(uris);
    out() << person << '\n';
    out().flush();
    return !person.isNull();
}

// Each branch tests the command together with its number of arguments, so a known command with a
// wrong count, such as "merge" with one URI, falls through to 2 like an unknown one. main() prints
// the help for 2.
int run(PersonManager *manager, const QString &command, const QStringList &args)
{
    if (command == QLatin1String("merge") && args.size() >= 2)
        return printMerge(manager, args) ? 0 : 1;
    if (command == QLatin1String("unmerge") && args.size() == 1) {
        const bool done = manager->unmergeContact(args.first());
        out() << (done ? "true" : "false") << '\n';
        return done ? 0 : 1;
    }
    if (command == QLatin1String("keep-apart") && args.size() >= 2) {
        const bool done = manager->keepApart(args);
        out() << (done ? "true" : "false") << '\n';
        return done ? 0 : 1;
    }
    if (command == QLatin1String("race") && args.size() == 2) {
        bool isNumber = false;
        const int count = args.at(0).toInt(&isNumber);
        // toInt() clears the flag for text such as "abc" and for numbers too large for an int. A
        // count of 0 is accepted: nothing is merged and the status is 0.
        if (!isNumber || count < 0)
            return 2;
        const QString &prefix = args.at(1);
        bool allMerged = true;
        // Goes on after a failure, so that line n of the output always belongs to pair n. With
        // COUNT 2 and PREFIX "p" the pairs are p1-a with p1-b, then p2-a with p2-b.
        for (int n = 1; n <= count; ++n) {
            const QString stem = prefix + QString::number(n);
            if (!printMerge(manager, {stem + QStringLiteral("-a"), stem + QStringLiteral("-b")}))
                allMerged = false;
        }
        return allMerged ? 0 : 1;
    }
    if (command == QLatin1String("merge-groups") && args.size() == 2) {
        bool isNumber = false;
        const int count = args.at(0).toInt(&isNumber);
        if (!isNumber || count < 0)
            return 2;
        // The groups are collected first and handed over in a single call, where race makes one
        // call for each pair.
        QList<QStringList> groups;
        for (int n = 1; n <= count; ++n) {
            const QString stem = args.at(1) + QString::number(n);
            groups.append({stem + QStringLiteral("-a"), stem + QStringLiteral("-b")});
        }
        const QStringList persons = manager->mergeGroups(groups);
        for (const QString &person : persons)
            out() << person << '\n';
        // A null and an empty QString compare equal, so either one in the list counts as a failed
        // group.
        return persons.contains(QString()) ? 1 : 0;
    }
    if (command == QLatin1String("persons") && args.isEmpty()) {
        // The hash has no defined order and repeats a person's key for each contact, so readers of
        // the output must not rely on the order of the lines.
        const QMultiHash<QString, QString> persons = manager->allPersons();
        for (auto it = persons.cbegin(); it != persons.cend(); ++it)
            out() << it.key() << ' ' << it.value() << '\n';
        return 0;
    }
    return 2;
}

// Signals are written by the bus connection's own thread. A call answered by
// the bus daemon comes back only after everything sent before it has gone out.
void flushBus()
{
    // sessionBus() returns the connection shared by the whole process, so the call queues behind
    // signals sent on it earlier. Without a bus there is nothing to wait for.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The reply is ignored; what matters is that call() blocks until it arrives.
        bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addHelpOption();
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("The database file."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption syncOption(
        QStringLiteral("sync"),
        QStringLiteral(
            "Print \"ready\" once the database is open, then wait for a line on standard input "
            "before running the command (to start several helpers at the same moment)."));
    parser.addOption(dbOption);
    parser.addOption(syncOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("merge, unmerge, race or persons."));
    parser.addPositionalArgument(QStringLiteral("args"), QStringLiteral("The command's arguments."),
                                 QStringLiteral("[ARGS...]"));
    // Contact URIs may begin with a dash.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Prints its message and ends the program itself on --help or an unknown option, so the code
    // below sees options that parsed.
    parser.process(app);

    QStringList args = parser.positionalArguments();
    if (!parser.isSet(dbOption) || args.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 2;
    }
    const QString command = args.takeFirst();

    // Declared outside the block because the manager must be destroyed before flushBus() runs,
    // while the status is still needed afterwards.
    int status = 0;
    {
        PersonManager manager(parser.value(dbOption));
        if (parser.isSet(syncOption)) {
            // Sent after the database is open, so that the time for opening does not blur the
            // common start. The flush is needed because the parent waits for this line.
            out() << "ready\n";
            out().flush();
            // Also returns at end of input, so a parent that closes the pipe starts the command
            // too.
            QTextStream(stdin).readLine();
        }
        status = run(&manager, command, args);
        out().flush();
        // The manager hands every broadcast to the bus before it goes.
    }
    if (status == 2)
        fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
    // Must come after the block above: a broadcast handed over while the manager is destroyed
    // would otherwise miss the flush.
    flushBus();
    return status;
}
