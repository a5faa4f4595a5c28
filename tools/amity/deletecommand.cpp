/*
 * Deletes one contact, given by URI or search term, from the data source that holds it. validate()
 * turns away person URIs before anything is loaded; run() settles on one contact URI, has its
 * source delete it, takes it out of its person if it was merged, and waits until the session no
 * longer lists it. The steps are not rolled back, so each failure after the deletion has a message
 * that says how far it got.
 */
#include "deletecommand.h"

#include "command.h"

#include "messagefilter.h"
#include "personfinder.h"
#include "personssession.h"
#include "personuri_p.h"

#include <amity/basepersonsdatasource.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QCommandLineParser>
#include <QUrl>

namespace AmityTool
{

namespace
{}

QString DeleteCommand::name() const
{
    return QStringLiteral("delete");
}

QString DeleteCommand::summary() const
{
    return translate("Delete a contact from its data source.");
}

void DeleteCommand::configure(QCommandLineParser *parser) const
{
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("The URI of the contact to delete, or a search term as for \"amity list "
                  "TERM\"; with several matches you pick one at a terminal."));
}

QString DeleteCommand::validate(const QCommandLineParser &parser) const
{
    // Comes first because constFirst() below needs at least one argument.
    const QString problem = validateSingleUri(parser);
    if (!problem.isEmpty()) {
        return problem;
    }
    const QStringList arguments = parser.positionalArguments();
    if (Amity::isPersonUri(arguments.constFirst())) {
        // Deleting every card of a person at once is too easy to do by mistake.
        return translate("\"%1\" is a person; delete its contacts one by one")
            .arg(arguments.constFirst());
    }
    return QString();
}

int DeleteCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QString argument = parser.positionalArguments().constFirst();
    // The argument may be a search term, so from here on only the resolved URI is used. An empty
    // one means that no contact was settled on.
    const QString uri = PersonFinder(session).contactOrPrintError(argument);
    if (uri.isEmpty()) {
        return ExitFailure;
    }
    // The URI's scheme names the source that holds the contact.
    const QString sourceId = QUrl(uri, QUrl::TolerantMode).scheme();
    // The cast gives null both when no source has this id and when the source does not implement
    // the V2 interface, so both cases end in the same message.
    auto *source = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
        Amity::PersonPluginManager::dataSource(sourceId));
    if (!source) {
        printError(translate("the data source \"%1\" cannot delete contacts").arg(sourceId));
        return ExitFailure;
    }
    // Only its own source is asked: the others do not have it.
    const bool merged = !PersonManager::instance()->personUriForContact(uri).isNull();
    // Must exist before deleteContact() is called, so that it can pick up the errors the source
    // raises meanwhile. Without a reason from it, the general message is used.
    MessageFilter::SourceErrors sourceErrors;
    if (!source->deleteContact(uri)) {
        const QString reason = sourceErrors.reason();
        printError(
            reason.isEmpty()
                ? translate("the data source \"%1\" did not delete \"%2\"").arg(sourceId, uri)
                : translate("\"%1\" was not deleted: %2").arg(uri, reason));
        return ExitFailure;
    }
    // The deleted contact leaves its person: a row left behind would make a
    // later card with the same URI join the old person.
    if (merged && !Amity::unmergeContact(uri)) {
        printError(translate("\"%1\" was deleted, but it could not be taken out of its "
                             "person; amity check --repair does that")
                       .arg(uri));
        return ExitFailure;
    }
    QString error;
    // Needed only after an unmerge, hence the same condition.
    if (merged && !session->flushSessionBus(&error)) {
        printError(translate("\"%1\" was deleted and left its person, but %2").arg(uri, error));
        return ExitFailure;
    }
    // The source's success does not yet mean that the model has dropped the contact, so this waits
    // until its index turns invalid or the timeout ends. Returning earlier could report a deletion
    // that the session does not show.
    const bool gone = session->waitFor([&] { return !session->contactIndex(uri).isValid(); },
                                       PersonsSession::defaultTimeout());
    if (!gone) {
        printError(translate("\"%1\" was deleted, but its data source did not report it").arg(uri));
        return ExitFailure;
    }
    printOutput(translate("deleted %1").arg(uri));
    return ExitSuccess;
}

} // namespace AmityTool
