#include "duplicatescommand.h"

#include "personformatter.h"
#include "personssession.h"

#include <amity/duplicatesfinder.h>
#include <amity/match.h>
#include <amity/matchessolver.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSet>
#include <QTimer>

namespace AmityTool
{

namespace
{
const QString s_jsonOption = QStringLiteral("json");
const QString s_mergeOption = QStringLiteral("merge");

// Persons linked by suggestions, directly or through others: the sets that a
// merge of every suggestion joins into one person each.
class SuggestionGroups
{
public:
    void link(const QString &a, const QString &b)
    {
        const QString rootA = root(a);
        const QString rootB = root(b);
        if (rootA != rootB) {
            m_parent.insert(rootB, rootA);
        }
    }

    QVector<QStringList> groups(const QStringList &order)
    {
        QHash<QString, int> groupOfRoot;
        QVector<QStringList> result;
        for (const QString &uri : order) {
            const QString r = root(uri);
            auto it = groupOfRoot.find(r);
            if (it == groupOfRoot.end()) {
                it = groupOfRoot.insert(r, result.size());
                result.append(QStringList());
            }
            if (!result[it.value()].contains(uri)) {
                result[it.value()].append(uri);
            }
        }
        return result;
    }

private:
    QString root(const QString &uri)
    {
        QString current = uri;
        while (m_parent.contains(current)) {
            current = m_parent.value(current);
        }
        return current;
    }

    QHash<QString, QString> m_parent;
};

QString uriOf(const QPersistentModelIndex &index)
{
    return index.data(Amity::PersonsModel::PersonUriRole).toString();
}

QJsonArray reasonKeys(const Amity::Match &match)
{
    const QMetaEnum reasons = QMetaEnum::fromType<Amity::Match::MatchReason>();
    QJsonArray keys;
    for (const Amity::Match::MatchReason reason : match.reasons) {
        keys.append(QString::fromLatin1(reasons.valueToKey(reason)));
    }
    return keys;
}

QJsonObject personReference(const QPersistentModelIndex &index)
{
    QJsonObject object;
    object.insert(QStringLiteral("uri"), uriOf(index));
    object.insert(QStringLiteral("name"), index.data(Qt::DisplayRole).toString());
    return object;
}

} // namespace

QString DuplicatesCommand::name() const
{
    return QStringLiteral("duplicates");
}

QString DuplicatesCommand::summary() const
{
    return QStringLiteral("List the persons that look like duplicates of each other; --merge merges them.");
}

void DuplicatesCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(s_jsonOption, QStringLiteral("Print JSON for scripts.")));
    parser->addOption(QCommandLineOption(s_mergeOption, QStringLiteral("Merge every suggestion, then list the merged persons.")));
}

QString DuplicatesCommand::validate(const QCommandLineParser &parser) const
{
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());
    }
    return QString();
}

int DuplicatesCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    Amity::PersonsModel *model = session->model();
    QList<Amity::Match> matches;
    if (model->rowCount() > 0) {
        // The finder deletes itself once it has reported.
        auto *finder = new Amity::DuplicatesFinder(model);
        QEventLoop loop;
        bool done = false;
        QObject::connect(finder, &Amity::Job::result, &loop, [&](Amity::Job *) {
            matches = finder->results();
            done = true;
            loop.quit();
        });
        finder->start();
        QTimer::singleShot(PersonsSession::defaultTimeout(), &loop, &QEventLoop::quit);
        if (!done) {
            loop.exec();
        }
        if (!done) {
            printError(QStringLiteral("the duplicate search did not finish"));
            return ExitFailure;
        }
    }

    SuggestionGroups linked;
    QStringList order;
    for (const Amity::Match &match : qAsConst(matches)) {
        const QString a = uriOf(match.indexA);
        const QString b = uriOf(match.indexB);
        linked.link(a, b);
        order << a << b;
    }
    const QVector<QStringList> groups = linked.groups(order);

    if (parser.isSet(s_mergeOption)) {
        return mergeSuggestions(parser, session, matches, groups);
    }

    if (parser.isSet(s_jsonOption)) {
        QJsonArray matchArray;
        for (const Amity::Match &match : qAsConst(matches)) {
            QJsonObject object;
            object.insert(QStringLiteral("reasons"), reasonKeys(match));
            object.insert(QStringLiteral("reasonTexts"), QJsonArray::fromStringList(match.matchReasons()));
            object.insert(QStringLiteral("persons"), QJsonArray{personReference(match.indexA), personReference(match.indexB)});
            matchArray.append(object);
        }
        QJsonArray groupArray;
        for (const QStringList &group : groups) {
            groupArray.append(QJsonArray::fromStringList(group));
        }
        QJsonObject root;
        root.insert(QStringLiteral("matches"), matchArray);
        root.insert(QStringLiteral("groups"), groupArray);
        printOutput(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
        return ExitSuccess;
    }

    QStringList lines;
    lines.append(QStringLiteral("%1 in %2").arg(countOf(matches.size(), "duplicate suggestion", "duplicate suggestions"),
                                                countOf(groups.size(), "group", "groups")));
    // The reasons of each group, gathered in one pass over the matches (in
    // their order, each reason once): asking every match for every group took
    // time in proportion to their product, seconds at 100,000 cards.
    QHash<QString, QVector<int>> groupsOfPerson;
    for (int i = 0; i < groups.size(); ++i) {
        for (const QString &uri : groups.at(i)) {
            groupsOfPerson[uri].append(i);
        }
    }
    QVector<QStringList> reasonsOfGroup(groups.size());
    for (const Amity::Match &match : qAsConst(matches)) {
        const QVector<int> owners = groupsOfPerson.value(uriOf(match.indexA));
        if (owners.isEmpty()) {
            continue;
        }
        const QStringList matchReasons = match.matchReasons();
        for (const int owner : owners) {
            QStringList &reasons = reasonsOfGroup[owner];
            for (const QString &reason : matchReasons) {
                if (!reasons.contains(reason)) {
                    reasons.append(reason);
                }
            }
        }
    }
    for (int i = 0; i < groups.size(); ++i) {
        const QStringList &group = groups.at(i);
        const QModelIndex first = model->indexForPersonUri(group.constFirst());
        const QStringList &reasons = reasonsOfGroup.at(i);
        lines.append(QStringLiteral("  %1 (%2)").arg(PersonFormatter::displayName(first), reasons.join(QLatin1String(", "))));
        for (const QString &uri : group) {
            lines.append(QStringLiteral("    ") + uri);
        }
    }
    printOutput(lines.join(QLatin1Char('\n')));
    return ExitSuccess;
}

