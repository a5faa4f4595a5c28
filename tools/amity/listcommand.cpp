#include "listcommand.h"

#include "jsonwriter.h"
#include "personformatter.h"
#include "personssession.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>

#include <algorithm>

namespace AmityTool
{

namespace
{
const QString s_jsonOption = QStringLiteral("json");
const QString s_countOption = QStringLiteral("count");
// Longer names are not padded: the column would push every URI off the screen.
const int s_maxNameWidth = 36;
}

QString ListCommand::name() const
{
    return QStringLiteral("list");
}

QString ListCommand::summary() const
{
    return QStringLiteral("List every person, with the number of contacts and persons.");
}

void ListCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(s_jsonOption, QStringLiteral("Print JSON for scripts.")));
    parser->addOption(QCommandLineOption(s_countOption, QStringLiteral("Print only the numbers of persons and contacts.")));
}

QString ListCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());
    }
    return QString();
}

int ListCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const PersonFormatter formatter(session);
    const QVector<PersonFormatter::ListedPerson> persons = formatter.listedPersons();
    const int contactCount = session->contactCount();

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
            for (const PersonFormatter::ListedPerson &person : persons) {
                formatter.writePersonSummary(writer, person);
            }
            writer.endArray();
        }
        writer.endObject();
        printOutput(QString::fromUtf8(writer.finish()));
        return ExitSuccess;
    }

    QStringList lines;
    lines.append(QStringLiteral("%1 from %2").arg(countOf(persons.size(), "person", "persons"), countOf(contactCount, "contact", "contacts")));
    if (!parser.isSet(s_countOption)) {
        int nameWidth = 0;
        for (const PersonFormatter::ListedPerson &person : persons) {
            nameWidth = std::max(nameWidth, int(PersonFormatter::displayName(person.name).size()));
        }
        nameWidth = std::min(nameWidth, s_maxNameWidth);
        for (const PersonFormatter::ListedPerson &person : persons) {
            lines.append(QStringLiteral("  ") + formatter.personLine(person, nameWidth));
        }
    }
    printOutput(lines.join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace AmityTool
