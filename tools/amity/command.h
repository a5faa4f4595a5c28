#ifndef AMITY_COMMAND_H
#define AMITY_COMMAND_H

#include <amity/translation.h>

#include <QString>

class QJsonObject;

#include <memory>

class QCommandLineParser;

namespace AmityTool
{

// The command's messages, help texts and table headers are looked up in the
// catalogue by these; machine-readable output (JSON keys, --parsable fields)
// never is.
using Amity::translate;
using Amity::translatePlural;
using Amity::translateWithContext;

class PersonsSession;

/** Exit codes of the amity tool. */
enum ExitCode {
    ExitSuccess = 0,
    /** The command could not do its work: unknown URI, failed merge, no data source. */
    ExitFailure = 1,
    /** The command line itself was wrong. */
    ExitUsage = 2,
};

/**
 * One sub-command of the amity tool (amity list, amity merge, ...).
 *
 * The registry builds a fresh QCommandLineParser per invocation; the command
 * declares its options and positional arguments on it and then runs with the
 * parsed result and a loaded persons session.
 */
class Command
{
public:
    virtual ~Command();

    /** The word that selects the command on the command line. */
    virtual QString name() const = 0;
    /** One line for the overview of all commands. */
    virtual QString summary() const = 0;
    /** Declares options and positional arguments. */
    virtual void configure(QCommandLineParser *parser) const = 0;
    /**
     * Checks the parsed arguments before anything is loaded. Returns an empty
     * string when they are fine, otherwise the problem (a usage error).
     */
    virtual QString validate(const QCommandLineParser &parser) const;
    /**
     * Whether broken parts of vCard files, found while loading, are noted on
     * standard error (one line per file) before the command runs. Commands
     * that report them themselves return false.
     */
    virtual bool notesBrokenFiles() const;
    /** Does the work; the session's model has finished its first load. */
    /**
     * Answers the command without a persons model, from the vCard folder's
     * index, when it can answer exactly as run() would; false to leave it to
     * run(), with @p exitCode untouched. By default false.
     */
    virtual bool runFromIndex(const QCommandLineParser &parser, int *exitCode) const;
    virtual int run(const QCommandLineParser &parser, PersonsSession *session) const = 0;

protected:
    Command() = default;

    /**
     * Answers with run() on a persons model of only the persons that the
     * search term @p term finds, found through the vCard folder's index: the
     * same output as run() on the model of every contact, for a command that
     * reads only those persons. False, with @p exitCode untouched, when the
     * index cannot tell them (then run() answers as always).
     */
    bool runOnPersonsFound(const QString &term, const QCommandLineParser &parser,
                           int *exitCode) const;

    /** The usage problem of a command that takes exactly one URI, or an empty string. */
    static QString validateSingleUri(const QCommandLineParser &parser);

private:
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;
};

/** How much a command says on standard error besides its errors (--quiet, --verbose). */
enum class Verbosity {
    /** Errors only: no notes, no warnings of the libraries. */
    Quiet,
    /** Errors, notes and one line per broken file. */
    Normal,
    /** Everything, down to the libraries' debug messages. */
    Verbose,
};

/** Sets the verbosity of this run; the registry sets it from the command line. */
void setVerbosity(Verbosity verbosity);
/** The verbosity of this run. */
Verbosity verbosity();

/**
 * Writes "amity: @p message" as one line on standard error; the items of a
 * message made with errorWithItems() follow on lines of their own, indented.
 */
void printError(const QString &message);
/**
 * @p message followed by @p items, for printError(): "several persons match"
 * and the candidates, one per line, so that each can be read and copied.
 */
QString errorWithItems(const QString &message, const QStringList &items);
/**
 * "1 person", "2 persons": @p count with the noun that fits it, in the user's
 * language (@p singular and @p plural are the English forms, marked for the
 * catalogue by this function's name).
 */
QString countOf(qint64 count, const char *singular, const char *plural);
/**
 * Writes @p text to standard output, adding a final newline when missing.
 * Control characters other than line breaks and tabs are escaped; values that
 * may hold line breaks themselves go through TerminalText::printable() first.
 */
void printOutput(const QString &text);
/**
 * Writes @p root as indented JSON, QJsonDocument's layout, with every control
 * character escaped in JSON's own way: valid JSON that the terminal filter
 * leaves alone.
 */
void printJson(const QJsonObject &root);
/** printOutput() of the UTF-8 text @p utf8, written without converting it to a QString. */
void printOutputUtf8(const QByteArray &utf8);
/**
 * Writes a part of a long output: escaped as printOutputUtf8() escapes, but
 * neither ended with a newline nor flushed; the last part goes through
 * printOutputUtf8(). Each part must end after a whole character.
 */
void printOutputPart(const QByteArray &utf8);
/** Writes a part as printOutputPart() does, of text that is printable already. */
void writePrintableOutputPart(const QByteArray &printable);
/** Writes "amity: @p message" on standard error unless the run is quiet: what a command did besides
 * its output. */
void printNote(const QString &message);

} // namespace AmityTool

#endif
