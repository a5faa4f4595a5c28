#include "duplicatesfinder.h"
#include "duplicatesfinder_p.h"
#include "rulessearch_p.h"

#include "amitycore_debug.h"

#include <amity/personsmodel.h>

#include <QHash>
#include <QVector>

#include <algorithm>
#include <iterator>
#include <vector>

namespace Amity
{

namespace
{

// Persons whose names are strings are grouped by the name, so that the search
// costs time in proportion to the persons and the matches, not to the pairs:
//  - two string names match exactly when they are equal strings, so a person
//    is compared only with the earlier members of its name class;
//  - a person without a name (an invalid variant) matches nobody: matchAt()
//    rejects it as the first contact, and no valid variant equals an invalid one;
//  - a name of any other type may still equal strings through QVariant's
//    conversions, and not symmetrically, so those persons are compared through
//    matchAt() with one representative of each distinct string, in the
//    direction the pairwise rule uses (the later row's contact first), and
//    pairwise among themselves.
// Every candidate pair is finally put to matchAt(), which gives the reasons.
class NameIndex
{
public:
    explicit NameIndex(int rowCount)
    {
        m_contacts.reserve(rowCount);
        m_rowNames.reserve(size_t(rowCount));
        m_exactNames.reserve(rowCount);
        // At most one name per row: the table never grows and stays at most half full.
        int bits = 4;
        while (bits < 31 && (qint64(1) << bits) < qint64(rowCount) * 2) {
            ++bits;
        }
        m_slotShift = 32 - bits;
        m_firstOfHash.resize(size_t(1) << bits);
    }

    // Reads the next row's contact and the kind and hash value of its name.
    // All rows are read before any is added: adding then walks the rows in
    // order and can fetch the table entry of a later row ahead of its turn,
    // which at 100,000 persons would otherwise be a cache miss per name.
    void readRow(const AbstractContact::Ptr &contact);
    // Asks the processor to fetch the table entry that adding @p row will read.
    void prefetch(int row) const;
    // Adds @p row, read before, and returns the earlier rows it may match,
    // ascending. Rows are added in order.
    QVector<int> addRow(int row);

    const AbstractContact::Ptr &contact(int row) const
    {
        return m_contacts.at(row);
    }

private:
    using NameHash = decltype(qHash(QString()));

    enum class NameKind : quint8 {
        None,   // no name: an invalid variant
        Null,   // a null string
        Empty,  // an empty string that is not null
        String, // any other string
        Other,  // a valid variant of another type
    };
    struct RowName
    {
        // Of Empty and String names.
        NameHash hash = 0;
        NameKind kind = NameKind::None;
    };

    // Rows whose names are the very same QString, null-ness included: every
    // QVariant conversion sees them alike, so one of them stands for all when
    // compared with names of other types. Equal strings that differ only in
    // being null or empty are two exact names of one class: the null name and
    // the empty name are each other's sibling; every other class has one
    // exact name.
    //
    // Most names occur once, so a name costs no heap block of its own until
    // it occurs again, and the index keeps no reference to the name strings:
    // names are found by their hash value and told apart, on the rare equal
    // hash, by the representative's name. At 100,000 persons the release of
    // one heap block and one string reference per name, each a cache miss,
    // cost as much as the search itself.
    struct ExactName
    {
        int representative = -1;
        int sibling = -1;
        // The next name with the same hash value, or -1.
        int nextWithHash = -1;
        // Rows after the representative, ascending.
        QVector<int> laterRows;
        // Rows with names of other types, seen before the latest row of this
        // name, that this name equals; m_others up to othersChecked is done.
        QVector<int> matchingOthers;
        int othersChecked = 0;
    };

    QVector<int> addStringRow(int row);
    QVector<int> addOtherRow(int row);
    int exactNameFor(int row);
    int newExactName(int row);
    // The exact name equal to @p name, or to the name of @p row when @p name is null.
    int findExactName(NameHash hash, const QString *name, int row) const;
    QString nameOf(int row) const
    {
        return m_contacts.at(row)->customProperty(AbstractContact::NameProperty).toString();
    }
    size_t slotOf(NameHash hash) const
    {
        // Fibonacci hashing: the high bits of the product spread any hash values.
        return size_t(quint32(hash * 0x9e3779b9u) >> m_slotShift);
    }
    void appendRows(const ExactName &exact, QVector<int> &rows) const;
    bool matches(int first, int second) const
    {
        return !Match::matchAt(m_contacts.at(first), m_contacts.at(second)).isEmpty();
    }

