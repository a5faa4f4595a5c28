#include "matchrules_p.h"
#include "personuri_p.h"
#include "rulessearch_p.h"
#include "workerthreads_p.h"

#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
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

// Rows per thread below which another thread costs more than it saves.
constexpr int MinRowsPerThread = 256;
// The reading of the rows stays on the model's thread; folding a row costs the
// others about as long again, so with fewer than about seven of them folding
// falls behind the reading (measured at 100,000 rows: 85 ms with four threads,
// 65 ms with eight).
constexpr int MaxThreads = 8;

int threadsFor(qsizetype count)
{
    return WorkerThreads::threadsFor(count, MinRowsPerThread, MaxThreads);
}

using WorkerThreads::inRanges;
using WorkerThreads::onThreads;

// Sorts the values of @p parts (hashes and pairs of rows, spread evenly over
// their range) into one vector: by the eleven highest bits in which they
// differ into buckets that fit the cache, then each bucket by comparison.
// Each part is counted and scattered by a thread of its own and the buckets
// are shared out over up to @p threadCount threads, so no step of the sort
// runs on one thread alone. The parts are released.
std::vector<quint64> sortSpread(std::vector<std::vector<quint64>> *parts, int threadCount)
{
    const auto partCount = int(parts->size());
    size_t total = 0;
    for (const std::vector<quint64> &part : *parts) {
        total += part.size();
    }
    std::vector<quint64> sorted;
    if (total < 4096) {
        sorted.reserve(total);
        for (std::vector<quint64> &part : *parts) {
            sorted.insert(sorted.end(), part.cbegin(), part.cend());
            std::vector<quint64>().swap(part);
        }
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    quint64 first = 0;
    for (const std::vector<quint64> &part : *parts) {
        if (!part.empty()) {
            first = part.front();
            break;
        }
    }
    constexpr int DigitBits = 11;
    constexpr size_t Buckets = size_t(1) << DigitBits;
    // Per part: the bits in which its values differ from the first, then
    // its count of values per bucket, then where its next value of each
    // bucket goes.
    auto differingOfPart = std::vector<quint64>(size_t(partCount));
    onThreads(partCount, [&](int part) {
        quint64 differing = 0;
        for (const quint64 value : (*parts)[size_t(part)]) {
            differing |= value ^ first;
        }
        differingOfPart[size_t(part)] = differing;
    });
    quint64 differing = 0;
    for (const quint64 bits : differingOfPart) {
        differing |= bits;
    }
    const int highest = differing == 0 ? 0 : 63 - qCountLeadingZeroBits(differing);
    const int shift = std::max(0, highest + 1 - DigitBits);
    const quint64 mask = Buckets - 1;
    auto nextOfPart = std::vector<std::vector<size_t>>(size_t(partCount));
    onThreads(partCount, [&](int part) {
        std::vector<size_t> &counts = nextOfPart[size_t(part)];
        counts.assign(Buckets, 0);
        for (const quint64 value : (*parts)[size_t(part)]) {
            ++counts[size_t((value >> shift) & mask)];
        }
    });
    // Bucket by bucket, the parts in order: where each part's share begins.
    std::vector<size_t> starts(Buckets + 1);
    size_t position = 0;
    for (size_t bucket = 0; bucket < Buckets; ++bucket) {
        starts[bucket] = position;
        for (std::vector<size_t> &next : nextOfPart) {
            const size_t count = next[bucket];
            next[bucket] = position;
            position += count;
        }
    }
    starts[Buckets] = position;
    sorted.resize(total);
    onThreads(partCount, [&](int part) {
        std::vector<size_t> &next = nextOfPart[size_t(part)];
        std::vector<quint64> &values = (*parts)[size_t(part)];
        for (const quint64 value : values) {
            sorted[next[size_t((value >> shift) & mask)]++] = value;
        }
        std::vector<quint64>().swap(values);
    });
    // Buckets in order, split where the values are shared out evenly.
    inRanges(qsizetype(sorted.size()), threadCount, [&](int, qsizetype begin, qsizetype end) {
        size_t bucket = size_t(std::upper_bound(starts.cbegin(), starts.cend(), size_t(begin))
                               - starts.cbegin() - 1);
        if (starts[bucket] != size_t(begin)) {
            ++bucket; // begins inside a bucket: the range before sorts it
        }
        for (; bucket < Buckets && starts[bucket] < size_t(end); ++bucket) {
            std::sort(sorted.begin() + qsizetype(starts[bucket]),
                      sorted.begin() + qsizetype(starts[bucket + 1]));
        }
    });
    return sorted;
}

// What the specificity check makes of a suggestion: kept as it is, or taken
// for not specific (a strong one becomes weak, a weak one goes).
enum class SpecificVerdict {
    Keep,
    MakeWeak,
};

// One suggestion as the specificity check sees it.
struct Suggestion
{
    int earlier;
    int later;
    // How well the names agree: 2 equal, 1 similar, 0 neither.
    int nameRank;
    // The only evidence is the name.
    bool nameOnly;
    // A strong suggestion with a shared address or number.
    bool sharesData;
    bool strong;
    // Both have addresses and numbers, and share none.
    bool reachedElsewhere;
    // Something speaks against it (Match::contradictions): for a name
    // alone, addresses or numbers of a kind that both have and none agree.
    bool contradicted;
};

// Names this common or rarer may be one human's cards though each is reached
// elsewhere in every way: (other persons of the family name) times (other
// persons of the given name, or of its initial) over all persons,
// the number of other persons expected to bear the name. Tuned on the
// labelled books of benchmarks/quality: higher lets namesakes through,
// lower loses the home and work cards of people with rarer names.
constexpr double MaxCommonness = 0.02;
// The same for equal names of persons whose addresses or numbers of one
// kind differ: a name that the book's names expect more than half a person
// more to bear is as often two namesakes as one human.
constexpr double MaxCommonnessContradicted = 0.5;
// Kept suggestions of an equal name count as one person for the similar
// names only where the name is rarer still: two bearers of a commoner name
// taken for one would make an initial beside them look specific.
constexpr double MaxCommonnessJoined = 0.1;

// Up to three distinct persons: enough to tell "one other" from "several".
struct FewRoots
{
    int roots[3] = {-1, -1, -1};
    int count = 0;
    void add(int root)
    {
        for (int i = 0; i < count; ++i) {
            if (roots[i] == root) {
                return;
            }
        }
        if (count < 3) {
            roots[count++] = root;
        }
    }
};

// What becomes of each suggestion whose only evidence is a name: kept, made
// weak, or dropped. A name is specific when, among the cards whose names
// agree with it at least as well, there is only one other person: cards
// joined by strong shared addresses or numbers count as one person. "A.
// Smith" beside one Anna Smith is specific; beside Anna, Alice and Adam Smith
// it could be any of them. Without this, the suggestions between namesakes
// grow with the square of the book, the true ones only with its size.
std::vector<SpecificVerdict> specificVerdicts(const std::vector<Suggestion> &suggestions,
                                              const std::vector<NameKeys> &names)
{
    const int rowCount = int(names.size());
    auto parent = std::vector<int>(size_t(rowCount));
    for (int row = 0; row < rowCount; ++row) {
        parent[size_t(row)] = row;
    }
    const auto root = [&parent](int row) {
        while (parent[size_t(row)] != row) {
            parent[size_t(row)] = parent[size_t(parent[size_t(row)])];
            row = parent[size_t(row)];
        }
        return row;
    };
    const auto join = [&](int earlier, int later) {
        const int a = root(earlier);
        const int b = root(later);
        if (a != b) {
            parent[size_t(std::max(a, b))] = std::min(a, b);
        }
    };
    for (const Suggestion &suggestion : suggestions) {
        if (suggestion.sharesData) {
            join(suggestion.earlier, suggestion.later);
        }
    }
    // Per row and rank, the persons whose names agree with the row's at
    // least that well, the row's own among them.
    auto similar = std::vector<FewRoots>(size_t(rowCount));
    auto equal = std::vector<FewRoots>(size_t(rowCount));
    const auto countPeers = [&] {
        std::fill(similar.begin(), similar.end(), FewRoots());
        std::fill(equal.begin(), equal.end(), FewRoots());
        const auto note = [&](int row, int other, int rank) {
            const int own = root(row);
            similar[size_t(row)].add(own);
            similar[size_t(row)].add(root(other));
            if (rank >= 2) {
                equal[size_t(row)].add(own);
                equal[size_t(row)].add(root(other));
            }
        };
        for (const Suggestion &suggestion : suggestions) {
            if (suggestion.nameRank > 0) {
                note(suggestion.earlier, suggestion.later, suggestion.nameRank);
                note(suggestion.later, suggestion.earlier, suggestion.nameRank);
            }
        }
    };
    const auto isSpecific = [&](const Suggestion &suggestion) {
        const std::vector<FewRoots> &peers = suggestion.nameRank >= 2 ? equal : similar;
        return peers[size_t(suggestion.earlier)].count <= 2
            && peers[size_t(suggestion.later)].count <= 2;
    };
    const auto checked = [](const Suggestion &suggestion) {
        return suggestion.nameOnly && suggestion.nameRank > 0;
    };
    // How many persons bear the family names, given names and initials of
    // the suggestions that ask: those names alone are counted, as pairs of
    // name and person sorted without repeats, then counted by name.
    std::vector<quint64> asked;
    for (const Suggestion &suggestion : suggestions) {
        if (suggestion.nameOnly && suggestion.nameRank > 0 && !suggestion.strong) {
            for (const int row : {suggestion.earlier, suggestion.later}) {
                const NameKeys &keys = names[size_t(row)];
                if (keys.family != 0) {
                    asked.insert(asked.end(), {keys.family, keys.given, keys.initial});
                }
            }
        }
    }
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    const auto isAsked = [&asked](quint64 key) {
        return std::binary_search(asked.cbegin(), asked.cend(), key);
    };
    std::vector<std::pair<quint64, int>> bearers;
    auto isPerson = std::vector<bool>(size_t(rowCount), false);
    qint64 persons = 0;
    for (int row = 0; !asked.empty() && row < rowCount; ++row) {
        const NameKeys &keys = names[size_t(row)];
        if (keys.family == 0) {
            continue;
        }
        const int person = root(row);
        if (!isPerson[size_t(person)]) {
            isPerson[size_t(person)] = true;
            ++persons;
        }
        for (const quint64 key : {keys.family, keys.given, keys.initial}) {
            if (isAsked(key)) {
                bearers.emplace_back(key, person);
            }
        }
    }
    std::sort(bearers.begin(), bearers.end());
    bearers.erase(std::unique(bearers.begin(), bearers.end()), bearers.end());
    std::vector<std::pair<quint64, int>> personsOfName;
    for (const auto &bearer : bearers) {
        if (personsOfName.empty() || personsOfName.back().first != bearer.first) {
            personsOfName.emplace_back(bearer.first, 0);
        }
        ++personsOfName.back().second;
    }
    std::vector<std::pair<quint64, int>>().swap(bearers);
    const auto personsOf = [&personsOfName](quint64 key) {
        const auto found =
            std::lower_bound(personsOfName.cbegin(), personsOfName.cend(), std::make_pair(key, 0));
        return found != personsOfName.cend() && found->first == key ? found->second : 0;
    };
    const auto commonness = [&](int row, int rank) {
        const NameKeys &keys = names[size_t(row)];
        if (keys.family == 0 || persons == 0) {
            return 1.0;
        }
        // Less the two persons of the suggestion, which bear the name both.
        const int family = personsOf(keys.family) - 2;
        const int given = personsOf(rank >= 2 ? keys.given : keys.initial) - 2;
        return double(std::max(family, 0)) * double(std::max(given, 0)) / double(persons);
    };
    // A family name one letter off another is a typo only where one of the
    // two is borne by no other person: "Nobene" beside a family "Nobeve" of
    // its own is another family. Names whose families agree in another
    // reading ("Krüger" and "Krueger", "Егоров" and "Egorov") are of one
    // family.
    const auto isTypoOfAFamily = [&](const Suggestion &suggestion) {
        const NameKeys &earlier = names[size_t(suggestion.earlier)];
        const NameKeys &later = names[size_t(suggestion.later)];
        const quint64 first = earlier.family;
        const quint64 second = later.family;
        const auto agree = [](quint64 a, quint64 b) { return a != 0 && a == b; };
        return first == second || first == 0 || second == 0 || agree(earlier.otherFamily, second)
            || agree(first, later.otherFamily) || agree(earlier.otherFamily, later.otherFamily)
            || std::min(personsOf(first), personsOf(second)) <= 1;
    };
    const auto isRare = [&](const Suggestion &suggestion) {
        return commonness(suggestion.earlier, suggestion.nameRank) <= MaxCommonness
            && commonness(suggestion.later, suggestion.nameRank) <= MaxCommonness;
    };
    std::vector<SpecificVerdict> verdicts(suggestions.size(), SpecificVerdict::Keep);
    // First the strong names alone: those that stay strong are one person
    // too (equal names, nothing against), which the weak ones then see.
    countPeers();
    for (size_t i = 0; i < suggestions.size(); ++i) {
        const Suggestion &suggestion = suggestions[i];
        if (checked(suggestion) && suggestion.strong) {
            if (isSpecific(suggestion)) {
                join(suggestion.earlier, suggestion.later);
            } else {
                verdicts[i] = SpecificVerdict::MakeWeak;
            }
        }
    }
    const auto isCommonWhereContradicted = [&](const Suggestion &suggestion) {
        return suggestion.contradicted && suggestion.nameRank >= 2
            && (commonness(suggestion.earlier, suggestion.nameRank) > MaxCommonnessContradicted
                || commonness(suggestion.later, suggestion.nameRank) > MaxCommonnessContradicted);
    };
    const auto isKept = [&](const Suggestion &suggestion) {
        return isSpecific(suggestion) && isTypoOfAFamily(suggestion)
            && (!suggestion.reachedElsewhere || isRare(suggestion))
            && !isCommonWhereContradicted(suggestion);
    };
    // Then the weak equal names, and those kept of rare names count as one
    // person for the similar names: "Pavel Egorov" on a work card and on a
    // phone, each reached its own way, beside "Павел Егоров" is one Pavel
    // Egorov twice, not two of them.
    countPeers();
    for (size_t i = 0; i < suggestions.size(); ++i) {
        const Suggestion &suggestion = suggestions[i];
        if (checked(suggestion) && !suggestion.strong && suggestion.nameRank >= 2) {
            if (isKept(suggestion)) {
                if (commonness(suggestion.earlier, suggestion.nameRank) <= MaxCommonnessJoined
                    && commonness(suggestion.later, suggestion.nameRank) <= MaxCommonnessJoined) {
                    join(suggestion.earlier, suggestion.later);
                }
            } else {
                verdicts[i] = SpecificVerdict::MakeWeak;
            }
        }
    }
    countPeers();
    for (size_t i = 0; i < suggestions.size(); ++i) {
        const Suggestion &suggestion = suggestions[i];
        if (checked(suggestion) && !suggestion.strong && suggestion.nameRank < 2
            && !isKept(suggestion)) {
            verdicts[i] = SpecificVerdict::MakeWeak;
        }
    }
    return verdicts;
}

bool isNameOnly(const Match &match)
{
    return match.reasons.size() == 1 && match.reasons.constFirst() == Match::NameMatch;
}

bool sharesData(const Match &match)
{
    return match.confidence == Match::Strong
        && (!match.matchedEmails.isEmpty() || !match.matchedPhoneNumbers.isEmpty());
}

// Applies @p verdicts to @p match: false when it is to be dropped.
bool applyVerdict(SpecificVerdict verdict, Match *match)
{
    if (verdict == SpecificVerdict::Keep) {
        return true;
    }
    // A strong name alone that others share too is still worth a look; a
    // weak one among many is noise.
    if (match->confidence == Match::Strong) {
        match->confidence = Match::Weak;
        return true;
    }
    return false;
}

} // namespace

