/*
 * Searches the person model for pairs that look alike, then lists them, merges them or records
 * them as different people. run() makes one search, and the order of its result fixes the
 * numbering: a suggestion's number is its position plus one in the text, in the JSON, in the merge
 * report and for --decline. From there control goes to declineSuggestions(), to mergeReport()
 * followed by mergeSuggestions(), or to the listing in run() itself. The search and the merge are
 * asynchronous jobs, each waited for in a local event loop with a timeout. Persons and contacts
 * are carried across a merge by URI, since rows move.
 */
#include "duplicatescommand.h"

#include "command.h"

#include "confirmation.h"
#include "matchreasons_p.h"
#include "personformatter.h"
#include "personssession.h"

#include <amity/duplicatesfinder.h>
#include <amity/match.h>
#include <amity/matchessolver.h>
#include <amity/matchrules.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTimer>

namespace AmityTool
{

namespace
{
// The option names are shared by configure(), validate(), run() and its helpers, so that what is
// registered and what is queried cannot drift apart.
const QString s_jsonOption = QStringLiteral("json");
const QString s_mergeOption = QStringLiteral("merge");
const QString s_allOption = QStringLiteral("all");
const QString s_yesOption = QStringLiteral("yes");
const QString s_exactOption = QStringLiteral("exact");
const QString s_declineOption = QStringLiteral("decline");
const QString s_regionOption = QStringLiteral("region");

// An index whose row is gone is invalid and yields an empty string here, so URIs have to be read
// before a merge removes rows.
QString uriOf(const QPersistentModelIndex &index)
{
    return index.data(Amity::PersonsModel::PersonUriRole).toString();
}

// The JSON keys are the enumerator names themselves, taken from the meta-object. Renaming an
// enumerator of MatchReason therefore changes what scripts read.
QJsonArray reasonKeys(const QList<Amity::Match::MatchReason> &list)
{
    const QMetaEnum reasons = QMetaEnum::fromType<Amity::Match::MatchReason>();
    QJsonArray keys;
    for (const Amity::Match::MatchReason reason : list) {
        keys.append(QString::fromLatin1(reasons.valueToKey(reason)));
    }
    return keys;
}

// Fixed words for scripts, never translated, unlike confidenceText(). Whatever is not Strong
// counts as "weak", here as in the listing.
QString confidenceKey(const Amity::Match &match)
{
    return match.confidence == Amity::Match::Strong ? QStringLiteral("strong")
                                                    : QStringLiteral("weak");
}

// The confidence in the user's words, for the listing.
QString confidenceText(const Amity::Match &match)
{
    return match.confidence == Amity::Match::Strong
        ? translateWithContext("@info:shell confidence of a suggestion", "strong")
        : translateWithContext("@info:shell confidence of a suggestion", "weak");
}

QJsonObject personReference(const QPersistentModelIndex &index)
{
    QJsonObject object;
    object.insert(QStringLiteral("uri"), uriOf(index));
    object.insert(QStringLiteral("name"), index.data(Qt::DisplayRole).toString());
    return object;
}

// @p number is the position in the full result list plus one, the same number that --decline
// takes. The matched addresses and numbers appear twice, at the top level and again under
// "agreed", so a change to one place has to be made in the other too.
QJsonObject matchObject(const Amity::Match &match, int number)
{
    QJsonObject object;
    object.insert(QStringLiteral("number"), number);
    object.insert(QStringLiteral("reasons"), reasonKeys(match.reasons));
    object.insert(QStringLiteral("reasonTexts"), QJsonArray::fromStringList(match.matchReasons()));
    object.insert(QStringLiteral("confidence"), confidenceKey(match));
    object.insert(QStringLiteral("emails"), QJsonArray::fromStringList(match.matchedEmails));
    object.insert(QStringLiteral("phoneNumbers"),
                  QJsonArray::fromStringList(match.matchedPhoneNumbers));
    object.insert(QStringLiteral("persons"),
                  QJsonArray{personReference(match.indexA), personReference(match.indexB)});
    // What agreed and what disagreed: the names as compared, and the
    // addresses and numbers both have or only one has.
    const bool namesAgree = match.reasons.contains(Amity::Match::NameMatch);
    // The compared names go to exactly one side. With NameMatch among the reasons they stand under
    // "agreed" and "disagreed" has an empty list; without it the two are swapped. Each key is
    // present in either case, so a script need not test for it.
    QJsonObject agreed;
    agreed.insert(QStringLiteral("names"),
                  QJsonArray::fromStringList(namesAgree ? match.comparedNames : QStringList()));
    agreed.insert(QStringLiteral("emails"), QJsonArray::fromStringList(match.matchedEmails));
    agreed.insert(QStringLiteral("phoneNumbers"),
                  QJsonArray::fromStringList(match.matchedPhoneNumbers));
    QJsonObject disagreed;
    disagreed.insert(QStringLiteral("names"),
                     QJsonArray::fromStringList(namesAgree ? QStringList() : match.comparedNames));
    disagreed.insert(QStringLiteral("emails"), QJsonArray::fromStringList(match.otherEmails));
    disagreed.insert(QStringLiteral("phoneNumbers"),
                     QJsonArray::fromStringList(match.otherPhoneNumbers));
    object.insert(QStringLiteral("agreed"), agreed);
    object.insert(QStringLiteral("disagreed"), disagreed);
    // The kinds that speak against the match, which --merge --all leaves apart.
    object.insert(QStringLiteral("contradictions"), reasonKeys(match.contradictions));
    return object;
}

// Keeps the order, but positions in the result are no longer suggestion numbers: of strong, weak,
// strong, the second entry returned is suggestion 3. Code that prints numbers has to go through
// the full list instead.
QList<Amity::Match> strongOnly(const QList<Amity::Match> &matches)
{
    QList<Amity::Match> strong;
    for (const Amity::Match &match : matches) {
        if (match.confidence == Amity::Match::Strong) {
            strong.append(match);
        }
    }
    return strong;
}

// Reads both names through the match's indexes, so the line has to be built while both persons
// still have their rows. That is why mergeReport() stores finished texts.
QString suggestionLine(const Amity::Match &match, int number)
{
    return translate("%1. %2 and %3: %4 (%5)", number, PersonFormatter::displayName(match.indexA),
                     PersonFormatter::displayName(match.indexB), Amity::reasonsWithValues(match),
                     confidenceText(match));
}

} // namespace

// Works on the plan, before anything is merged, and goes through the full list of matches so that
// the numbers agree with the listing. It sorts each suggestion by comparing the groups of its two
// persons, and keeps texts and numbers rather than matches, so the report outlives the matches and
// their indexes.
MergeReport DuplicatesCommand::mergeReport(const QList<Amity::Match> &matches,
                                           const QVector<QStringList> &groups, bool all)
{
    MergeReport report;
    // Runs parallel to @p groups: entry g belongs to group g and exists even if no suggestion is
    // filed there, so mergeSuggestions() can index it without a check.
    report.suggestionsOfGroup.resize(groups.size());
    // The inverse of @p groups, from a person's URI to the position of its group, so that each
    // suggestion costs two lookups instead of a search through the groups.
    QHash<QString, int> groupOfPerson;
    for (int g = 0; g < groups.size(); ++g) {
        for (const QString &uri : groups.at(g)) {
            groupOfPerson.insert(uri, g);
        }
    }
    for (int i = 0; i < matches.size(); ++i) {
        const Amity::Match &match = matches.at(i);
        const bool strong = match.confidence == Amity::Match::Strong;
        // Without --all the weak suggestions were never candidates, so they are not reported as
        // left out either. Skipping them does not shift the numbers: the match at position 4 is
        // still suggestion 5.
        if (!all && !strong) {
            continue;
        }
        MergeReport::Suggestion suggestion{i + 1, suggestionLine(match, i + 1)};
        // A contradicted suggestion is still within a group that the other
        // suggestions between its persons made.
        const int group = groupOfPerson.value(uriOf(match.indexA), -1);
        // The test for group >= 0 matters because two persons without a group both give -1 and
        // would otherwise count as being together. With A and B both in group 0 the suggestion is
        // filed there; with A in 0 and B in 1, or B in none, it goes to one of the two lists
        // below.
        if (group >= 0 && group == groupOfPerson.value(uriOf(match.indexB), -1)) {
            report.suggestionsOfGroup[group].append(suggestion);
        } else if (!strong && !match.contradictions.isEmpty()) {
            // Reached only with --all, as weak suggestions were skipped above otherwise. A strong
            // suggestion goes to leftApart even when it has contradictions, because the text
            // printed for this list speaks of weak ones.
            report.contradicted.append(suggestion);
        } else {
            report.leftApart.append(suggestion);
        }
    }
    return report;
}

QString DuplicatesCommand::name() const
{
    return QStringLiteral("duplicates");
}

QString DuplicatesCommand::summary() const
{
    return translate(
        "List the persons that look like duplicates of each other; --merge merges them.");
}

void DuplicatesCommand::configure(QCommandLineParser *parser) const
{
    parser->setApplicationDescription(translate(
        "Lists the persons that look like the same human being, numbered, with the reasons (names, e-mail\n"
        "addresses, phone numbers), the values that matched and how sure each suggestion is. Names are\n"
        "compared without regard to accents, case, punctuation or order; initials, nicknames and typos\n"
        "are weak evidence. Pairs that were unmerged or declined are never suggested again."));
    parser->addOption(QCommandLineOption(s_jsonOption, translate("Print JSON for scripts.")));
    parser->addOption(QCommandLineOption(
        s_mergeOption, translate("Merge the strong suggestions, then list the merged persons.")));
    parser->addOption(QCommandLineOption(
        s_allOption,
        translate("With --merge: merge the weak suggestions too, but for those whose "
                  "names, addresses or numbers differ.")));
    parser->addOption(
        QCommandLineOption(s_yesOption,
                           translate("With --merge --all: go ahead without asking when the merge "
                                     "changes more than a tenth of the persons.")));
    parser->addOption(QCommandLineOption(
        s_exactOption, translate("Suggest only persons whose names are equal letter for letter.")));
    parser->addOption(QCommandLineOption(
        s_declineOption,
        translate("Record that the persons of suggestion N are different people; may be repeated."),
        QStringLiteral("N")));
    parser->addOption(QCommandLineOption(
        s_regionOption,
        translate(
            "Read phone numbers without a country code as numbers of REGION (such as US or DE); default: the locale's."),
        QStringLiteral("REGION")));
}

// Returns the first problem found, or an empty string when the arguments are fine. The later code
// builds on these checks: run() tests --decline before --merge without expecting both, and
// declineSuggestions() subtracts one from each number without testing for zero.
QString DuplicatesCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return translate("unexpected argument \"%1\"")
            .arg(parser.positionalArguments().constFirst());
    }
    if (parser.isSet(s_allOption) && !parser.isSet(s_mergeOption)) {
        return translate("--all only goes with --merge");
    }
    if (parser.isSet(s_declineOption) && parser.isSet(s_mergeOption)) {
        return translate("--decline and --merge cannot be used together");
    }
    for (const QString &value : parser.values(s_declineOption)) {
        bool isNumber = false;
        // toInt() gives 0 for text that is no number or does not fit an int, so "abc", "0" and
        // "-3" are all refused. The upper limit cannot be checked here, since the number of
        // suggestions is known only after the search.
        if (value.toInt(&isNumber) < 1 || !isNumber) {
            return translate("--decline takes the number of a suggestion, not \"%1\"").arg(value);
        }
    }
    const QString region = parser.value(s_regionOption);
    // value() is an empty string when the option was not given, so isSet() has to come first or
    // every call without --region would be checked against an empty region.
    if (parser.isSet(s_regionOption) && !Amity::MatchRules::isKnownRegion(region)) {
        return translate("--region takes a country code that phone numbers know, such as US "
                         "or DE, not \"%1\"")
            .arg(region);
    }
    if (parser.isSet(s_regionOption) && parser.isSet(s_exactOption)) {
        return translate("--region does not go with --exact, which compares names only");
    }
    return QString();
}

