/*
 * Turns the arguments into URIs, checks that they stand for different persons, and has the library
 * record that these persons are to be kept apart. The checks come first: an unknown URI, two URIs
 * of one person or a missing session bus ends the command before anything is recorded. Once it is
 * recorded, only flushing the bus can still fail.
 */
#include "keepapartcommand.h"

#include "command.h"

#include "personfinder.h"

#include "personformatter.h"
#include "personssession.h"

#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QVector>

namespace AmityTool
{

QString KeepApartCommand::name() const
{
    return QStringLiteral("keep-apart");
}

QString KeepApartCommand::summary() const
{
    return translate(
        "Record that persons are different people, so they are never suggested as duplicates.");
}

void KeepApartCommand::configure(QCommandLineParser *parser) const
{
    parser->setApplicationDescription(translate(
        "Records that the persons or contacts given are different people. The duplicate search never\n"
        "suggests merging them again, also after later merges and unmerges; merging them on purpose\n"
        "(amity merge) forgets the decision."));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("Two or more person or contact URIs, or search terms as for \"amity list "
                  "TERM\"; with several matches you pick one at a terminal."),
        QStringLiteral("URI|TERM URI|TERM..."));
}

QString KeepApartCommand::validate(const QCommandLineParser &parser) const
{
    const QStringList uris = parser.positionalArguments();
    if (uris.size() < 2) {
        return translate("give two URIs or terms or more");
    }
    for (int i = 1; i < uris.size(); ++i) {
        // indexOf() gives the first place of the text, so a smaller index means a repeat: for A B
        // A, the third argument is found at 0. This compares only what was typed; different URIs
        // of one person are caught in run().
        if (uris.indexOf(uris.at(i)) < i) {
            return translate("the URI \"%1\" is given twice").arg(uris.at(i));
        }
    }
    return QString();
}

int KeepApartCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    QStringList uris;
    if (!PersonFinder(session).uris(parser.positionalArguments(), &uris)) {
        return ExitFailure;
    }
    QStringList names;
    QVector<QModelIndex> persons;
    // The URI, index and name of a person share one position in the three lists, as each round
    // either appends both index and name or ends the command.
    for (const QString &uri : uris) {
        const QModelIndex index = session->personIndex(uri);
        if (!index.isValid()) {
            printError(translate("no person or contact has the URI \"%1\"").arg(uri));
            return ExitFailure;
        }
        // Contacts of one person cannot be different people while they stay merged.
        const qsizetype earlier = persons.indexOf(index);
        // Equal indexes mean one person. The position found also picks the earlier URI for the
        // message: if the third URI repeats the first person, earlier is 0.
        if (earlier >= 0) {
            const QString person = index.data(Amity::PersonsModel::PersonUriRole).toString();
            printError(translate("\"%1\" and \"%2\" are one person, %3; take them apart "
                                 "with amity unmerge first; nothing was changed")
                           .arg(uris.at(earlier), uri, person));
            return ExitFailure;
        }
        persons.append(index);
        names.append(PersonFormatter::displayName(index));
    }
    // Running programs, an open merge dialog among them, learn of it only from the bus.
    if (!PersonsSession::hasSessionBus()) {
        // Tested before recording, so this failure leaves everything unchanged.
        printError(translate(
            "keeping apart needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    if (!Amity::keepApart(uris)) {
        printError(translate("the decision could not be recorded; nothing was changed"));
        return ExitFailure;
    }
    QString error;
    if (!session->flushSessionBus(&error)) {
        // The decision is already recorded here, so the message says so even though the exit code
        // reports failure.
        printError(translate("recorded, but %1").arg(error));
        return ExitFailure;
    }
    printOutput(translate("kept apart: %1").arg(names.join(QLatin1String(", "))));
    return ExitSuccess;
}

} // namespace AmityTool
