/*
 * Turns the command line into one command run and its exit code. execute() strips leading
 * verbosity switches, answers help and version requests itself and looks up the command by its
 * word; runCommand() then parses the options, validates them and runs it. A run first tries the
 * index, and only when that declines does it load a PersonsSession, recover unfinished moves and
 * call run(), mostly inside a history batch. Usage errors are caught before any loading, so a
 * wrong command line costs no work on the contacts.
 */
#include "commandregistry.h"

#include "accountscommand.h"
#include "addcommand.h"
#include "birthdayscommand.h"
#include "bookscommand.h"
#include "checkcommand.h"
#include "command.h"
#include "deletecommand.h"
#include "duplicatescommand.h"
#include "editcommand.h"
#include "exportcommand.h"
#include "historycommand.h"
#include "importcommand.h"
#include "keepapartcommand.h"
#include "listcommand.h"
#include "mergecommand.h"
#include "messagefilter.h"
#include "movejournal.h"
#include "personssession.h"
#include "querycommand.h"
#include "showcommand.h"
#include "synccommand.h"
#include "transfercommand.h"
#include "undocommand.h"
#include "unmergecommand.h"

#include <amity/history.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace AmityTool
{

CommandRegistry::CommandRegistry()
{
    // The order here is the order in which overview() lists the commands. TransferCommand and
    // QueryCommand are each registered twice, with the mode or kind telling the two objects apart.
    m_commands.push_back(std::make_unique<ListCommand>());
    m_commands.push_back(std::make_unique<ShowCommand>());
    m_commands.push_back(std::make_unique<DuplicatesCommand>());
    m_commands.push_back(std::make_unique<KeepApartCommand>());
    m_commands.push_back(std::make_unique<MergeCommand>());
    m_commands.push_back(std::make_unique<UnmergeCommand>());
    m_commands.push_back(std::make_unique<AddCommand>());
    m_commands.push_back(std::make_unique<DeleteCommand>());
    m_commands.push_back(std::make_unique<EditCommand>());
    m_commands.push_back(std::make_unique<TransferCommand>(TransferCommand::Mode::Move));
    m_commands.push_back(std::make_unique<TransferCommand>(TransferCommand::Mode::Copy));
    m_commands.push_back(std::make_unique<QueryCommand>(QueryCommand::Kind::Email));
    m_commands.push_back(std::make_unique<QueryCommand>(QueryCommand::Kind::Phone));
    m_commands.push_back(std::make_unique<BirthdaysCommand>());
    m_commands.push_back(std::make_unique<ExportCommand>());
    m_commands.push_back(std::make_unique<ImportCommand>());
    m_commands.push_back(std::make_unique<BooksCommand>());
    m_commands.push_back(std::make_unique<CheckCommand>());
    m_commands.push_back(std::make_unique<AccountsCommand>());
    m_commands.push_back(std::make_unique<SyncCommand>());
    m_commands.push_back(std::make_unique<StatusCommand>());
    m_commands.push_back(std::make_unique<HistoryCommand>());
    m_commands.push_back(std::make_unique<UndoCommand>());
}

// Defined here because the header only forward-declares Command, and destroying the unique_ptr
// items needs the complete type.
CommandRegistry::~CommandRegistry() = default;

QString CommandRegistry::overview() const
{
    QString text = translate(
        "Usage: amity COMMAND [options] [arguments]\n"
        "\n"
        "Shows and edits the persons that Amity builds from the contacts of its data sources.\n"
        "\n"
        "Commands:\n");
    for (const auto &command : m_commands) {
        // The width of -12 pads the name on the right so that the summaries line up: "delete" gets
        // six spaces. A name longer than 12 characters would not be cut, but would push its
        // summary out of line.
        text += QStringLiteral("  %1%2\n").arg(command->name(), -12).arg(command->summary());
    }
    text +=
        QLatin1Char('\n')
        + translate(
            "Every command takes --quiet (output and errors only) and --verbose (every library "
            "message).\n"
            "Run \"amity COMMAND --help\" for the options of one command.\n"
            "Exit status: 0 on success, 1 when the command failed, 2 for a wrong command line.\n");
    return text;
}

const Command *CommandRegistry::find(const QString &name) const
{
    // The match is exact, including case. The registry keeps ownership of the command returned.
    for (const auto &command : m_commands) {
        if (command->name() == name) {
            return command.get();
        }
    }
    return nullptr;
}

int CommandRegistry::execute(const QStringList &arguments) const
{
    // Item 0 is the program name, so a command needs at least two items.
    if (arguments.size() < 2) {
        printError(translate("no command given (see \"amity --help\")"));
        return ExitUsage;
    }
    // --quiet and --verbose may also come before the command.
    QStringList rest = arguments;
    // Removing item 1 moves the next one into its place, so the loop takes any number of leading
    // switches. The last one wins: "amity -q --verbose list" runs verbose.
    while (rest.size() > 1
           && (rest.at(1) == QLatin1String("--quiet") || rest.at(1) == QLatin1String("-q")
               || rest.at(1) == QLatin1String("--verbose"))) {
        setVerbosity(rest.at(1) == QLatin1String("--verbose") ? Verbosity::Verbose
                                                              : Verbosity::Quiet);
        rest.removeAt(1);
    }
    // Checked again because the switches may have been all there was, as in "amity --quiet".
    if (rest.size() < 2) {
        printError(translate("no command given (see \"amity --help\")"));
        return ExitUsage;
    }
    const QString first = rest.at(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printOutput(overview());
        return ExitSuccess;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        printOutput(QStringLiteral("amity " AMITY_VERSION_STRING));
        return ExitSuccess;
    }
    if (first == QLatin1String("help")) {
        if (rest.size() < 3) {
            printOutput(overview());
            return ExitSuccess;
        }
        const Command *command = find(rest.at(2));
        if (!command) {
            printError(translate("unknown command \"%1\" (see \"amity --help\")", rest.at(2)));
            return ExitUsage;
        }
        // "amity help merge" is run as "amity merge --help", so both print the same text; further
        // words after the command are dropped.
        return runCommand(*command, {rest.at(0), QStringLiteral("--help")});
    }
    const Command *command = find(first);
    if (!command) {
        printError(translate("unknown command \"%1\" (see \"amity --help\")", first));
        return ExitUsage;
    }
    // The parser skips item 0 as the program name and would take the command word for a positional
    // argument, so "amity delete URI" is passed on as "amity URI".
    rest.removeAt(1);
    return runCommand(*command, rest);
}

int CommandRegistry::runCommand(const Command &command, const QStringList &arguments) const
{
    QCommandLineParser parser;
    parser.setApplicationDescription(command.summary());
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption quietOption(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        translate("Print only the output and errors: no notes, no warnings."));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        translate("Print every warning and debug message of the libraries."));
    // Added before configure(), because QCommandLineParser refuses an option whose name is already
    // taken: a command cannot redefine these switches.
    parser.addOption(quietOption);
    parser.addOption(verboseOption);
    command.configure(&parser);

    // parse() reports a problem where process() would end the program, so the error can go through
    // printError() and return the usage exit code.
    if (!parser.parse(arguments)) {
        printError(
            translate("%1: %2 (see \"amity %1 --help\")", command.name(), parser.errorText()));
        return ExitUsage;
    }
    // Help is answered before validate(), so "amity delete --help" works although the URI is
    // absent.
    if (parser.isSet(helpOption)) {
        // The parser names the program by its path; show the command instead.
        QString help = parser.helpText();
        // Only the first line is rewritten, which leaves the descriptions below it alone. Started
        // as "./amity", "Usage: ./amity [options]" becomes "Usage: amity delete [options]" for the
        // delete command.
        const qsizetype endOfUsage = help.indexOf(QLatin1Char('\n'));
        QString usage = help.left(endOfUsage);
        usage.replace(arguments.constFirst(), QStringLiteral("amity ") + command.name());
        help.replace(0, endOfUsage, usage);
        printOutput(help);
        return ExitSuccess;
    }
    if (parser.isSet(quietOption) && parser.isSet(verboseOption)) {
        printError(
            translate("%1: --quiet and --verbose exclude each other (see \"amity %1 --help\")",
                      command.name()));
        return ExitUsage;
    }
    // With neither switch given after the command word, the verbosity that execute() may have set
    // stays in force.
    if (parser.isSet(quietOption)) {
        setVerbosity(Verbosity::Quiet);
    } else if (parser.isSet(verboseOption)) {
        setVerbosity(Verbosity::Verbose);
    }
    // The verbosity is settled by now and nothing has been loaded yet.
    MessageFilter::install();
    const QString problem = command.validate(parser);
    if (!problem.isEmpty()) {
        printError(translate("%1: %2 (see \"amity %1 --help\")", command.name(), problem));
        return ExitUsage;
    }

    int exitCode = ExitFailure;
    // True means the command is answered and exitCode is set; everything below, from the full load
    // to the history batch, is then skipped.
    if (command.runFromIndex(parser, &exitCode)) {
        return exitCode;
    }
    PersonsSession session;
    QString error;
    if (!session.load(&error)) {
        // Reported here whatever notesBrokenFiles() says: run() is not reached after a failed
        // load, so a command that reports the files itself gets no chance to.
        MessageFilter::reportBrokenFiles();
        printError(error);
        return ExitFailure;
    }
    if (command.notesBrokenFiles()) {
        MessageFilter::reportBrokenFiles();
    }
    // A move that a stopped process left half done is ended before anything else is read.
    MoveJournal::recover(&session);
    // Whatever the command changes is one entry of the history, recorded with
    // what was asked ("duplicates --merge --all").
    QStringList request = arguments.mid(1);
    // The verbosity switches do not change what was asked for, so they are left out of the
    // request: "amity delete -q URI" becomes "delete URI".
    request.removeAll(QStringLiteral("--quiet"));
    request.removeAll(QStringLiteral("-q"));
    request.removeAll(QStringLiteral("--verbose"));
    request.prepend(command.name());
    Amity::History::setRequest(request.join(QLatin1Char(' ')));
    // These two commands run with no batch around them; every other command gets one.
    if (command.name() == QLatin1String("undo") || command.name() == QLatin1String("history")) {
        return command.run(parser, &session);
    }
    // The batch lives until run() has returned, so it spans all changes the command makes. Without
    // a name it would be a temporary, gone before run() starts.
    const Amity::History::Batch batch;
    return command.run(parser, &session);
}

} // namespace AmityTool
