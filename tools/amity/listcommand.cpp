#include "listcommand.h"

#include "command.h"

#include "jsonwriter.h"
#include "personfinder.h"
#include "personformatter.h"
#include "personlisttable.h"
#include "personssession.h"
#include "terminaltext.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>

#include <algorithm>

namespace AmityTool
{

namespace
{
const QString s_jsonOption = QStringLiteral("json");
const QString s_countOption = QStringLiteral("count");
const QString s_tableOption = QStringLiteral("table");
// Longer names are not padded: the column would push every URI off the screen.
const int s_maxNameWidth = 36;
// Whether the lines are the table of names, addresses, numbers and books.
bool showsTable(const QCommandLineParser &parser)
{
    // JSON and counts win over --table. With none of the three options a terminal gets the table,
    // and anything else gets the plain lines.
    return !parser.isSet(s_jsonOption) && !parser.isSet(s_countOption)
        && (parser.isSet(s_tableOption) || TerminalText::isTerminal());
}

} // namespace

QString ListCommand::name() const
{
    return QStringLiteral("list");
}

QString ListCommand::summary() const
{
    return translate("List the persons (all, or those a search term matches), with their numbers.");
}

void ListCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(s_jsonOption, translate("Print JSON for scripts.")));
    parser->addOption(QCommandLineOption(
        s_countOption, translate("Print only the numbers of persons and contacts.")));
    parser->addOption(QCommandLineOption(
        s_tableOption,
        translate("Print the table of names, e-mail addresses, phone numbers and "
                  "books, as on a terminal, also into a pipe or file.")));
    parser->addPositionalArgument(
        QStringLiteral("TERM"),
        translate("Only persons whose name, nickname, organisation, e-mail address or "
                  "phone number contains TERM (ignoring case and accents)."),
        QStringLiteral("[TERM]"));
}

QString ListCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.positionalArguments().size() > 1) {
        return translate(
                   "unexpected argument \"%1\" (put a search term of several words in quotes)")
            .arg(parser.positionalArguments().at(1));
    }
    return QString();
}

bool ListCommand::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    // Every person is listed from the model: the index saves nothing there.
    const QString term = parser.positionalArguments().value(0);
    return !term.isEmpty() && runOnPersonsFound(term, parser, exitCode);
}

int ListCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const PersonFormatter formatter(session);
    const QString term = parser.positionalArguments().value(0);
    QVector<PersonFormatter::ListedPerson> persons;
    int contactCount = 0;
    if (term.isEmpty()) {
        // The values of the summaries or the table are read along with the names.
        QStringList keys;
        if (parser.isSet(s_jsonOption) && !parser.isSet(s_countOption)) {
            keys = PersonFormatter::summaryKeys();
        } else if (showsTable(parser)) {
            keys = PersonListTable::tableKeys();
        }
        persons = formatter.listedPersons(keys);
        contactCount = session->contactCount();
    } else {
        const QVector<QModelIndex> found = PersonFinder(session).matches(term);
        for (const QModelIndex &person : found) {
            persons.append(PersonFormatter::listedPerson(person));
            contactCount += session->model()->rowCount(person);
        }
    }
    if (!term.isEmpty() && persons.isEmpty()) {
        printError(translate("no person matches \"%1\"").arg(term));
        return ExitFailure;
    }

    if (parser.isSet(s_jsonOption)) {
        // Written straight as text, in the layout and key order QJsonDocument
        // gives: building a QJsonObject per person cost more than reading them.
        JsonWriter writer;
        writer.beginObject();
        writer.key("contactCount");
        writer.value(contactCount);
        writer.key("personCount");
        writer.value(persons.size());
        if (!parser.isSet(s_countOption)) {
            writer.key("persons");
            writer.beginArray();
            printOutputPart(writer.takeWritten());
            formatter.writePersonSummaries(writer, std::move(persons), writePrintableOutputPart);
            writer.endArray();
        }
        writer.endObject();
        printOutputUtf8(writer.finish());
        session->keepUntilExit();
        return ExitSuccess;
    }

    QStringList lines;
    // The form follows the number of contacts: languages decline the noun after "from".
    lines.append(translatePlural("@info:shell N persons from M contacts", "%1 from %2 contact",
                                 "%1 from %2 contacts", contactCount,
                                 countOf(persons.size(), "person", "persons"), contactCount));
    if (showsTable(parser)) {
        lines.append(PersonListTable::lines(session, persons));
    } else if (!parser.isSet(s_countOption)) {
        lines.append(formatter.personLines(persons, s_maxNameWidth));
    }
    printOutput(lines.join(QLatin1Char('\n')));
    // A listing changes nothing: its model need not be freed before the process ends.
    session->keepUntilExit();
    return ExitSuccess;
}

} // namespace AmityTool
