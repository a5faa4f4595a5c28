/*
 * Holds the defaults that commands inherit and the output helpers they share. Text for standard
 * output goes through the TerminalText filter and is written with fwrite(), while errors and notes
 * reach standard error through printError(), one line per part. The verbosity is a single value
 * for the whole process, set by setVerbosity() and read by printNote(). runOnPersonsFound()
 * narrows loading with an IndexedLookup and then hands a session of its own to the command's
 * run().
 */
#include "command.h"

#include "indexedlookup.h"
#include "jsonwriter.h"
#include "personssession.h"
#include "searchterm.h"
#include "terminaltext.h"

#include <amity/translation.h>

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace AmityTool
{

Command::~Command() = default;

QString Command::validate(const QCommandLineParser &parser) const
{
    Q_UNUSED(parser)
    return QString();
}

bool Command::notesBrokenFiles() const
{
    return true;
}

namespace
{
Verbosity s_verbosity = Verbosity::Normal;
}

void setVerbosity(Verbosity verbosity)
{
    s_verbosity = verbosity;
}

Verbosity verbosity()
{
    return s_verbosity;
}

namespace
{
// Separates the items of errorWithItems(); a line break inside a value is
// never one: every part is printed on one line, whatever it holds.
const QChar s_itemSeparator(QChar::LineSeparator);
} // namespace

QString errorWithItems(const QString &message, const QStringList &items)
{
    QStringList parts{message};
    for (const QString &item : items) {
        // printError() splits at this separator, so one left inside an item would turn that item
        // into two lines.
        parts.append(QString(item).remove(s_itemSeparator));
    }
    return parts.join(s_itemSeparator);
}

void printError(const QString &message)
{
    // One line per error, whatever the message holds: scripts read stderr line-wise,
    // and a value quoted in the message must not move the cursor or clear the screen.
    // The items after it are indented, so no item reads as an error of its own.
    const QStringList parts = message.split(s_itemSeparator);
    // simplified() comes before printable(), so line breaks and tabs in the message become single
    // spaces before the filter sees them.
    std::fprintf(stderr, "amity: %s\n",
                 TerminalText::printable(parts.constFirst().simplified()).toUtf8().constData());
    // Part 0 is the message itself, so the items start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        std::fprintf(stderr, "  %s\n",
                     TerminalText::printable(parts.at(i).simplified()).toUtf8().constData());
    }
    std::fflush(stderr);
}

QString countOf(qint64 count, const char *singular, const char *plural)
{
    // The number is put in front here, so the catalogue strings hold just the noun: 1 with
    // "person" and "persons" gives "1 person" in English, 2 gives "2 persons".
    return QString::number(count) + QLatin1Char(' ')
        + Amity::translatePlural(nullptr, singular, plural, count);
}

void printNote(const QString &message)
{
    // Verbose runs print notes too; Quiet alone drops them.
    if (s_verbosity != Verbosity::Quiet) {
        printError(message);
    }
}

void printOutput(const QString &text)
{
    printOutputUtf8(text.toUtf8());
}

void printJson(const QJsonObject &root)
{
    printOutputUtf8(
        JsonWriter::withControlsEscaped(QJsonDocument(root).toJson(QJsonDocument::Indented)));
}

void printOutputUtf8(const QByteArray &utf8)
{
    QByteArray bytes = TerminalText::printableLinesUtf8(utf8);
    if (!bytes.endsWith('\n')) {
        bytes.append('\n');
    }
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printOutputPart(const QByteArray &utf8)
{
    writePrintableOutputPart(TerminalText::printableLinesUtf8(utf8));
}

void writePrintableOutputPart(const QByteArray &printable)
{
    // Nothing is flushed here, so the bytes may stay in the stdio buffer until printOutputUtf8()
    // flushes it at the end of the output.
    std::fwrite(printable.constData(), 1, size_t(printable.size()), stdout);
}

bool Command::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    Q_UNUSED(parser)
    Q_UNUSED(exitCode)
    return false;
}

bool Command::runOnPersonsFound(const QString &term, const QCommandLineParser &parser,
                                int *exitCode) const
{
    IndexedLookup lookup;
    QVector<IndexedLookup::Person> found;
    // The order matters: persons() fills the list that keepOnly() takes. When one step fails, the
    // rest are skipped and the caller can still fall back to a full load, since nothing has been
    // printed.
    if (!lookup.available()
        || !lookup.persons(SearchTerm(term), &found, IndexedLookup::Values::NameOnly)
        || !lookup.keepOnly(found)) {
        return false;
    }
    PersonsSession session;
    QString error;
    // A failed load still counts as an answer: the error is printed and true is returned, so the
    // caller does not start a second load.
    if (!session.load(&error)) {
        printError(error);
        *exitCode = ExitFailure;
        return true;
    }
    *exitCode = run(parser, &session);
    return true;
}

QString Command::validateSingleUri(const QCommandLineParser &parser)
{
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) {
        return translate("missing URI");
    }
    // Names the first surplus argument: for "a b c" the message quotes "b".
    if (arguments.size() > 1) {
        return translate("unexpected argument \"%1\"", arguments.at(1));
    }
    return QString();
}

} // namespace AmityTool
