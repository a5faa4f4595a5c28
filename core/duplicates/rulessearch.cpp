#include "matchrules_p.h"
#include "rulessearch_p.h"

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

// Sorts 64-bit values eleven bits at a time, least significant first: six
// passes, each counting in a table that fits the first-level cache. Half a
// million keys sort several times faster this way than by comparisons, and
// a digit that all values share costs one counting pass and no move.
void radixSort(std::vector<quint64> *values)
{
    if (values->size() < 1024) {
        std::sort(values->begin(), values->end());
        return;
    }
    constexpr int DigitBits = 11;
    constexpr quint64 DigitMask = (quint64(1) << DigitBits) - 1;
    std::vector<quint64> buffer(values->size());
    std::vector<quint64> *from = values;
    std::vector<quint64> *to = &buffer;
    std::vector<size_t> counts(size_t(1) << DigitBits);
    for (int shift = 0; shift < 64; shift += DigitBits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const quint64 value : *from) {
            ++counts[size_t((value >> shift) & DigitMask)];
        }
        if (counts[size_t(((*from)[0] >> shift) & DigitMask)] == from->size()) {
            continue;
        }
        size_t position = 0;
        for (size_t &count : counts) {
            const size_t next = position + count;
            count = position;
            position = next;
        }
        for (const quint64 value : *from) {
            (*to)[counts[size_t((value >> shift) & DigitMask)]++] = value;
        }
        std::swap(from, to);
    }
    if (from != values) {
        values->swap(*from);
    }
}

} // namespace

QList<Match> searchWithRules(const MatchRules &rules, QAbstractItemModel *model)
{
    const MatchRulesPrivate *d = MatchRulesPrivate::get(rules);
    const int rowCount = model->rowCount();
    std::vector<PersonProfile> profiles;
    profiles.reserve(size_t(rowCount));
    MatchRulesPrivate::PhoneCache phoneCache;
    // Rows by a hash of each key rather than by the key itself: sorting
    // numbers is much cheaper than a hash table of strings, and two keys that
    // hash alike only add a candidate pair, which the comparison rejects. Each
    // entry is the key's hash in the high bits and the row in the low ones.
    int rowBits = 1;
    while (rowBits < 31 && (1 << rowBits) < rowCount) {
        ++rowBits;
    }
    const quint64 rowMask = (quint64(1) << rowBits) - 1;
    std::vector<quint64> rowsByKey;
    rowsByKey.reserve(size_t(rowCount) * 5);
    std::vector<quint64> keys;
    for (int row = 0; row < rowCount; ++row) {
        profiles.push_back(d->profile(contactAt(model->index(row, 0)), &phoneCache));
        keys.clear();
        d->appendCandidateKeys(profiles.back(), &keys);
        for (const quint64 key : keys) {
            rowsByKey.push_back((key & ~rowMask) | quint64(row));
        }
    }
    radixSort(&rowsByKey);

    std::vector<quint64> pairs;
    for (size_t begin = 0; begin < rowsByKey.size();) {
        const quint64 key = rowsByKey[begin] & ~rowMask;
        size_t end = begin + 1;
        while (end < rowsByKey.size() && (rowsByKey[end] & ~rowMask) == key) {
            ++end;
        }
        for (size_t later = begin + 1; later < end; ++later) {
            for (size_t earlier = begin; earlier < later; ++earlier) {
                const int earlierRow = int(rowsByKey[earlier] & rowMask);
                const int laterRow = int(rowsByKey[later] & rowMask);
                if (earlierRow != laterRow) {
                    pairs.push_back(pairKey(earlierRow, laterRow));
                }
            }
        }
        begin = end;
    }
    radixSort(&pairs);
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
        Match match = d->compare(profiles[size_t(earlier)], profiles[size_t(later)]);
        if (!match.reasons.isEmpty()) {
            match.indexA = persistentRow(earlier);
            match.indexB = persistentRow(later);
            found.append(match);
        }
    }
    return found;
}

QList<Match> searchDuplicatesWithRules(const MatchRules &rules, QAbstractItemModel *model,
                                       const QModelIndex &person)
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
        const QStringList first =
            contactsOf(match.indexA.data(PersonsModel::PersonUriRole).toString());
        const QStringList second =
            contactsOf(match.indexB.data(PersonsModel::PersonUriRole).toString());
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