    // The first exact name whose hash value is @p hash, or -1.
    int firstOfHash(NameHash hash) const;
    // Makes @p index the first exact name of @p hash and returns the one it
    // replaces there, or -1.
    int setFirstOfHash(NameHash hash, int index);

    QVector<AbstractContact::Ptr> m_contacts;
    std::vector<RowName> m_rowNames;
    QVector<ExactName> m_exactNames;
    // Hash value of a non-null name to the first exact name with that value,
    // open addressing in one block: a table of nodes, one heap block each,
    // costs a cache miss per name to fill and another to release at 100,000.
    struct HashSlot
    {
        NameHash hash = 0;
        // The exact name's index plus one; 0 for a free slot.
        int exactNamePlusOne = 0;
    };
    std::vector<HashSlot> m_firstOfHash;
    int m_slotShift = 28;
    int m_nullName = -1;
    // Rows whose names are valid but not strings.
    QVector<int> m_others;
};

void NameIndex::readRow(const AbstractContact::Ptr &contact)
{
    m_contacts.append(contact);
    const QVariant name =
        contact ? contact->customProperty(AbstractContact::NameProperty) : QVariant();
    RowName rowName;
    if (!name.isValid()) {
        rowName.kind = NameKind::None;
    } else if (name.userType() != QMetaType::QString) {
        rowName.kind = NameKind::Other;
    } else {
        const QString &text = *static_cast<const QString *>(name.constData());
        if (text.isNull()) {
            rowName.kind = NameKind::Null;
        } else {
            rowName.kind = text.isEmpty() ? NameKind::Empty : NameKind::String;
            rowName.hash = qHash(text);
        }
    }
    m_rowNames.push_back(rowName);
}

void NameIndex::prefetch(int row) const
{
#if defined(__GNUC__)
    // Whatever the kind of name: GCC drops a prefetch that depends on a branch.
    if (row < int(m_rowNames.size())) {
        __builtin_prefetch(m_firstOfHash.data() + slotOf(m_rowNames[size_t(row)].hash));
    }
#else
    Q_UNUSED(row)
#endif
}

QVector<int> NameIndex::addRow(int row)
{
    switch (m_rowNames[size_t(row)].kind) {
    case NameKind::None:
        return {};
    case NameKind::Other:
        return addOtherRow(row);
    default:
        return addStringRow(row);
    }
}

void NameIndex::appendRows(const ExactName &exact, QVector<int> &rows) const
{
    rows.append(exact.representative);
    rows += exact.laterRows;
}

QVector<int> NameIndex::addStringRow(int row)
{
    const int exactIndex = exactNameFor(row);
    ExactName &exact = m_exactNames[exactIndex];
    for (; exact.othersChecked < m_others.size(); ++exact.othersChecked) {
        const int other = m_others.at(exact.othersChecked);
        if (matches(exact.representative, other)) {
            exact.matchingOthers.append(other);
        }
    }

    QVector<int> candidates;
    if (exact.representative != row) {
        candidates.append(exact.representative);
        candidates += exact.laterRows;
        exact.laterRows.append(row);
    }
    if (exact.sibling >= 0) {
        QVector<int> siblingRows;
        appendRows(m_exactNames.at(exact.sibling), siblingRows);
        QVector<int> classRows;
        classRows.reserve(candidates.size() + siblingRows.size());
        std::merge(candidates.cbegin(), candidates.cend(), siblingRows.cbegin(), siblingRows.cend(),
                   std::back_inserter(classRows));
        candidates.swap(classRows);
    }
    if (!exact.matchingOthers.isEmpty()) {
        QVector<int> merged;
        merged.reserve(candidates.size() + exact.matchingOthers.size());
        std::merge(candidates.cbegin(), candidates.cend(), exact.matchingOthers.cbegin(),
                   exact.matchingOthers.cend(), std::back_inserter(merged));
        candidates.swap(merged);
    }
    return candidates;
}

QVector<int> NameIndex::addOtherRow(int row)
{
    QVector<int> candidates;
    for (int other : qAsConst(m_others)) {
        if (matches(row, other)) {
            candidates.append(other);
        }
    }
    for (const ExactName &exact : qAsConst(m_exactNames)) {
        if (matches(row, exact.representative)) {
            appendRows(exact, candidates);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    m_others.append(row);
    return candidates;
}

int NameIndex::firstOfHash(NameHash hash) const
{
    const size_t mask = m_firstOfHash.size() - 1;
    for (size_t slot = slotOf(hash);; slot = (slot + 1) & mask) {
        const HashSlot &entry = m_firstOfHash[slot];
        if (entry.exactNamePlusOne == 0) {
            return -1;
        }
        if (entry.hash == hash) {
            return entry.exactNamePlusOne - 1;
        }
    }
}

int NameIndex::setFirstOfHash(NameHash hash, int index)
{
    const size_t mask = m_firstOfHash.size() - 1;
    for (size_t slot = slotOf(hash);; slot = (slot + 1) & mask) {
        HashSlot &entry = m_firstOfHash[slot];
        if (entry.exactNamePlusOne == 0) {
            entry.hash = hash;
            entry.exactNamePlusOne = index + 1;
            return -1;
        }
        if (entry.hash == hash) {
            const int replaced = entry.exactNamePlusOne - 1;
            entry.exactNamePlusOne = index + 1;
            return replaced;
        }
    }
}

int NameIndex::findExactName(NameHash hash, const QString *name, int row) const
{
    // The row's own name is read again only when another name has its hash value.
    QString rowName;
    for (int index = firstOfHash(hash); index >= 0; index = m_exactNames.at(index).nextWithHash) {
        if (!name) {
            rowName = nameOf(row);
            name = &rowName;
        }
        // The representative's name is a non-null string: it was indexed as one.
        if (nameOf(m_exactNames.at(index).representative) == *name) {
            return index;
        }
    }
    return -1;
}

int NameIndex::exactNameFor(int row)
{
    const RowName &rowName = m_rowNames[size_t(row)];
    if (rowName.kind == NameKind::Null) {
        if (m_nullName < 0) {
            m_nullName = newExactName(row);
            // A null name joins the class of the empty string, as QString holds them equal.
            const QString empty(QLatin1String(""));
            const int emptyName = findExactName(qHash(empty), &empty, row);
            if (emptyName >= 0) {
                m_exactNames[m_nullName].sibling = emptyName;
                m_exactNames[emptyName].sibling = m_nullName;
            }
        }
        return m_nullName;
    }
    const int known = findExactName(rowName.hash, nullptr, row);
    if (known >= 0) {
        return known;
    }
    const int created = newExactName(row);
    m_exactNames[created].nextWithHash = setFirstOfHash(rowName.hash, created);
    if (rowName.kind == NameKind::Empty && m_nullName >= 0) {
        m_exactNames[created].sibling = m_nullName;
        m_exactNames[m_nullName].sibling = created;
    }
    return created;
}

int NameIndex::newExactName(int row)
{
    ExactName exact;
    exact.representative = row;
    m_exactNames.append(exact);
    // At most one per row of the model, whose rows are ints.
    return int(m_exactNames.size()) - 1;
}

} // namespace

DuplicatesFinderPrivate::DuplicatesFinderPrivate(QAbstractItemModel *model)
    : model(model)
{
}

AbstractContact::Ptr DuplicatesFinderPrivate::contactAt(const QModelIndex &index) const
{
    return index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
}

QModelIndex DuplicatesFinderPrivate::indexForPersonUri(const QString &personUri) const
{
    if (auto personsModel = qobject_cast<PersonsModel *>(model.data())) {
        return personsModel->indexForPersonUri(personUri);
    }
    const QModelIndexList found = model->match(model->index(0, 0), PersonsModel::PersonUriRole,
                                               personUri, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.constFirst();
}

QList<Match> DuplicatesFinderPrivate::searchAll() const
{
    QList<Match> found;
    const int rowCount = model->rowCount();
    NameIndex names(rowCount);
    // Created only for rows that take part in a match, and then once.
    QVector<QPersistentModelIndex> persistentRows(rowCount);
    auto persistentRow = [&](int row) {
        QPersistentModelIndex &index = persistentRows[row];
        if (!index.isValid()) {
            index = QPersistentModelIndex(model->index(row, 0));
        }
        return index;
    };

    for (int row = 0; row < rowCount; ++row) {
        names.readRow(contactAt(model->index(row, 0)));
    }
    // About the rows whose table entries a few hundred nanoseconds of adding take.
    constexpr int PrefetchAhead = 8;
    for (int row = 0; row < rowCount; ++row) {
        names.prefetch(row + PrefetchAhead);
        const QVector<int> candidates = names.addRow(row);
        for (int earlier : candidates) {
            const QList<Match::MatchReason> reasons =
                Match::matchAt(names.contact(row), names.contact(earlier));
            if (!reasons.isEmpty()) {
                found.append(Match(reasons, persistentRow(row), persistentRow(earlier)));
            }
        }
    }
    return found;
}

QList<Match> DuplicatesFinderPrivate::searchDuplicatesOf(const QString &personUri) const
{
    QList<Match> found;
    const QModelIndex personIndex = indexForPersonUri(personUri);
    if (!personIndex.isValid()) {
        qCDebug(AMITY_LOG) << "no person to find duplicates of:" << personUri;
        return found;
    }
    const AbstractContact::Ptr person = contactAt(personIndex);
    const QPersistentModelIndex personRow(personIndex);
    const QVariant uri(personUri);
    const int rowCount = model->rowCount();
    for (int row = 0; row < rowCount; ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(PersonsModel::PersonUriRole) == uri) {
            continue;
        }
        const QList<Match::MatchReason> reasons = Match::matchAt(person, contactAt(index));
        if (!reasons.isEmpty()) {
            found.append(Match(reasons, personRow, QPersistentModelIndex(index)));
        }
    }
    return found;
}

DuplicatesFinder::DuplicatesFinder(QAbstractItemModel *model, QObject *parent)
    : Job(parent)
    , d_ptr(new DuplicatesFinderPrivate(model))
{
}

DuplicatesFinder::~DuplicatesFinder() = default;

void DuplicatesFinder::setSpecificPerson(const QString &personUri)
{
    Q_D(DuplicatesFinder);
    d->specificPersonUri = personUri;
}

void DuplicatesFinder::setMatchRules(const MatchRules &rules)
{
    Q_D(DuplicatesFinder);
    d->rules = rules;
}

MatchRules DuplicatesFinder::matchRules() const
{
    Q_D(const DuplicatesFinder);
    return d->rules;
}

QList<Match> DuplicatesFinder::results() const
{
    Q_D(const DuplicatesFinder);
    return d->matches;
}

void DuplicatesFinder::start()
{
    Q_D(const DuplicatesFinder);
    // The slots are named through the meta-object system; the search runs from
    // the event loop, so start() returns before any result exists.
    const char *search = d->specificPersonUri.isEmpty() ? "doSearch" : "doSpecificSearch";
    QMetaObject::invokeMethod(this, search, Qt::QueuedConnection);
}

void DuplicatesFinder::doSearch()
{
    Q_D(DuplicatesFinder);
    d->matches.clear();
    if (!d->model) {
        qCWarning(AMITY_LOG) << "finding duplicates without a model";
    } else {
        if (d->model->rowCount() == 0) {
            qCWarning(AMITY_LOG) << "finding duplicates on empty model!";
        }
        d->matches = withoutKeptApart(d->rules.isExactName() ? d->searchAll()
                                                             : searchWithRules(d->rules, d->model));
    }
    emitResult();
}

void DuplicatesFinder::doSpecificSearch()
{
    Q_D(DuplicatesFinder);
    d->matches.clear();
    if (!d->model) {
        qCWarning(AMITY_LOG) << "finding duplicates without a model";
    } else {
        d->matches = withoutKeptApart(
            d->rules.isExactName()
                ? d->searchDuplicatesOf(d->specificPersonUri)
                : searchDuplicatesWithRules(d->rules, d->model,
                                            d->indexForPersonUri(d->specificPersonUri)));
    }
    emitResult();
}

} // namespace Amity
