#include "rulessearch_p.h"
#include "matchrules_p.h"

#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <utility>

namespace Amity
{

namespace
{

AbstractContact::Ptr contactAt(const QModelIndex &index)
{
    return index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
}

// A pair of rows, the later one in the high half, so that sorting orders the
// pairs as the pairwise search finds them: by the later row, then the earlier.
quint64 pairKey(int earlier, int later)
{
    return (quint64(quint32(later)) << 32) | quint32(earlier);
}

} // namespace

QList<Match> searchWithRules(const MatchRules &rules, QAbstractItemModel *model)
{
    const MatchRulesPrivate *d = MatchRulesPrivate::get(rules);
    const int rowCount = model->rowCount();
    QVector<PersonProfile> profiles;
    profiles.reserve(rowCount);
    MatchRulesPrivate::PhoneCache phoneCache;
    // Rows by key; a key's rows are ascending because rows are added in order.
    QHash<QString, QVector<int>> rowsByKey;
    QStringList keys;
    for (int row = 0; row < rowCount; ++row) {
        profiles.append(d->profile(contactAt(model->index(row, 0)), &phoneCache));
        keys.clear();
        d->appendCandidateKeys(profiles.constLast(), &keys);
        for (const QString &key : qAsConst(keys)) {
            rowsByKey[key].append(row);
        }
    }

    std::vector<quint64> pairs;
    for (auto it = rowsByKey.cbegin(); it != rowsByKey.cend(); ++it) {
        const QVector<int> &rows = it.value();
        for (int later = 1; later < rows.size(); ++later) {
            for (int earlier = 0; earlier < later; ++earlier) {
                pairs.push_back(pairKey(rows.at(earlier), rows.at(later)));
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    QList<Match> found;
    QHash<int, QPersistentModelIndex> persistentRows;
    auto persistentRow = [&](int row) {
        auto known = persistentRows.find(row);
        if (known == persistentRows.end()) {
            known = persistentRows.insert(row, QPersistentModelIndex(model->index(row, 0)));
        }
        return known.value();
    };
    for (const quint64 pair : pairs) {
        const int later = int(pair >> 32);
        const int earlier = int(pair & 0xffffffffu);
        Match match = d->compare(profiles.at(earlier), profiles.at(later));
        if (!match.reasons.isEmpty()) {
            match.indexA = persistentRow(earlier);
            match.indexB = persistentRow(later);
            found.append(match);
        }
    }
    return found;
}

QList<Match> searchDuplicatesWithRules(const MatchRules &rules, QAbstractItemModel *model, const QModelIndex &person)
{
    const MatchRulesPrivate *d = MatchRulesPrivate::get(rules);
    MatchRulesPrivate::PhoneCache phoneCache;
    const PersonProfile profile = d->profile(contactAt(person), &phoneCache);
    const QPersistentModelIndex personRow(person);
    QList<Match> found;
    for (int row = 0, rowCount = model->rowCount(); row < rowCount; ++row) {
        if (row == person.row()) {
            continue;
        }
        const QModelIndex index = model->index(row, 0);
        Match match = d->compare(profile, d->profile(contactAt(index), &phoneCache));
        if (!match.reasons.isEmpty()) {
            const QPersistentModelIndex other(index);
            match.indexA = row < person.row() ? other : personRow;
            match.indexB = row < person.row() ? personRow : other;
            found.append(match);
        }
    }
    return found;
}

QList<Match> withoutKeptApart(const QList<Match> &matches)
{
    if (matches.isEmpty()) {
        return matches;
    }
    PersonManager *store = PersonManager::instance();
    const QVector<QPair<QString, QString>> keptApart = store->keptApartContacts();
    if (keptApart.isEmpty()) {
        return matches;
    }
    QSet<QPair<QString, QString>> pairs;
    for (const auto &pair : keptApart) {
        pairs.insert(pair);
    }
    const QMultiHash<QString, QString> persons = store->allPersons();
    auto contactsOf = [&persons](const QString &uri) {
        // A contact that belongs to no stored person is shown under its own URI.
        return uri.startsWith(QLatin1String("amity://")) ? persons.values(uri) : QStringList{uri};
    };
    QList<Match> kept;
    for (const Match &match : matches) {
        const QStringList first = contactsOf(match.indexA.data(PersonsModel::PersonUriRole).toString());
        const QStringList second = contactsOf(match.indexB.data(PersonsModel::PersonUriRole).toString());
        bool apart = false;
        for (const QString &a : first) {
            for (const QString &b : second) {
                apart = apart || pairs.contains(a < b ? qMakePair(a, b) : qMakePair(b, a));
            }
        }
        if (!apart) {
            kept.append(match);
        }
    }
    return kept;
}

} // namespace Amity
