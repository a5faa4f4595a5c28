#include "duplicatesfinder.h"
#include "duplicatesfinder_p.h"
#include "rulessearch_p.h"

#include "amitycore_debug.h"

#include <amity/personsmodel.h>

#include <QHash>
#include <QVector>

#include <algorithm>
#include <iterator>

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
    }

    // Registers the next row and returns the earlier rows it may match, ascending.
    QVector<int> addRow(const AbstractContact::Ptr &contact);

    const AbstractContact::Ptr &contact(int row) const
    {
        return m_contacts.at(row);
    }

private:
    // Rows whose names are the very same QString, null-ness included: every
    // QVariant conversion sees them alike, so one of them stands for all when
    // compared with names of other types. Equal strings that differ only in
    // being null or empty are two exact names of one class.
    struct ExactName {
        int representative = -1;
        int nameClass = -1;
        QVector<int> rows;
        // Rows with names of other types, seen before the latest row of this
        // name, that this name equals; m_others up to othersChecked is done.
        QVector<int> matchingOthers;
        int othersChecked = 0;
    };

    QVector<int> addStringRow(int row, const QString &name);
    QVector<int> addOtherRow(int row);
    int exactNameFor(int row, const QString &name);
    int newExactName(int row, const QString &name);
    bool matches(int first, int second) const
    {
        return !Match::matchAt(m_contacts.at(first), m_contacts.at(second)).isEmpty();
    }

    QVector<AbstractContact::Ptr> m_contacts;
    // Rows by equal string names; a null and an empty string are equal.
    QVector<QVector<int>> m_classRows;
    QHash<QString, int> m_classOfName;
    QVector<ExactName> m_exactNames;
    QHash<QString, int> m_exactNameOf;
    int m_nullName = -1;
    // Rows whose names are valid but not strings.
    QVector<int> m_others;
};

QVector<int> NameIndex::addRow(const AbstractContact::Ptr &contact)
{
    const int row = m_contacts.size();
    m_contacts.append(contact);
    const QVariant name = contact ? contact->customProperty(AbstractContact::NameProperty) : QVariant();
    if (!name.isValid()) {
        return {};
    }
    if (name.userType() == QMetaType::QString) {
        return addStringRow(row, name.value<QString>());
    }
    return addOtherRow(row);
}

QVector<int> NameIndex::addStringRow(int row, const QString &name)
{
    ExactName &exact = m_exactNames[exactNameFor(row, name)];
    for (; exact.othersChecked < m_others.size(); ++exact.othersChecked) {
        const int other = m_others.at(exact.othersChecked);
        if (matches(exact.representative, other)) {
            exact.matchingOthers.append(other);
        }
    }

    QVector<int> &classRows = m_classRows[exact.nameClass];
    QVector<int> candidates;
    candidates.reserve(classRows.size() + exact.matchingOthers.size());
    std::merge(classRows.cbegin(), classRows.cend(), exact.matchingOthers.cbegin(), exact.matchingOthers.cend(),
               std::back_inserter(candidates));
    classRows.append(row);
    exact.rows.append(row);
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
            candidates += exact.rows;
        }
    }
    std::sort(candidates.begin(), candidates.end());
    m_others.append(row);
    return candidates;
}

int NameIndex::exactNameFor(int row, const QString &name)
{
    if (name.isNull()) {
        if (m_nullName < 0) {
            m_nullName = newExactName(row, name);
        }
        return m_nullName;
    }
    const auto known = m_exactNameOf.constFind(name);
    if (known != m_exactNameOf.cend()) {
        return known.value();
    }
    const int created = newExactName(row, name);
    m_exactNameOf.insert(name, created);
    return created;
}

int NameIndex::newExactName(int row, const QString &name)
{
    ExactName exact;
    exact.representative = row;
    // A null name joins the class of the empty string: QHash, like QString, holds them equal.
    exact.nameClass = m_classOfName.value(name, -1);
    if (exact.nameClass < 0) {
        exact.nameClass = m_classRows.size();
        m_classOfName.insert(name, exact.nameClass);
        m_classRows.append(QVector<int>());
    }
    m_exactNames.append(exact);
    return m_exactNames.size() - 1;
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
    const QModelIndexList found =
        model->match(model->index(0, 0), PersonsModel::PersonUriRole, personUri, 1, Qt::MatchExactly);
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
        const QVector<int> candidates = names.addRow(contactAt(model->index(row, 0)));
        for (int earlier : candidates) {
            const QList<Match::MatchReason> reasons = Match::matchAt(names.contact(row), names.contact(earlier));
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
        d->matches = withoutKeptApart(d->rules.isExactName() ? d->searchAll() : searchWithRules(d->rules, d->model));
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
        d->matches = withoutKeptApart(d->rules.isExactName()
                                          ? d->searchDuplicatesOf(d->specificPersonUri)
                                          : searchDuplicatesWithRules(d->rules, d->model,
                                                                      d->indexForPersonUri(d->specificPersonUri)));
    }
    emitResult();
}

} // namespace Amity