int DuplicatesCommand::mergeSuggestions(const QCommandLineParser &parser, PersonsSession *session,
                                        const QList<Amity::Match> &matches, const QVector<QStringList> &groups)
{
    if (!PersonsSession::hasSessionBus()) {
        printError(QStringLiteral("merging needs a D-Bus session bus (run the command under dbus-run-session)"));
        return ExitFailure;
    }
    Amity::PersonsModel *model = session->model();
    // What each group will hold, read before the rows move.
    QVector<QStringList> expectedContacts;
    for (const QStringList &group : groups) {
        QStringList contacts;
        for (const QString &uri : group) {
            contacts += session->contactUris(model->indexForPersonUri(uri));
        }
        expectedContacts.append(contacts);
    }

    if (!matches.isEmpty()) {
        auto *solver = new Amity::MatchesSolver(matches, model);
        QEventLoop loop;
        bool done = false;
        QObject::connect(solver, &Amity::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        solver->start();
        QTimer::singleShot(PersonsSession::defaultTimeout(), &loop, &QEventLoop::quit);
        if (!done) {
            loop.exec();
        }
        QString error;
        if (!done) {
            printError(QStringLiteral("merging the suggestions did not finish"));
            return ExitFailure;
        }
        if (!session->flushSessionBus(&error)) {
            printError(error);
            return ExitFailure;
        }
    }

    // The store is written synchronously: it tells at once which groups were
    // merged. Those are then waited for until the bus has announced them.
    QVector<QStringList> mergedGroups;
    int failures = 0;
    for (const QStringList &contacts : qAsConst(expectedContacts)) {
        const QString owner = PersonManager::instance()->personUriForContact(contacts.constFirst());
        bool stored = !owner.isEmpty();
        for (const QString &contact : contacts) {
            stored = stored && PersonManager::instance()->personUriForContact(contact) == owner;
        }
        if (stored) {
            mergedGroups.append(contacts);
        } else {
            ++failures;
        }
    }
    const auto shownTogether = [&] {
        for (const QStringList &contacts : qAsConst(mergedGroups)) {
            const QStringList held = session->contactUris(session->personIndex(contacts.constFirst()));
            for (const QString &contact : contacts) {
                if (!held.contains(contact)) {
                    return false;
                }
            }
        }
        return true;
    };
    if (!session->waitFor(shownTogether, PersonsSession::defaultTimeout())) {
        printError(QStringLiteral("the suggestions were merged, but the changes were not announced back"));
        return ExitFailure;
    }

    const PersonFormatter formatter(session);
    QJsonArray merged;
    QStringList lines;
    for (const QStringList &contacts : qAsConst(mergedGroups)) {
        const QModelIndex person = session->personIndex(contacts.constFirst());
        merged.append(formatter.personSummary(person));
        lines.append(QStringLiteral("  ") + formatter.resultLine(person));
    }

    if (parser.isSet(s_jsonOption)) {
        QJsonObject root;
        root.insert(QStringLiteral("merged"), merged);
        root.insert(QStringLiteral("failed"), failures);
        printOutput(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
    } else {
        lines.prepend(QStringLiteral("merged %1 of %2").arg(merged.size()).arg(countOf(groups.size(), "suggestion group", "suggestion groups")));
        printOutput(lines.join(QLatin1Char('\n')));
    }
    if (failures > 0) {
        printError(QStringLiteral("%1 not merged").arg(countOf(failures, "suggestion group was", "suggestion groups were")));
        return ExitFailure;
    }
    return ExitSuccess;
}

} // namespace AmityTool
