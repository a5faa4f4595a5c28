#include "showcommand.h"

#include "personformatter.h"
#include "personssession.h"

#include <QCommandLineParser>
#include <QJsonDocument>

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
    return QStringLiteral("Show one person, named by its person URI or by the URI of one of its contacts.");
}

void ShowCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(s_jsonOption, QStringLiteral("Print JSON for scripts.")));
    parser->addPositionalArgument(QStringLiteral("URI"), QStringLiteral("A person URI (amity://N) or a contact URI."));
}

QString ShowCommand::validate(const QCommandLineParser &parser) const
{
    return validateSingleUri(parser);
}

int ShowCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QString uri = parser.positionalArguments().constFirst();
    const QModelIndex person = session->personIndex(uri);
    if (!person.isValid()) {
        printError(QStringLiteral("no person or contact has the URI \"%1\"").arg(uri));
        return ExitFailure;
    }
    const PersonFormatter formatter(session);
    if (parser.isSet(s_jsonOption)) {
        printOutput(QString::fromUtf8(QJsonDocument(formatter.personDetails(person)).toJson(QJsonDocument::Indented)));
    } else {
        printOutput(formatter.personDetailsText(person));
    }
    return ExitSuccess;
}

} // namespace AmityTool
