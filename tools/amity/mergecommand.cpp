/*
 * Turns the given URIs and terms into one merged person, in a fixed order: resolve, check, write,
 * wait, print. run() lets PersonFinder resolve the arguments, gathers the contacts the merged
 * person must end up with, and calls Amity::mergeContacts() only after its checks have passed. The
 * store and the session's model are separate: the model hears of the merge over D-Bus, so run()
 * waits for it before it formats the result from the model.
 */
#include "mergecommand.h"

#include "command.h"

#include "addressbooks.h"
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

QString MergeCommand::name() const
{
    return QStringLiteral("merge");
}

QString MergeCommand::summary() const
{
    return translate("Merge persons and contacts into one person; prints the merged person.");
}

void MergeCommand::configure(QCommandLineParser *parser) const
{
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("Two or more person URIs (amity://N), contact URIs or search terms as for "
                  "\"amity list TERM\"; with several matches you pick one at a terminal."),
        QStringLiteral("URI|TERM URI|TERM..."));
}

QString MergeCommand::validate(const QCommandLineParser &parser) const
{
    // Compares the text only: "anna anna" counts as one argument and is refused, while two
    // different terms for the same person pass here and are caught by PersonFinder::uris().
    QStringList uris = parser.positionalArguments();
    uris.removeDuplicates();
    if (uris.size() < 2) {
        return translate("give at least two different URIs or terms");
    }
    return QString();
}

int MergeCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    // The parser still holds the repeated arguments. A repeated term would otherwise be refused by
    // uris() as the same person given twice.
    QStringList arguments = parser.positionalArguments();
    arguments.removeDuplicates();
    QStringList uris;
    // uris() has already printed the reason when it returns false.
    if (!PersonFinder(session).uris(arguments, &uris)) {
        return ExitFailure;
    }

    QStringList expectedContacts;
    for (const QString &uri : qAsConst(uris)) {
        if (Amity::isPersonUri(uri)) {
            // PersonFinder passes a person URI through without looking it up, so one that no
            // person has is first noticed here.
            const QModelIndex person = session->model()->indexForPersonUri(uri);
            if (!person.isValid()) {
                printError(translate("no person has the URI \"%1\"").arg(uri));
                return ExitFailure;
            }
            // Read before the merge, while the model still shows the old persons; holdsAll
            // compares with this list afterwards.
            expectedContacts += session->contactUris(person);
            continue;
        }
        if (!session->contactIndex(uri).isValid()) {
            printError(translate("no contact has the URI \"%1\"").arg(uri));
            return ExitFailure;
        }
        // The store keeps a contact in one person only; say which one instead
        // of reporting a bare failure.
        const QString owner = PersonManager::instance()->personUriForContact(uri);
        if (!owner.isEmpty()) {
            printError(
                translate("the contact \"%1\" already belongs to \"%2\"; merge that person instead")
                    .arg(uri, owner));
            return ExitFailure;
        }
        expectedContacts.append(uri);
    }

    // Without a bus the merge would be stored but never announced, not even
    // to this process: refuse before writing anything.
    if (!PersonsSession::hasSessionBus()) {
        printError(translate(
            "merging needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    const QString personUri = Amity::mergeContacts(uris);
    if (personUri.isEmpty()) {
        printError(translate("the merge failed; nothing was changed"));
        return ExitFailure;
    }
    // So that amity check --repair can later tell a card that is gone from a
    // book that is only away.
    AddressBooks::rememberFolders(expectedContacts);
    // The store has the new person; the model learns of it from the bus.
    QString error;
    // From here on the store is changed, so the errors name the new person although the command
    // exits with a failure.
    if (!session->flushSessionBus(&error)) {
        printError(translate("merged into \"%1\", but %2").arg(personUri, error));
        return ExitFailure;
    }
    // Looks the person up anew on each call, because the model changes while waitFor() runs.
    // Merging a person holding a and b with contact c expects a, b and c; a person showing only a
    // and b keeps the wait going.
    const auto holdsAll = [&] {
        const QStringList held =
            session->contactUris(session->model()->indexForPersonUri(personUri));
        for (const QString &contact : qAsConst(expectedContacts)) {
            if (!held.contains(contact)) {
                return false;
            }
        }
        return true;
    };
    if (!session->waitFor(holdsAll, PersonsSession::defaultTimeout())) {
        printError(
            translate("merged into \"%1\", but the change was not announced back").arg(personUri));
        return ExitFailure;
    }
    const QModelIndex person = session->model()->indexForPersonUri(personUri);
    const PersonFormatter formatter(session);
    printOutput(formatter.resultLine(person));
    return ExitSuccess;
}

} // namespace AmityTool
