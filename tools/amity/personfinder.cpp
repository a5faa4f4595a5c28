/*
 * Resolves what the user typed, a URI or a search term, to a person or a contact. person() tries
 * the argument as a URI, then searches with matches(), and lets choose() ask when several persons
 * match; uri() and contact() fall back on it for arguments they cannot resolve directly. Failure
 * is an invalid index or an empty string with the reason in *error, which the OrPrintError
 * variants print. uris() handles a whole list and stops at the first argument that fails.
 */
#include "personfinder.h"

#include "command.h"
#include "personformatter.h"
#include "personssession.h"
#include "personuri_p.h"
#include "searchterm.h"
#include "terminaltext.h"

#include <amity/personsmodel.h>

#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

namespace AmityTool
{

namespace
{
// More candidates than this are not all named in an error line.
const int s_maxNamedCandidates = 8;

// @p message, then up to eight of @p labels, one per line.
QString withCandidates(const QString &message, const QStringList &labels)
{
    QStringList named = labels.mid(0, s_maxNamedCandidates);
    // With 10 labels, eight are named and the last line says "and 2 more"; with exactly eight
    // nothing is added.
    if (labels.size() > s_maxNamedCandidates) {
        named.append(translate("and %1 more").arg(labels.size() - s_maxNamedCandidates));
    }
    return errorWithItems(message, named);
}
} // namespace

PersonFinder::PersonFinder(PersonsSession *session)
    : m_session(session)
{
}

// Tests every person in the order of sortedPersons(), so the numbers that choose() shows follow
// that order too.
QVector<QModelIndex> PersonFinder::matches(const QString &term) const
{
    const SearchTerm search(term);
    const PersonFormatter formatter(m_session);
    QVector<QModelIndex> result;
    const QVector<QModelIndex> persons = formatter.sortedPersons();
    for (const QModelIndex &person : persons) {
        if (search.matches(person)) {
            result.append(person);
        }
    }
    return result;
}

// Returns the position in labels, counted from 0, or -1 for no choice. *asked tells the two kinds
// of -1 apart: false when nobody could be asked, true when the user cancelled or the input ended.
// The list and the question go to stderr, which keeps them out of the command's standard output.
int PersonFinder::choose(const QString &question, const QStringList &labels, bool *asked) const
{
    *asked = TerminalText::canAsk();
    if (!*asked) {
        return -1;
    }
    for (int i = 0; i < labels.size(); ++i) {
        std::fprintf(stderr, "%3d  %s\n", i + 1,
                     TerminalText::printable(labels.at(i)).toUtf8().constData());
    }
    for (;;) {
        std::fprintf(stderr, "%s (1-%d, Enter to cancel): ", question.toUtf8().constData(),
                     int(labels.size()));
        std::fflush(stderr);
        std::string line;
        // End of input counts as cancelling; asking again would loop forever, since every further
        // read would fail as well.
        if (!std::getline(std::cin, line)) {
            return -1;
        }
        const QString answer = QString::fromStdString(line).trimmed();
        if (answer.isEmpty()) {
            return -1;
        }
        bool ok = false;
        const int number = answer.toInt(&ok);
        // With three labels, "3" returns 2, while "0", "4" and "x" only repeat the question.
        if (ok && number >= 1 && number <= labels.size()) {
            return number - 1;
        }
    }
}

QModelIndex PersonFinder::person(const QString &argument, QString *error) const
{
    // An argument that the session resolves itself is never searched as a term, so it leads to no
    // question.
    const QModelIndex byUri = m_session->personIndex(argument);
    if (byUri.isValid()) {
        return byUri;
    }
    const QVector<QModelIndex> found = matches(argument);
    if (found.isEmpty()) {
        *error = translate("no person or contact has the URI \"%1\", and no person matches it")
                     .arg(argument);
        return QModelIndex();
    }
    if (found.size() == 1) {
        return found.constFirst();
    }
    QStringList labels;
    for (const QModelIndex &person : found) {
        // The URI tells persons of the same name apart, and it is what the user can give next time
        // when no question is possible.
        labels.append(QStringLiteral("%1 (%2)").arg(
            PersonFormatter::displayName(person),
            person.data(Amity::PersonsModel::PersonUriRole).toString()));
    }
    bool asked = false;
    const int chosen = choose(translate("Which person?"), labels, &asked);
    if (chosen >= 0) {
        // labels was filled in the order of found, so the chosen position fits both.
        return found.at(chosen);
    }
    *error = asked
        ? translate("nothing chosen")
        : withCandidates(translate("\"%1\" matches %2; give the URI of one, or "
                                   "more of the name:")
                             .arg(argument, countOf(int(found.size()), "person", "persons")),
                         labels);
    return QModelIndex();
}

QString PersonFinder::uri(const QString &argument, QString *error) const
{
    // Returned as typed: a person URI is not checked for existence, which is left to the caller,
    // and a contact URI is not replaced by that of its person.
    if (Amity::isPersonUri(argument) || m_session->personIndex(argument).isValid()
        || m_session->contactIndex(argument).isValid()) {
        return argument;
    }
    const QModelIndex found = person(argument, error);
    return found.isValid() ? found.data(Amity::PersonsModel::PersonUriRole).toString() : QString();
}

// An empty result means that the error is already printed, so a caller only has to stop.
QString PersonFinder::contactOrPrintError(const QString &argument) const
{
    QString error;
    const QString found = contact(argument, &error);
    if (found.isEmpty()) {
        printError(error);
    }
    return found;
}

QString PersonFinder::uriOrPrintError(const QString &argument) const
{
    QString error;
    const QString found = uri(argument, &error);
    if (found.isEmpty()) {
        printError(error);
    }
    return found;
}

// Appends to *uris without clearing it. When it returns false, the URIs found before the failing
// argument are still in there, so the list is of use only after true.
bool PersonFinder::uris(const QStringList &arguments, QStringList *uris) const
{
    // Runs parallel to arguments: each pass appends one entry or returns, which is why a position
    // found here also indexes arguments.
    QStringList persons;
    for (const QString &argument : arguments) {
        const QString found = uriOrPrintError(argument);
        if (found.isEmpty()) {
            return false;
        }
        // Two terms, or a term and a URI, may find the same person.
        const QModelIndex person = m_session->personIndex(found);
        // Contacts are compared by their person. A URI the session does not know stands for
        // itself.
        const QString personUri =
            person.isValid() ? person.data(Amity::PersonsModel::PersonUriRole).toString() : found;
        const auto earlier = persons.indexOf(personUri);
        if (earlier >= 0 && !m_session->personIndex(argument).isValid()) {
            printError(
                translate("\"%1\" and \"%2\" are the same person, %3")
                    .arg(arguments.at(earlier), argument, PersonFormatter::displayName(person)));
            return false;
        }
        persons.append(personUri);
        uris->append(found);
    }
    return true;
}

// May ask twice for one term: first which person, when several match, then which of that person's
// contacts.
QString PersonFinder::contact(const QString &argument, QString *error) const
{
    if (m_session->contactIndex(argument).isValid()) {
        return argument;
    }
    const QModelIndex found = person(argument, error);
    if (!found.isValid()) {
        return QString();
    }
    QStringList uris = m_session->contactUris(found);
    // A URI says nothing about which contact is meant, so all contacts of its person stay on
    // offer.
    if (uris.size() > 1 && !m_session->personIndex(argument).isValid()) {
        // Found by a term: of a merged person, the contacts that the term matches themselves.
        const SearchTerm term(argument);
        QStringList matching;
        for (const QString &uri : qAsConst(uris)) {
            if (term.matches(m_session->contactIndex(uri))) {
                matching.append(uri);
            }
        }
        // If the term fits one of three contacts, that one is returned without a question. If it
        // fits none of them on its own, all three remain as candidates.
        if (!matching.isEmpty()) {
            uris = matching;
        }
    }
    if (uris.size() == 1) {
        return uris.constFirst();
    }
    QStringList labels;
    for (const QString &uri : uris) {
        labels.append(QStringLiteral("%1 (%2)").arg(
            PersonFormatter::displayName(m_session->contactIndex(uri)), uri));
    }
    bool asked = false;
    const int chosen = choose(translate("Which contact?"), labels, &asked);
    if (chosen >= 0) {
        return uris.at(chosen);
    }
    *error = asked ? translate("nothing chosen")
                   : withCandidates(translate("%1 has %2; give the URI of one:")
                                        .arg(PersonFormatter::displayName(found),
                                             countOf(int(uris.size()), "contact", "contacts")),
                                    labels);
    return QString();
}

} // namespace AmityTool