// Every mode starts with the same search, since --decline and --merge need the numbered list as
// much as the listing does. The two helpers do their own printing, including JSON, and their
// return value becomes the exit status.
int DuplicatesCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    Amity::PersonsModel *model = session->model();
    Amity::MatchRules rules = parser.isSet(s_exactOption) ? Amity::MatchRules::exactName()
                                                          : Amity::MatchRules::everyday();
    if (parser.isSet(s_regionOption)) {
        rules.setDefaultRegion(parser.value(s_regionOption));
    }
    // Stays empty when the model has no rows, as no search is started then. The modes cope with
    // that: the listing shows zero suggestions, and --decline 1 fails because there is no
    // suggestion 1.
    QList<Amity::Match> matches;
    if (model->rowCount() > 0) {
        // The finder deletes itself once it has reported.
        auto *finder = new Amity::DuplicatesFinder(model);
        finder->setMatchRules(rules);
        QEventLoop loop;
        bool done = false;
        // The results are copied inside the handler because the finder is gone soon afterwards.
        // The loop is the context object, so the connection ends with this block, and a search
        // that reports after the timeout cannot reach the captured locals.
        QObject::connect(finder, &Amity::Job::result, &loop, [&](Amity::Job *) {
            matches = finder->results();
            done = true;
            loop.quit();
        });
        finder->start();
        QTimer::singleShot(PersonsSession::defaultTimeout(), &loop, &QEventLoop::quit);
        // If the job reports from within start(), quit() is called on a loop that is not yet
        // running and has no effect. Entering exec() then would wait for the whole timeout, hence
        // the flag is tested first.
        if (!done) {
            loop.exec();
        }
        // The loop ends in the same way for a result and for the timeout; only the flag tells them
        // apart.
        if (!done) {
            printError(translate("the duplicate search did not finish"));
            return ExitFailure;
        }
    }

    if (parser.isSet(s_declineOption)) {
        return declineSuggestions(parser, session, matches);
    }
    if (parser.isSet(s_mergeOption)) {
        // --all takes the weak suggestions that nothing speaks against; those
        // between persons reached in different ways wait for a decision.
        const bool all = parser.isSet(s_allOption);
        QList<Amity::Match> chosen =
            all ? Amity::MatchesSolver::unattendedMatches(matches) : strongOnly(matches);
        // The chosen suggestions decide what may be merged, while the full list goes along as
        // evidence between the persons. mergeSuggestions() hands the solver the same two lists, so
        // the groups planned here and the merge rest on the same input.
        const QVector<QStringList> groups = Amity::MatchesSolver::personUriGroups(chosen, matches);
        // Has to come before the call below, which moves the matches away, and gets the full list
        // rather than the chosen one so that the numbers stay those of the listing.
        MergeReport report = mergeReport(matches, groups, all);
        // Only the groups and the texts are kept: the matches' persistent
        // indexes would slow every row the merges remove.
        return mergeSuggestions(parser, session, std::move(chosen), std::move(matches), groups,
                                std::move(report));
    }

    const QVector<QStringList> groups = Amity::MatchesSolver::personUriGroups(matches);
    if (parser.isSet(s_jsonOption)) {
        QJsonArray matchArray;
        for (int i = 0; i < matches.size(); ++i) {
            matchArray.append(matchObject(matches.at(i), i + 1));
        }
        QJsonArray groupArray;
        for (const QStringList &group : groups) {
            groupArray.append(QJsonArray::fromStringList(group));
        }
        QJsonObject root;
        root.insert(QStringLiteral("matches"), matchArray);
        root.insert(QStringLiteral("groups"), groupArray);
        printJson(root);
        return ExitSuccess;
    }

    // The weak ones are what remains: 7 suggestions of which 5 are strong give "5 strong, 2 weak".
    // With no suggestions the heading leaves the bracket out.
    const qsizetype strong = strongOnly(matches).size();
    QStringList lines;
    const QString suggestions =
        countOf(matches.size(), "duplicate suggestion", "duplicate suggestions");
    const QString inGroups = countOf(groups.size(), "group", "groups");
    const QString heading = matches.isEmpty()
        ? translate("%1 in %2", suggestions, inGroups)
        : translate("%1 in %2 (%3 strong, %4 weak)", suggestions, inGroups, strong,
                    matches.size() - strong);
    lines.append(heading);
    // The suggestions of each group, gathered in one pass over the matches (the
    // groups share no person): asking every match for every group took time in
    // proportion to their product, seconds at 100,000 cards.
    QHash<QString, int> groupOfPerson;
    for (int g = 0; g < groups.size(); ++g) {
        for (const QString &uri : groups.at(g)) {
            groupOfPerson.insert(uri, g);
        }
    }
    // Holds positions in matches, not numbers; one is added when a line is printed. Position 0 is
    // shown as suggestion 1, as in the JSON.
    QVector<QVector<int>> matchesOfGroup(groups.size());
    for (int i = 0; i < matches.size(); ++i) {
        // The first person alone decides where a suggestion is listed, which keeps it from
        // appearing twice. One whose first person is in no group gets no line.
        const auto group = groupOfPerson.constFind(uriOf(matches.at(i).indexA));
        if (group != groupOfPerson.constEnd()) {
            matchesOfGroup[*group].append(i);
        }
    }
    for (int g = 0; g < groups.size(); ++g) {
        const QStringList &group = groups.at(g);
        // A group has no name of its own, so its first person's name heads it. constFirst()
        // requires that the group is not empty.
        lines.append(QStringLiteral("  ")
                     + PersonFormatter::displayName(model->indexForPersonUri(group.constFirst())));
        for (const int i : matchesOfGroup.at(g)) {
            const Amity::Match &match = matches.at(i);
            lines.append(QStringLiteral("    ") + suggestionLine(match, i + 1));
        }
        for (const QString &uri : group) {
            lines.append(QStringLiteral("       ") + uri);
        }
    }
    if (!matches.isEmpty()) {
        lines.append(translate("Merge the strong ones with \"amity duplicates --merge\"; "
                               "decline one with \"amity duplicates --decline N\"."));
    }
    printOutput(lines.join(QLatin1Char('\n')));
    return ExitSuccess;
}

