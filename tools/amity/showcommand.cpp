/*
 * Prints one person in detail, as text or, with the JSON option, as JSON. The argument decides the
 * way: without a colon it goes from runFromIndex() to runOnPersonsFound(); with one,
 * runFromIndex() declines and run() resolves it through PersonFinder and the session. Both read
 * the first positional argument unchecked, so validate() has to come first.
 */
#include "showcommand.h"

#include "command.h"

#include "personfinder.h"
#include "personformatter.h"
#include "personssession.h"

#include <QCommandLineParser>

namespace AmityTool
{

namespace
{
const QString s_jsonOption = QStringLiteral("json");
}

QString ShowCommand::name() const
{
    return QStringLiteral("show");
}

QString ShowCommand::summary() const
{
    return translate(
        "Show one person, named by a URI (its own or one of its contacts') or by a search term.");
}

void ShowCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(s_jsonOption, translate("Print JSON for scripts.")));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        translate("A person URI (amity://N), a contact URI, or a search term as for "
                  "\"amity list TERM\"; with several matches you pick one at a terminal."));
}

QString ShowCommand::validate(const QCommandLineParser &parser) const
{
    return validateSingleUri(parser);
}

bool ShowCommand::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    // A URI names a person or contact that only the model of every contact knows.
    const QString argument = parser.positionalArguments().constFirst();
    if (argument.contains(QLatin1Char(':'))) {
        return false;
    }
    return runOnPersonsFound(argument, parser, exitCode);
}

int ShowCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QString uri = parser.positionalArguments().constFirst();
    QString error;
    const QModelIndex person = PersonFinder(session).person(uri, &error);
    // An invalid index is the sign of failure; the formatter is built after this check, so it gets
    // a person that was found.
    if (!person.isValid()) {
        printError(error);
        return ExitFailure;
    }
    const PersonFormatter formatter(session);
    if (parser.isSet(s_jsonOption)) {
        printJson(formatter.personDetails(person));
    } else {
        printOutput(formatter.personDetailsText(person));
    }
    return ExitSuccess;
}

} // namespace AmityTool