QList<Match> searchWithRules(const MatchRules &rules, QAbstractItemModel *model)
{
    const MatchRulesPrivate *d = MatchRulesPrivate::get(rules);
    const int rowCount = model->rowCount();
    // The contacts and the model are read here, on the model's thread. The
    // rest (folding and keying what was read, sorting the keys, comparing the
    // candidate pairs) reads nothing else and is spread over a few threads.
    // Each row's profile, each key and each comparison is what one thread
    // would make of it, and the keys and matches are put in order afterwards,
    // so the result does not depend on the threads or on which did what.
    auto values = std::vector<PersonValues>(size_t(rowCount));
    // Rows by a hash of each key rather than by the key itself: sorting
    // numbers is much cheaper than a hash table of strings, and two keys that
    // hash alike only add a candidate pair, which the comparison rejects. Each
    // entry is the key's hash in the high bits and the row in the low ones.
    int rowBits = 1;
    while (rowBits < 31 && (1 << rowBits) < rowCount) {
        ++rowBits;
    }
    const quint64 rowMask = (quint64(1) << rowBits) - 1;
    const int threadCount = threadsFor(rowCount);
    auto keysOfThread = std::vector<std::vector<quint64>>(size_t(threadCount));
    // The other threads fold blocks of rows as soon as this one has read
    // them; this one joins in once it has read every row.
    constexpr int BlockRows = 512;
    const int blockCount = (rowCount + BlockRows - 1) / BlockRows;
    // How many rows thread 0 has read; the folding threads sleep on the
    // condition until their block is read instead of polling for it, so a
    // search over many rows leaves the cores to the reader.
    int rowsRead = 0;
    std::mutex rowsReadMutex;
    std::condition_variable rowsReadChanged;
    std::atomic<int> nextBlock{0};
    // The profiles by block of rows, each made by the thread that folds the
    // block: no thread makes room for all of them before the reading starts.
    auto profileBlocks = std::vector<std::vector<PersonProfile>>(size_t(blockCount));
    auto profileOf = [&profileBlocks](size_t row) -> const PersonProfile & {
        return profileBlocks[row / BlockRows][row % BlockRows];
    };
    auto namesOfRows = std::vector<NameKeys>(size_t(rowCount));
    // Which thread folded which block: it releases them too, into its own heap.
    auto blocksOfThread = std::vector<std::vector<int>>(size_t(threadCount));
    auto keyBlocks = [&](int thread) {
        // Only full parses are cached, so a cache per thread changes no answer.
        MatchRulesPrivate::PhoneCache phoneCache;
        std::vector<quint64> &rowsByKey = keysOfThread[size_t(thread)];
        rowsByKey.reserve(size_t(rowCount / threadCount) * 6);
        std::vector<quint64> keys;
        for (int block = nextBlock++; block < blockCount; block = nextBlock++) {
            const int begin = block * BlockRows;
            const int end = std::min(rowCount, begin + BlockRows);
            blocksOfThread[size_t(thread)].push_back(block);
            {
                std::unique_lock<std::mutex> lock(rowsReadMutex);
                rowsReadChanged.wait(lock, [&] { return rowsRead >= end; });
            }
            std::vector<PersonProfile> &profiles = profileBlocks[size_t(block)];
            profiles.reserve(size_t(end - begin));
            for (int row = begin; row < end; ++row) {
                profiles.push_back(d->profile(values[size_t(row)], &phoneCache));
                const PersonProfile &profile = profiles.back();
                namesOfRows[size_t(row)] = MatchRulesPrivate::nameKeys(profile);
                // Released while the contact's strings are still in this
                // core's cache, in place rather than by assigning an empty copy.
                values[size_t(row)].~PersonValues();
                new (&values[size_t(row)]) PersonValues();
                keys.clear();
                d->appendCandidateKeys(profile, &keys);
                for (const quint64 key : keys) {
                    rowsByKey.push_back((key & ~rowMask) | quint64(row));
                }
            }
        }
    };
    onThreads(threadCount, [&](int thread) {
        if (thread == 0) {
            for (int row = 0; row < rowCount; ++row) {
                d->readValues(contactAt(model->index(row, 0)), &values[size_t(row)]);
                if ((row + 1) % BlockRows == 0 || row + 1 == rowCount) {
                    {
                        const std::lock_guard<std::mutex> lock(rowsReadMutex);
                        rowsRead = row + 1;
                    }
                    rowsReadChanged.notify_all();
                }
            }
        }
        keyBlocks(thread);
    });
    std::vector<quint64> rowsByKey = sortSpread(&keysOfThread, threadCount);

    // The candidate pairs of each range of keys, a range beginning where a
    // key does: every thread pairs whole runs of rows under one key.
    auto keyRunStart = [&](size_t i) {
        while (i > 0 && i < rowsByKey.size()
               && (rowsByKey[i] & ~rowMask) == (rowsByKey[i - 1] & ~rowMask)) {
            ++i;
        }
        return std::min(i, rowsByKey.size());
    };
    auto pairsOfThread = std::vector<std::vector<quint64>>(size_t(threadCount));
    inRanges(qsizetype(rowsByKey.size()), threadCount,
             [&](int range, qsizetype from, qsizetype to) {
                 std::vector<quint64> &pairs = pairsOfThread[size_t(range)];
                 const size_t last = keyRunStart(size_t(to));
                 for (size_t begin = keyRunStart(size_t(from)); begin < last;) {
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
             });
    std::vector<quint64>().swap(rowsByKey);
    std::vector<quint64> pairs = sortSpread(&pairsOfThread, threadCount);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    // The pairs that match, with their position in the pairs and how well
    // their names agree, by range.
    struct FoundMatch
    {
        size_t position;
        Match match;
        int nameRank;
        bool reachedElsewhere;
    };
    using Found = std::vector<FoundMatch>;
    const int compareThreads = threadsFor(qsizetype(pairs.size()));
    auto foundInRange = std::vector<Found>(size_t(compareThreads));
    inRanges(qsizetype(pairs.size()), compareThreads,
             [&](int range, qsizetype begin, qsizetype end) {
                 Found &found = foundInRange[size_t(range)];
                 for (auto i = begin; i < end; ++i) {
                     const quint64 pair = pairs[size_t(i)];
                     const PersonProfile &earlier = profileOf(size_t(pair & 0xffffffffu));
                     const PersonProfile &later = profileOf(size_t(pair >> 32));
                     Match match = d->compare(earlier, later);
                     if (!match.reasons.isEmpty()) {
                         const int rank = match.reasons.constFirst() == Match::NameMatch
                             ? d->nameRank(earlier, later)
                             : 0;
                         const bool elsewhere = MatchRulesPrivate::reachedElsewhere(earlier, later);
                         found.push_back(FoundMatch{size_t(i), std::move(match), rank, elsewhere});
                     }
                 }
             });
    onThreads(threadCount, [&](int thread) {
        for (const int block : blocksOfThread[size_t(thread)]) {
            std::vector<PersonProfile>().swap(profileBlocks[size_t(block)]);
        }
    });

    std::vector<Suggestion> suggestions;
    for (const Found &range : foundInRange) {
        for (const FoundMatch &entry : range) {
            const quint64 pair = pairs[entry.position];
            suggestions.push_back(Suggestion{
                int(pair & 0xffffffffu), int(pair >> 32), entry.nameRank, isNameOnly(entry.match),
                sharesData(entry.match), entry.match.confidence == Match::Strong,
                entry.reachedElsewhere, !entry.match.contradictions.isEmpty()});
        }
    }
    const std::vector<SpecificVerdict> verdicts = specificVerdicts(suggestions, namesOfRows);

    QList<Match> found;
    QHash<int, QPersistentModelIndex> persistentRows;
    auto persistentRow = [&](int row) {
        auto known = persistentRows.find(row);
        if (known == persistentRows.end()) {
            known = persistentRows.insert(row, QPersistentModelIndex(model->index(row, 0)));
        }
        return known.value();
    };
    size_t next = 0;
    for (Found &range : foundInRange) {
        for (FoundMatch &entry : range) {
            if (!applyVerdict(verdicts[next++], &entry.match)) {
                continue;
            }
            const quint64 pair = pairs[entry.position];
            entry.match.indexA = persistentRow(int(pair & 0xffffffffu));
            entry.match.indexB = persistentRow(int(pair >> 32));
            found.append(entry.match);
        }
    }
    return found;
}

QList<Match> searchDuplicatesWithRules(const MatchRules &rules, QAbstractItemModel *model,
                                       const QModelIndex &person)
{
    // Whether a name is specific depends on the whole book, so the one
    // person's duplicates are those of the whole search that name it: the
    // same answer as the full search, for about its cost.
    QList<Match> found;
    for (const Match &match : searchWithRules(rules, model)) {
        if (match.indexA.row() == person.row() || match.indexB.row() == person.row()) {
            found.append(match);
        }
    }
    return found;
}

QList<Match> specificMatches(const MatchRules &rules, QAbstractItemModel *model,
                             const QList<Match> &matches)
{
    const MatchRulesPrivate *d = MatchRulesPrivate::get(rules);
    MatchRulesPrivate::PhoneCache phoneCache;
    QHash<int, PersonProfile> profiles;
    const auto profileOf = [&](int row) -> const PersonProfile & {
        auto known = profiles.find(row);
        if (known == profiles.end()) {
            known = profiles.insert(row, d->profile(contactAt(model->index(row, 0)), &phoneCache));
        }
        return known.value();
    };
    const int rowCount = model->rowCount();
    auto names = std::vector<NameKeys>(size_t(rowCount));
    for (int row = 0; row < rowCount; ++row) {
        names[size_t(row)] = MatchRulesPrivate::nameKeys(profileOf(row));
    }
    std::vector<Suggestion> suggestions;
    suggestions.reserve(size_t(matches.size()));
    for (const Match &match : matches) {
        const int a = match.indexA.row();
        const int b = match.indexB.row();
        const int rank = !match.reasons.isEmpty() && match.reasons.constFirst() == Match::NameMatch
            ? d->nameRank(profileOf(a), profileOf(b))
            : 0;
        suggestions.push_back(Suggestion{
            a, b, rank, isNameOnly(match), sharesData(match), match.confidence == Match::Strong,
            MatchRulesPrivate::reachedElsewhere(profileOf(a), profileOf(b)),
            !match.contradictions.isEmpty()});
    }
    const std::vector<SpecificVerdict> verdicts = specificVerdicts(suggestions, names);
    QList<Match> kept;
    for (int i = 0; i < matches.size(); ++i) {
        Match match = matches.at(i);
        if (applyVerdict(verdicts[size_t(i)], &match)) {
            kept.append(match);
        }
    }
    return kept;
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
        return Amity::isPersonUri(uri) ? persons.values(uri) : QStringList{uri};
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