// Works in two passes. The first checks the numbers and the second records the decisions, so a bad
// number stops the command before anything is written: with 3 suggestions, "--decline 2 --decline
// 9" fails and suggestion 2 is not recorded.
int DuplicatesCommand::declineSuggestions(const QCommandLineParser &parser, PersonsSession *session,
                                          const QList<Amity::Match> &matches)
{
    QVector<int> numbers;
    for (const QString &value : parser.values(s_declineOption)) {
        const int number = value.toInt();
        // Tests the upper limit only; validate() has already refused numbers below 1. The largest
        // number allowed equals the size of the list, as numbers start at one.
        if (number > matches.size()) {
            printError(translate("there is no suggestion %1 (there are %2)")
                           .arg(number)
                           .arg(matches.size()));
            return ExitFailure;
        }
        numbers.append(number);
    }
    if (!PersonsSession::hasSessionBus()) {
        printError(translate(
            "declining needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    QStringList lines;
    QJsonArray declined;
    for (const int number : qAsConst(numbers)) {
        const Amity::Match &match = matches.at(number - 1);
        if (!Amity::keepApart({uriOf(match.indexA), uriOf(match.indexB)})) {
            printError(
                translate("suggestion %1 could not be declined; nothing was recorded").arg(number));
            return ExitFailure;
        }
        declined.append(matchObject(match, number));
        lines.append(translate("declined %1: %2 and %3 are different people")
                         .arg(number)
                         .arg(PersonFormatter::displayName(match.indexA),
                              PersonFormatter::displayName(match.indexB)));
    }
    QString error;
    // The report waits for the flush: when that fails, its error is printed and no decision is
    // shown as made.
    if (!session->flushSessionBus(&error)) {
        printError(error);
        return ExitFailure;
    }
    if (parser.isSet(s_jsonOption)) {
        QJsonObject root;
        root.insert(QStringLiteral("declined"), declined);
        printJson(root);
    } else {
        printOutput(lines.join(QLatin1Char('\n')));
    }
    return ExitSuccess;
}

// Plans by contact and checks by contact. It notes which contacts each group should hold, lets the
// solver merge, reads from the store which groups came together, and then waits until the model
// shows them. A group that failed does not stop the others; it is counted and turns the exit
// status into a failure at the end.
int DuplicatesCommand::mergeSuggestions(const QCommandLineParser &parser, PersonsSession *session,
                                        QList<Amity::Match> matches, QList<Amity::Match> evidence,
                                        const QVector<QStringList> &groups,
                                        const MergeReport &report)
{
    if (!PersonsSession::hasSessionBus()) {
        printError(translate(
            "merging needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    Amity::PersonsModel *model = session->model();
    // Merging every weak suggestion of a big book at once is the change most
    // worth a second look.
    if (parser.isSet(s_allOption)) {
        // Counts persons, not groups or suggestions, because the total is compared with the number
        // of rows: groups of 2, 2 and 3 persons make 7 changed persons. A plain --merge takes
        // strong suggestions only and is not asked about.
        int changed = 0;
        for (const QStringList &group : groups) {
            changed += int(group.size());
        }
        QString refusal;
        if (!confirmLargeChange(changed, model->rowCount(), parser.isSet(s_yesOption),
                                translate("merging every suggestion"), &refusal)) {
            printError(refusal);
            return ExitFailure;
        }
    }
    // What each group will hold, read before the rows move.
    QVector<QStringList> expectedContacts;
    // Runs parallel to groups, so index g means the same group in both. Contacts are noted rather
    // than persons, because the check below asks which person holds each of them after the merge.
    expectedContacts.reserve(groups.size());
    for (const QStringList &group : groups) {
        QStringList contacts;
        for (const QString &uri : group) {
            contacts += session->contactUris(model->indexForPersonUri(uri));
        }
        expectedContacts.append(contacts);
    }

    if (!matches.isEmpty()) {
        auto *solver = new Amity::MatchesSolver(matches, model);
        solver->setEvidence(evidence);
        // The solver holds the only copies now, and lets them go before it merges.
        matches.clear();
        evidence.clear();
        QEventLoop loop;
        bool done = false;
        // Notes only that the job has ended and does not look at its error. Whether a group was
        // merged is decided below from the store, which also covers a run that succeeded for some
        // groups and not for others.
        QObject::connect(solver, &Amity::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        solver->start();
        QTimer::singleShot(PersonsSession::defaultTimeout(), &loop, &QEventLoop::quit);
        // As in run(), a job that finished inside start() must not be waited for.
        if (!done) {
            loop.exec();
        }
        QString error;
        if (!done) {
            printError(translate("merging the suggestions did not finish"));
            return ExitFailure;
        }
        if (!session->flushSessionBus(&error)) {
            printError(error);
            return ExitFailure;
        }
    }

    // The store is written synchronously: it tells at once which groups were
    // merged, read in one pass over its persons. Those are then waited for
    // until the bus has announced them.
    QHash<QString, QString> personOfContact;
    {
        // Maps each person to its several contacts, while the question below is the reverse: which
        // person holds this contact. The map is therefore turned round once instead of being
        // searched for every contact.
        const QMultiHash<QString, QString> persons = PersonManager::instance()->allPersons();
        personOfContact.reserve(persons.size());
        for (auto it = persons.cbegin(); it != persons.cend(); ++it) {
            personOfContact.insert(it.value(), it.key());
        }
    }
    struct Merged
    {
        // The position in groups and in report.suggestionsOfGroup, kept because the position in
        // mergedGroups differs once a group has failed.
        int group;
        QString person;
        QStringList contacts;
    };
    QVector<Merged> mergedGroups;
    int failures = 0;
    for (int g = 0; g < expectedContacts.size(); ++g) {
        const QStringList &contacts = expectedContacts.at(g);
        // A merged group has all its contacts under one person, so the owner of the first contact
        // is what the others are compared with.
        const QString owner = personOfContact.value(contacts.constFirst());
        // A contact the store does not know gives an empty owner. Without this test a group of
        // which nothing was stored would pass, since empty equals empty. If c1 and c2 belong to p1
        // and c3 to nobody, the group counts as failed.
        bool stored = !owner.isEmpty();
        for (const QString &contact : contacts) {
            stored = stored && personOfContact.value(contact) == owner;
        }
        if (stored) {
            mergedGroups.append(Merged{g, owner, contacts});
        } else {
            ++failures;
        }
    }
    // Persons are announced in the order they were merged, and one shown
    // stays shown: each check goes on from the first group not yet shown, so
    // the wait costs each group once rather than every group at every signal.
    int shown = 0;
    // Called again and again by waitFor(), with its progress kept in shown. If groups 0 and 1 of 5
    // are visible, it returns false with shown at 2, and the next call begins there. With no
    // merged groups it is true at once.
    const auto shownTogether = [&] {
        for (; shown < mergedGroups.size(); ++shown) {
            const Merged &merged = mergedGroups.at(shown);
            const QStringList held = session->contactUris(model->indexForPersonUri(merged.person));
            for (const QString &contact : merged.contacts) {
                // The person may hold more contacts than expected; it is enough that none of the
                // expected ones is missing.
                if (!held.contains(contact)) {
                    return false;
                }
            }
        }
        return true;
    };
    // By now the store holds the merges, so a timeout here means that the model has not caught up.
    // The summaries below are read from the model and would show old persons, hence the command
    // stops without them.
    if (!session->waitFor(shownTogether, PersonsSession::defaultTimeout())) {
        printError(
            translate("the suggestions were merged, but the changes were not announced back"));
        return ExitFailure;
    }

    const PersonFormatter formatter(session);
    QJsonArray merged;
    QJsonArray groupArray;
    QStringList lines;
    for (const Merged &group : qAsConst(mergedGroups)) {
        const QModelIndex person = model->indexForPersonUri(group.person);
        merged.append(formatter.personSummary(person));
        lines.append(QStringLiteral("  ") + formatter.resultLine(person));
        QJsonArray numbers;
        // Uses the stored position, not the loop's: if group 1 of 3 failed, the second entry of
        // mergedGroups still belongs to group 2 and must get the suggestions of that group.
        for (const MergeReport::Suggestion &suggestion :
             report.suggestionsOfGroup.at(group.group)) {
            lines.append(QStringLiteral("      ") + suggestion.text);
            numbers.append(suggestion.number);
        }
        QJsonObject entry;
        entry.insert(QStringLiteral("person"), group.person);
        entry.insert(QStringLiteral("suggestions"), numbers);
        groupArray.append(entry);
    }
    QJsonArray leftApart;
    for (const MergeReport::Suggestion &suggestion : report.leftApart) {
        leftApart.append(suggestion.number);
    }
    QJsonArray contradicted;
    for (const MergeReport::Suggestion &suggestion : report.contradicted) {
        contradicted.append(suggestion.number);
    }

    // "merged" and "groups" have matching entries in the same order. The suggestions left out are
    // given by number only, while the text output prints their whole lines.
    if (parser.isSet(s_jsonOption)) {
        QJsonObject root;
        root.insert(QStringLiteral("merged"), merged);
        root.insert(QStringLiteral("groups"), groupArray);
        root.insert(QStringLiteral("notMerged"), leftApart);
        root.insert(QStringLiteral("contradicted"), contradicted);
        root.insert(QStringLiteral("failed"), failures);
        printJson(root);
    } else {
        // Put in front of the person lines gathered above. The second figure counts the planned
        // groups, so with one failure among three it reads 2 of 3.
        lines.prepend(translate("merged %1 of %2", merged.size(),
                                countOf(groups.size(), "suggestion group", "suggestion groups")));
        if (!report.leftApart.isEmpty()) {
            lines.append(translate("not merged, since their persons do not all match the rest of "
                                   "the group they would join: %1")
                             .arg(countOf(report.leftApart.size(), "suggestion", "suggestions")));
            for (const MergeReport::Suggestion &suggestion : report.leftApart) {
                lines.append(QStringLiteral("      ") + suggestion.text);
            }
        }
        if (!report.contradicted.isEmpty()) {
            lines.append(translate("not merged, since their names, addresses or numbers "
                                   "differ (decide with amity merge or --decline): %1")
                             .arg(countOf(report.contradicted.size(), "weak suggestion",
                                          "weak suggestions")));
            for (const MergeReport::Suggestion &suggestion : report.contradicted) {
                lines.append(QStringLiteral("      ") + suggestion.text);
            }
        }
        printOutput(lines.join(QLatin1Char('\n')));
    }
    // Comes after the report, so that a partial merge still shows what was merged before the
    // command ends with a failure status.
    if (failures > 0) {
        printError(translate("%1 not merged")
                       .arg(countOf(failures, "suggestion group was", "suggestion groups were")));
        return ExitFailure;
    }
    return ExitSuccess;
}

} // namespace AmityTool
