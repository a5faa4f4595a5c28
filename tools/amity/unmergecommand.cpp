/*
 * Splits a merged person into its contacts, or takes a single contact out of its person. run()
 * first resolves the argument and notes which contacts will be released, then requests the
 * unmerge, flushes the session bus and waits until the model shows each released contact as a
 * person of its own. Only then does it print them, one line per contact.
 */
#include "unmergecommand.h"

#include "command.h"

#include "personfinder.h"

#include "personformatter.h"
#include "personssession.h"
#include "personuri_p.h"

#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>

namespace AmityTool
{

namespace
{}

QString UnmergeCommand::name() const
{
    return QStringLiteral("unmerge");
}

QString UnmergeCommand::summary() const
{
    return translate(
        "Split a merged person into its contacts, or take one contact out of its person.");
}

void UnmergeCommand::configure(QCommandLineParser *parser) const
{
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("A merged person's URI (amity://N), the URI of one of its contacts, or a "
                  "search term as for \"amity list TERM\" that finds the person."));
}

QString UnmergeCommand::validate(const QCommandLineParser &parser) const
{
    return validateSingleUri(parser);
}

int UnmergeCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    // An empty result means that the finder has already printed the reason, so nothing more is
    // said here.
    const QString uri =
        PersonFinder(session).uriOrPrintError(parser.positionalArguments().constFirst());
    if (uri.isEmpty()) {
        return ExitFailure;
    }
    QStringList released;
    if (Amity::isPersonUri(uri)) {
        const QModelIndex person = session->model()->indexForPersonUri(uri);
        if (!person.isValid()) {
            printError(translate("no person has the URI \"%1\"").arg(uri));
            return ExitFailure;
        }
        // Noted before the unmerge, while the merged person still lists its contacts. For a person
        // of A, B and C, all three are awaited and printed.
        released = session->contactUris(person);
    } else {
        if (!session->contactIndex(uri).isValid()) {
            printError(translate("no contact has the URI \"%1\"").arg(uri));
            return ExitFailure;
        }
        // A contact can exist without belonging to a merged person; there is nothing to split
        // then, so it is refused before any change.
        if (PersonManager::instance()->personUriForContact(uri).isEmpty()) {
            printError(translate("the contact \"%1\" is not part of a merged person").arg(uri));
            return ExitFailure;
        }
        // Only the named contact is awaited and printed, not those it leaves behind.
        released.append(uri);
    }

    // Running programs learn of the change only from the session bus.
    if (!PersonsSession::hasSessionBus()) {
        printError(translate(
            "unmerging needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    if (!Amity::unmergeContact(uri)) {
        printError(translate("the unmerge failed; nothing was changed"));
        return ExitFailure;
    }
    // The store announces the change on the bus; once it is back, each
    // released contact is a person of its own.
    QString error;
    // From here on the unmerge has been made: the failures below report that it could not be
    // confirmed and do not revert it.
    if (!session->flushSessionBus(&error)) {
        printError(translate("unmerged \"%1\", but %2").arg(uri, error));
        return ExitFailure;
    }
    // A contact counts as released once its own URI is found as a person URI in the model. One
    // that is still missing keeps the wait going.
    const auto allReleased = [&] {
        for (const QString &contact : qAsConst(released)) {
            if (!session->model()->indexForPersonUri(contact).isValid()) {
                return false;
            }
        }
        return true;
    };
    if (!session->waitFor(allReleased, PersonsSession::defaultTimeout())) {
        printError(translate("unmerged \"%1\", but the change was not announced back").arg(uri));
        return ExitFailure;
    }
    const PersonFormatter formatter(session);
    QStringList lines;
    for (const QString &contact : qAsConst(released)) {
        // The wait above has just found an index for each of these URIs; they are looked up anew
        // here rather than kept from before the change.
        lines.append(formatter.resultLine(session->model()->indexForPersonUri(contact)));
    }
    printOutput(lines.join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace AmityTool
