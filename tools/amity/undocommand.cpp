/*
 * Reverses recorded changes to persons and cards: the newest one, one given by number, or
 * everything after a time. run() converts the arguments without checking their form again, so it
 * relies on validate() having accepted them. It asks the history for the undo, and where later
 * changes depend on the chosen one, it repeats the request with those included only after consent.
 * report() then turns the result into messages and the exit code.
 */
#include "undocommand.h"

#include "carddavhistory.h"
#include "command.h"
#include "confirmation.h"
#include "historycommand.h"
#include "personssession.h"

#include <amity/history.h>

#include <QCommandLineParser>

namespace AmityTool
{

namespace
{
const QString s_toOption = QStringLiteral("to");
const QString s_yesOption = QStringLiteral("yes");

// Falls back to the program's name when the entry holds no request text. For id 12, request
// "merge" and summary "S" the result is "12 (merge: S)". Request and summary are filled in by one
// arg() call, so a "%3" inside the request is kept as text and not replaced by the summary.
QString describe(const Amity::History &history, qint64 id)
{
    const Amity::HistoryEntry entry = history.entry(id);
    return QStringLiteral("%1 (%2: %3)")
        .arg(id)
        .arg(entry.request.isEmpty() ? entry.program : entry.request, entry.summary());
}

// Only Done leaves the switch by break; the other cases return ExitFailure, so the code after the
// switch may assume that the undo took place.
int report(const Amity::History &history, const Amity::HistoryUndoResult &result,
           PersonsSession *session)
{
    using Result = Amity::HistoryUndoResult;
    switch (result.status) {
    case Result::Done:
        break;
    case Result::NothingToUndo:
        printError(translate("there is nothing to undo"));
        return ExitFailure;
    case Result::AlreadyUndone:
        printError(translate("change %1 was undone already").arg(result.undone.value(0)));
        return ExitFailure;
    case Result::HasDependents:
        return ExitFailure; // handled by the caller
    case Result::CardChanged:
        if (result.changedCardPath == result.changedCardUri) {
            // A card kept by its data source rather than in a file of its own.
            printError(translate("nothing was undone: the card %1 changed after change %2; "
                                 "compare it with \"amity history --show %2\"")
                           .arg(result.changedCardUri)
                           .arg(result.changedCardEntry));
            return ExitFailure;
        }
        printError(
            translate("nothing was undone: the card %1 (%2) changed after change %3; "
                      "compare the file with \"amity history --show %3\"")
                .arg(result.changedCardUri.isEmpty() ? QStringLiteral("-") : result.changedCardUri,
                     result.changedCardPath)
                .arg(result.changedCardEntry));
        return ExitFailure;
    case Result::PersonChanged:
        printError(translate("nothing was undone: the person of %1 was changed by a program "
                             "that keeps no history")
                       .arg(result.changedContact));
        return ExitFailure;
    case Result::Failed:
        printError(translate("nothing was undone: %1").arg(result.errorString));
        return ExitFailure;
    }
    QStringList lines;
    // There can be several entries here: an undo back to a time, or one that includes dependents,
    // reverses more than one change.
    for (const qint64 id : result.undone) {
        lines << translate("undid %1", describe(history, id));
    }
    // The undo has an entry number of its own, which fills both "%3" places: with undoEntry 15 the
    // line names change 15 and offers "amity undo 15".
    lines << translate("%1 and %2 restored; this undo is change %3 (\"amity undo %3\" "
                       "takes it back)",
                       countOf(result.contactsRestored, "contact", "contacts"),
                       countOf(result.cardsRestored, "card file", "card files"), result.undoEntry);
    // Printed before the bus is flushed, so the list of what was undone is shown even if the flush
    // fails.
    printOutput(lines.join(QLatin1Char('\n')));
    // Other programs follow once they have heard of the change.
    QString error;
    // Without a session bus the flush is skipped and the undo still counts as a success. With one,
    // a failed flush yields ExitFailure although the undo stays in place, which is why the message
    // says "undone, but".
    if (PersonsSession::hasSessionBus() && !session->flushSessionBus(&error)) {
        printError(translate("undone, but %1").arg(error));
        return ExitFailure;
    }
    return ExitSuccess;
}
} // namespace

QString UndoCommand::name() const
{
    return QStringLiteral("undo");
}

QString UndoCommand::summary() const
{
    return translate("Undo the last change, a given change, or every change since a time.");
}

void UndoCommand::configure(QCommandLineParser *parser) const
{
    parser->addPositionalArgument(
        QStringLiteral("ENTRY"),
        translate("The number of the change to undo (see \"amity history\"); the newest "
                  "change when left out."),
        QStringLiteral("[ENTRY]"));
    parser->addOption(QCommandLineOption(
        s_toOption,
        translate("Undo every change made after DATE (\"2027-01-04 14:00\"), newest first."),
        QStringLiteral("DATE")));
    parser->addOption(
        QCommandLineOption(s_yesOption,
                           translate("Also undo the later changes that depend on ENTRY, without "
                                     "asking.")));
}

QString UndoCommand::validate(const QCommandLineParser &parser) const
{
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() > 1) {
        return translate("unexpected argument \"%1\"").arg(arguments.at(1));
    }
    // Both choose what to undo, and run() looks at --to first, so an ENTRY beside it would be
    // ignored silently.
    if (!arguments.isEmpty() && parser.isSet(s_toOption)) {
        return translate("ENTRY and --to exclude each other");
    }
    bool ok = false;
    // toLongLong() returns 0 for text that is no number or does not fit, so "abc", "0" and "-3"
    // are all refused. Zero must not pass, since run() uses it to mean the newest change.
    if (!arguments.isEmpty() && (arguments.constFirst().toLongLong(&ok) <= 0 || !ok)) {
        return translate("\"%1\" is no entry number").arg(arguments.constFirst());
    }
    // The same parser is used again in run(), so a text accepted here gives a valid time there.
    if (parser.isSet(s_toOption)
        && !HistoryCommand::parseTime(parser.value(s_toOption)).isValid()) {
        return translate("\"%1\" is no date").arg(parser.value(s_toOption));
    }
    return QString();
}

int UndoCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    // Cards of CardDAV books live in the local copy of the servers' books.
    CardDavHistory::registerDefault();
    Amity::History history;
    if (parser.isSet(s_toOption)) {
        return report(history, history.undoTo(HistoryCommand::parseTime(parser.value(s_toOption))),
                      session);
    }
    // 0 stands for "no entry given" and makes the history pick the newest change; it also skips
    // the lookup below, as there is no number to look up.
    const qint64 id = parser.positionalArguments().isEmpty()
        ? 0
        : parser.positionalArguments().constFirst().toLongLong();
    if (id > 0 && !history.entry(id).isValid()) {
        printError(translate("no change %1 is recorded").arg(id));
        return ExitFailure;
    }
    // This first attempt does not permit undoing dependents, so they come back as a status and can
    // be shown before anything is decided.
    Amity::HistoryUndoResult result = history.undo(id);
    if (result.status == Amity::HistoryUndoResult::HasDependents) {
        QStringList lines{translate("later changes change the same persons or cards:")};
        QStringList numbers;
        // Collected in two forms: described lines for the question, and bare numbers such as "14,
        // 15" for the message after a refusal.
        for (const qint64 dependent : qAsConst(result.dependents)) {
            lines << QStringLiteral("  ") + describe(history, dependent);
            numbers << QString::number(dependent);
        }
        // With --yes the right side is not evaluated, so no question is asked and scripts can run
        // unattended.
        const bool go = parser.isSet(s_yesOption)
            || askYes(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')
                      + translate("Undo them too?"));
        if (!go) {
            printError(translate("nothing was undone: the later changes %1 change the same "
                                 "persons or cards (give --yes to undo them too)")
                           .arg(numbers.join(QStringLiteral(", "))));
            return ExitFailure;
        }
        // Replaces the HasDependents result, so report() below sees the outcome of the second
        // attempt.
        result = history.undo(id, Amity::History::UndoDependents);
    }
    return report(history, result, session);
}

} // namespace AmityTool
