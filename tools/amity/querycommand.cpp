#include "querycommand.h"

#include "addressbooks.h"
#include "indexedlookup.h"
#include "personfinder.h"
#include "personformatter.h"
#include "personssession.h"
#include "searchterm.h"
#include "terminaltext.h"
#include "texttable.h"

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>

namespace AmityTool
{

namespace
{
const QString s_parsableOption = QStringLiteral("parsable");

} // namespace

struct QueryCommand::Entry
{
    QString value;
    QString name;
    QString book;
};

QueryCommand::QueryCommand(Kind kind)
    : m_kind(kind)
{
}

QString QueryCommand::name() const
{
    return m_kind == Kind::Email ? QStringLiteral("email") : QStringLiteral("phone");
}

QString QueryCommand::summary() const
{
    return m_kind == Kind::Email
        ? QStringLiteral(
            "List e-mail addresses, also for the address query of mail clients (--parsable).")
        : QStringLiteral("List phone numbers, also tab-separated for scripts (--parsable).");
}

void QueryCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_parsableOption,
        m_kind == Kind::Email
            ? QStringLiteral(
                "Print a first line, then ADDRESS<TAB>NAME<TAB>BOOK per line, as the query "
                "command of mail clients (mutt, neomutt, aerc) reads it.")
            : QStringLiteral("Print a first line, then NUMBER<TAB>NAME<TAB>BOOK per line.")));
    parser->addPositionalArgument(
        QStringLiteral("TERM"),
        QStringLiteral("Only persons that TERM matches, as for \"amity list TERM\"."),
        QStringLiteral("[TERM]"));
}

QString QueryCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.positionalArguments().size() > 1) {
        return QStringLiteral(
                   "unexpected argument \"%1\" (put a search term of several words in quotes)")
            .arg(parser.positionalArguments().at(1));
    }
    return QString();
}

namespace
{

// Adds a line per value of one contact not listed for its person yet.
void addEntries(const QStringList &values, const QString &personName, const QString &contactUri,
                QStringList *seen, QVector<QueryCommand::Entry> *entries)
{
    for (const QString &value : values) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty() || seen->contains(trimmed, Qt::CaseInsensitive)) {
            continue;
        }
        seen->append(trimmed);
        entries->append({trimmed, personName, AddressBooks::bookOf(contactUri)});
    }
}

} // namespace

QString QueryCommand::valueKey() const
{
    return m_kind == Kind::Email ? Amity::AbstractContact::AllEmailsProperty
                                 : Amity::AbstractContact::AllPhoneNumbersProperty;
}

bool QueryCommand::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    IndexedLookup lookup;
    QVector<IndexedLookup::Person> persons;
    if (!lookup.available()
        || !lookup.persons(SearchTerm(parser.positionalArguments().value(0)), &persons)) {
        return false;
    }
    const int key = IndexedLookup::keyIndex(valueKey());
    QVector<Entry> entries;
    for (const IndexedLookup::Person &person : qAsConst(persons)) {
        QStringList seen;
        addEntries(PersonFormatter::stringList(person.values.value(key)),
                   PersonFormatter::displayName(person.name.trimmed()), person.contactUri, &seen,
                   &entries);
    }
    *exitCode = print(parser, entries);
    return true;
}

int QueryCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const QString term = parser.positionalArguments().value(0);
    const Amity::PersonsModel *model = session->model();
    const QString key = valueKey();
    // One line per value and contact: each address with the name and book of the card it is on.
    QVector<Entry> entries;
    const QVector<QModelIndex> persons = PersonFinder(session).matches(term);
    for (const QModelIndex &person : persons) {
        const QString personName = PersonFormatter::displayName(person);
        const QStringList uris = session->contactUris(person);
        QStringList seen;
        for (int row = 0; row < uris.size(); ++row) {
            const QModelIndex contact = model->index(row, 0, person);
            addEntries(PersonFormatter::stringList(model->contactCustomProperty(contact, key)),
                       personName, uris.at(row), &seen, &entries);
        }
    }
    return print(parser, entries);
}

int QueryCommand::print(const QCommandLineParser &parser, const QVector<Entry> &entries) const
{
    const QString term = parser.positionalArguments().value(0);
    const char *noun = m_kind == Kind::Email ? "e-mail address" : "phone number";
    const char *nouns = m_kind == Kind::Email ? "e-mail addresses" : "phone numbers";
    if (entries.isEmpty()) {
        printError(term.isEmpty()
                       ? QStringLiteral("there are no %1").arg(QLatin1String(nouns))
                       : QStringLiteral("no %1 matches \"%2\"").arg(QLatin1String(noun), term));
        return ExitFailure;
    }
    QStringList lines;
    if (parser.isSet(s_parsableOption)) {
        // Mail clients skip the first line; a tab or line break inside a value
        // would split it, so values are escaped like everywhere else.
        lines.append(QStringLiteral("amity: %1").arg(countOf(int(entries.size()), noun, nouns)));
        for (const Entry &entry : qAsConst(entries)) {
            lines.append(TerminalText::printable(entry.value) + QLatin1Char('\t') + entry.name
                         + QLatin1Char('\t') + TerminalText::printable(entry.book));
        }
    } else {
        TextTable table;
        for (const Entry &entry : qAsConst(entries)) {
            table.addRow({entry.name, entry.value, entry.book});
        }
        lines = table.lines();
    }
    printOutput(lines.join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace AmityTool
