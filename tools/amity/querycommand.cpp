/*
 * Lists the e-mail addresses or phone numbers of persons, as a table or as tab-separated lines.
 * The kind given to the constructor decides which values, labels and texts are used. There are two
 * ways to gather the lines: runFromIndex() reads an index and run() walks the session's model.
 * Both pass each contact's values through addEntries(), which trims them and drops repeats, and
 * both end in print(), which writes the result and picks the exit code. An empty result is a
 * failure on either path.
 */
#include "querycommand.h"

#include "command.h"

#include "addressbooks.h"
#include "cardlabels.h"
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
// Shared by configure(), withLabels() and print(): isSet() is false for a name the parser was not
// given, so all three must use the same one.
const QString s_parsableOption = QStringLiteral("parsable");

} // namespace

// One output line. Both ways of gathering fill it through addEntries(), so print() need not know
// where it came from.
struct QueryCommand::Entry
{
    // Trimmed and not empty, since addEntries() skips blank values.
    QString value;
    QString name;
    // Taken from the URI of the contact that gave the value first for its person.
    QString book;
    // "cell, work"; empty when the card gives none.
    QString labels;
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
        ? translate(
            "List e-mail addresses, also for the address query of mail clients (--parsable).")
        : translate("List phone numbers, also tab-separated for scripts (--parsable).");
}

void QueryCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        s_parsableOption,
        m_kind == Kind::Email
            ? translate("Print a first line, then ADDRESS<TAB>NAME<TAB>BOOK per line, as the query "
                        "command of mail clients (mutt, neomutt, aerc) reads it.")
            : translate("Print a first line, then NUMBER<TAB>NAME<TAB>BOOK<TAB>LABELS per "
                        "line; LABELS is \"cell\", \"home, work\" or empty.")));
    parser->addPositionalArgument(
        QStringLiteral("TERM"),
        translate("Only persons that TERM matches, as for \"amity list TERM\"."),
        QStringLiteral("[TERM]"));
}

// An empty result means the arguments are accepted. With the two arguments Ann and Lee, the
// message names Lee, the first one too many.
QString QueryCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.positionalArguments().size() > 1) {
        return translate(
                   "unexpected argument \"%1\" (put a search term of several words in quotes)")
            .arg(parser.positionalArguments().at(1));
    }
    return QString();
}

namespace
{

// Adds a line per value of one contact not listed for its person yet.
void addEntries(const QStringList &values, const CardLabels &labels, const QString &personName,
                const QString &contactUri, QStringList *seen, QVector<QueryCommand::Entry> *entries)
{
    for (const QString &value : values) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty() || seen->contains(trimmed, Qt::CaseInsensitive)) {
            continue;
        }
        // The caller owns this list and keeps it for one person, so two persons who share a number
        // each get a line.
        seen->append(trimmed);
        entries->append({trimmed, personName, AddressBooks::bookOf(contactUri),
                         labels.labelsOf(trimmed).join(QLatin1String(", "))});
    }
}

} // namespace

// The one key for both paths: run() asks the model for it and runFromIndex() turns it into a
// position in the values read from the index.
QString QueryCommand::valueKey() const
{
    return m_kind == Kind::Email ? Amity::AbstractContact::AllEmailsProperty
                                 : Amity::AbstractContact::AllPhoneNumbersProperty;
}

QString QueryCommand::labelProperty() const
{
    return m_kind == Kind::Email ? QStringLiteral("EMAIL") : QStringLiteral("TEL");
}

// The answer has to agree with print(), which leaves labels out only for parsable e-mail output.
// When it is false, the callers give CardLabels a null contact.
bool QueryCommand::withLabels(const QCommandLineParser &parser) const
{
    // The mail clients' query reads no labels: its cards are not parsed for them.
    return m_kind == Kind::Phone || !parser.isSet(s_parsableOption);
}

// False means that the index could not answer: nothing has been printed and the exit code is
// untouched, so run() can still do the work. True means that the output is written and the exit
// code set, even when no value was found.
bool QueryCommand::runFromIndex(const QCommandLineParser &parser, int *exitCode) const
{
    IndexedLookup lookup;
    QVector<IndexedLookup::Person> persons;
    if (!lookup.available()
        || !lookup.persons(SearchTerm(parser.positionalArguments().value(0)), &persons)) {
        return false;
    }
    const int key = IndexedLookup::keyIndex(valueKey());
    const bool labelled = withLabels(parser);
    // The labels are in the cards' texts: the files of the persons found are
    // read for them, each once.
    QHash<QString, QHash<QString, Amity::AbstractContact::Ptr>> files;
    const auto contactOf = [&](const QString &contactUri) {
        const QString path = AddressBooks::relativeFileOf(contactUri);
        auto file = files.find(path);
        // A file is read on the first request for one of its contacts, and its contacts are kept
        // by URI. Three persons from one file therefore cost one read.
        if (file == files.end()) {
            QHash<QString, Amity::AbstractContact::Ptr> contacts;
            for (const auto &contact : lookup.contactsOfFile(path)) {
                contacts.insert(contact.first, contact.second);
            }
            file = files.insert(path, contacts);
        }
        // Gives a null pointer when the file has no contact with this URI.
        return file->value(contactUri);
    };
    QVector<Entry> entries;
    for (const IndexedLookup::Person &person : qAsConst(persons)) {
        QStringList seen;
        const CardLabels labels(labelled ? contactOf(person.contactUri)
                                         : Amity::AbstractContact::Ptr(),
                                labelProperty());
        addEntries(PersonFormatter::stringList(person.values.value(key)), labels,
                   PersonFormatter::displayName(person.name.trimmed()), person.contactUri, &seen,
                   &entries);
    }
    *exitCode = print(parser, entries);
    return true;
}

int QueryCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    // Empty when no TERM was given.
    const QString term = parser.positionalArguments().value(0);
    const Amity::PersonsModel *model = session->model();
    const QString key = valueKey();
    const bool labelled = withLabels(parser);
    // One line per value and contact: each address with the name and book of the card it is on.
    QVector<Entry> entries;
    const QVector<QModelIndex> persons = PersonFinder(session).matches(term);
    for (const QModelIndex &person : persons) {
        // The name is the person's and is shared by all the contacts below it, while book and
        // labels come from each contact.
        const QString personName = PersonFormatter::displayName(person);
        const QStringList uris = session->contactUris(person);
        // Declared outside the row loop so that a value on two contacts of one person is listed
        // once, from the lower row.
        QStringList seen;
        // contactUris() lists the URIs in child row order, so the same number picks the URI and
        // the model row of one contact.
        for (int row = 0; row < uris.size(); ++row) {
            const QModelIndex contact = model->index(row, 0, person);
            const CardLabels labels(labelled ? PersonsSession::contactAt(contact)
                                             : Amity::AbstractContact::Ptr(),
                                    labelProperty());
            addEntries(PersonFormatter::stringList(model->contactCustomProperty(contact, key)),
                       labels, personName, uris.at(row), &seen, &entries);
        }
    }
    return print(parser, entries);
}

int QueryCommand::print(const QCommandLineParser &parser, const QVector<Entry> &entries) const
{
    const QString term = parser.positionalArguments().value(0);
    const bool email = m_kind == Kind::Email;
    if (entries.isEmpty()) {
        QString message;
        if (term.isEmpty()) {
            message = email ? translate("there are no e-mail addresses")
                            : translate("there are no phone numbers");
        } else {
            message = email ? translate("no e-mail address matches \"%1\"", term)
                            : translate("no phone number matches \"%1\"", term);
        }
        if (parser.isSet(s_parsableOption)) {
            // The query protocol of mail clients: the first line of standard
            // output is the message they show, and the exit status says that
            // nothing was found. On standard error the message would be drawn
            // over the client's prompt.
            printOutput(QStringLiteral("amity: ") + TerminalText::printable(message));
        } else {
            printError(message);
        }
        // Also returned without a TERM, when there is simply nothing to list.
        return ExitFailure;
    }
    QStringList lines;
    if (parser.isSet(s_parsableOption)) {
        // Mail clients skip the first line; a tab or line break inside a value
        // would split it, so values are escaped like everywhere else.
        lines.append(
            QStringLiteral("amity: %1")
                .arg(email ? countOf(int(entries.size()), "e-mail address", "e-mail addresses")
                           : countOf(int(entries.size()), "phone number", "phone numbers")));
        for (const Entry &entry : qAsConst(entries)) {
            QString line = TerminalText::printable(entry.value) + QLatin1Char('\t') + entry.name
                + QLatin1Char('\t') + TerminalText::printable(entry.book);
            // Numbers have a fourth field, their labels; mail clients read three.
            if (m_kind == Kind::Phone) {
                // Added even when there are no labels, so a phone line has four fields and ends in
                // a tab if the last is empty.
                line += QLatin1Char('\t') + TerminalText::printable(entry.labels);
            }
            lines.append(line);
        }
    } else {
        TextTable table;
        for (const Entry &entry : qAsConst(entries)) {
            // The separator must match the one addEntries() joins with: "cell, work" becomes two
            // labels again. Skipping empty parts turns an empty text into no labels instead of one
            // blank label.
            table.addRow(
                {entry.name, entry.value,
                 CardLabels::shown(entry.labels.split(QStringLiteral(", "), Qt::SkipEmptyParts)),
                 entry.book});
        }
        lines = table.lines();
    }
    printOutput(lines.join(QLatin1Char('\n')));
    return ExitSuccess;
}

} // namespace AmityTool
