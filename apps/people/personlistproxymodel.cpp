/*
 * Keeps a flat, sorted and filtered list over the top-level rows of a source model. Three tables
 * carry it: m_sourceRows caches key, URI and search result by source row, m_rows lists the shown
 * source rows in order, and m_positions is the inverse of m_rows. Source signals first bring the
 * cache up to date, then removeRowsNotIn(), reorder() and insertRowsOf() change the shown rows and
 * announce it. While runs of rows are being announced, m_transition describes the half-changed
 * list, and rowCount() and both mappings answer from it. The tables must follow the source's row
 * numbers before anything is compared or announced.
 */
#include "personlistproxymodel.h"

#include <amity/displayname.h>
#include <amity/personsmodel.h>
#include <amity/translation.h>

#include <algorithm>
#include <iterator>

namespace AmityPeople
{

namespace
{
// A change of more shown rows than this is announced as one dataChanged()
// over the rows between the first and the last of them, not row by row.
constexpr int s_preciseChanges = 64;
} // namespace

PersonListProxyModel::PersonListProxyModel(QObject *parent)
    : QAbstractProxyModel(parent)
{
    // The options go into the sort keys, so they are set before the first key is made; keys made
    // under different options would not compare.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
}

PersonListProxyModel::~PersonListProxyModel() = default;

// The one place that decides the listed text: readRow() sorts by it, data() shows it, and
// searchFields() falls back to it.
QString PersonListProxyModel::displayName(const QModelIndex &sourceIndex)
{
    const QString name = Amity::displayName(sourceIndex);
    if (!name.isEmpty()) {
        return name;
    }
    return Amity::translateWithContext("@item:inlistbox person without any name", "(no name)");
}

QString PersonListProxyModel::filterText() const
{
    return m_search.text();
}

// The new search must be in place before refilter(), which tests the rows with it. The signal
// comes last, so listeners already see the new rows.
void PersonListProxyModel::setFilterText(const QString &text)
{
    if (text == m_search.text()) {
        return;
    }
    m_search = Amity::PersonSearch(text);
    refilter();
    Q_EMIT filterTextChanged();
}

Amity::PersonSearch PersonListProxyModel::search() const
{
    return m_search;
}

void PersonListProxyModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // The handles are kept because most of these connections go to lambdas, which cannot be
    // disconnected by naming a slot.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Connected after the base class has taken the source: slots run in the order of
        // connection, so the base class drops a destroyed source before rebuild() asks for it.
        connectSource(source);
    }
    rebuild();
    endResetModel();
}

void PersonListProxyModel::connectSource(QAbstractItemModel *source)
{
    // Moves and layout changes of the source (the persons model makes
    // neither) are followed as resets, which is always right.
    const auto aboutToReset = [this] {
        // The flag pairs the signals: a second announcement inside a running reset begins no
        // second one, and an end without a beginning is ignored.
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    };
    const auto reset = [this] {
        if (m_resetting) {
            m_resetting = false;
            rebuild();
            endResetModel();
        }
    };
    // Columns of the contact rows are not shown.
    const auto topAboutToReset = [aboutToReset](const QModelIndex &parent) {
        if (!parent.isValid()) {
            aboutToReset();
        }
    };
    const auto topReset = [reset](const QModelIndex &parent) {
        if (!parent.isValid()) {
            reset();
        }
    };
    // An insertion is handled once the source has the rows. A removal needs both signals: the
    // first hides the rows while they can still be read, the second renumbers what is left.
    m_connections = {
        connect(source, &QAbstractItemModel::rowsInserted, this,
                &PersonListProxyModel::sourceRowsInserted),
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &PersonListProxyModel::sourceRowsAboutToBeRemoved),
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                &PersonListProxyModel::sourceRowsRemoved),
        connect(source, &QAbstractItemModel::dataChanged, this,
                &PersonListProxyModel::sourceDataChanged),
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, aboutToReset),
        connect(source, &QAbstractItemModel::modelReset, this, reset),
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, aboutToReset),
        connect(source, &QAbstractItemModel::layoutChanged, this, reset),
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, aboutToReset),
        connect(source, &QAbstractItemModel::rowsMoved, this, reset),
        connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, topAboutToReset),
        connect(source, &QAbstractItemModel::columnsInserted, this, topReset),
        connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, topAboutToReset),
        connect(source, &QAbstractItemModel::columnsRemoved, this, topReset),
        connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, aboutToReset),
        connect(source, &QAbstractItemModel::columnsMoved, this, reset),
        // The base class lets go of a source that is destroyed; so do the
        // rows, quietly as QSortFilterProxyModel does: the owner of both may
        // be going too, and nothing may be shown through a source that is gone.
        connect(source, &QObject::destroyed, this,
                [this] {
                    m_resetting = false;
                    rebuild();
                }),
    };
}

// Reads the whole source anew and emits nothing itself, so setSourceModel() and the reset handlers
// call it between beginResetModel() and endResetModel(). Without a source all tables become empty.
void PersonListProxyModel::rebuild()
{
    m_transition.reset();
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    m_sourceRows.assign(std::size_t(rows), SourceRow());
    std::vector<int> shown;
    shown.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        readRow(row);
        if (m_sourceRows[std::size_t(row)].accepted) {
            shown.push_back(row);
        }
    }
    // Sorting waits until every row has its key. Source rows named d, a, c and b, with c not found
    // by the search, give m_rows {1, 3, 0} and m_positions {2, 0, -1, 1}.
    m_rows = sorted(std::move(shown));
    m_positions = positionsOf(m_rows);
}

// Refreshes only the cache entry. m_rows and m_positions still reflect the old state afterwards,
// and the caller has to bring them into line.
void PersonListProxyModel::readRow(int sourceRow)
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0);
    SourceRow &row = m_sourceRows[std::size_t(sourceRow)];
    // Folded first: in the C locale the collator's keys keep the case that
    // its comparison ignores.
    row.key = m_collator.sortKey(displayName(index).toCaseFolded());
    row.uri = index.data(Amity::PersonsModel::PersonUriRole).toString();
    row.accepted = accepts(sourceRow);
}

bool PersonListProxyModel::accepts(int sourceRow) const
{
    // An empty search accepts at once, without collecting the fields of the row.
    return m_search.isEmpty() || m_search.matches(searchFields(sourceModel()->index(sourceRow, 0)));
}

Amity::PersonSearch::Fields PersonListProxyModel::searchFields(const QModelIndex &sourceIndex) const
{
    Amity::PersonSearch::Fields fields = Amity::PersonSearch::fields(sourceIndex);
    // "(no name)" is found as it is shown; any other listed text is one of the fields already.
    if (fields.texts.isEmpty() && fields.emails.isEmpty() && fields.phoneNumbers.isEmpty()) {
        fields.texts.append(displayName(sourceIndex));
    }
    return fields;
}

// Both rows must have been read before, as the keys are dereferenced unchecked. The source row as
// last resort means that two different rows never compare equal, so each row has exactly one right
// place. Renumbering after an insertion or removal keeps the relative order of rows and with it
// this tie-break.
bool PersonListProxyModel::lessThan(int leftSourceRow, int rightSourceRow) const
{
    const SourceRow &left = m_sourceRows[std::size_t(leftSourceRow)];
    const SourceRow &right = m_sourceRows[std::size_t(rightSourceRow)];
    const int byName = left.key->compare(*right.key);
    if (byName != 0) {
        return byName < 0;
    }
    // Equal names keep a stable order between runs: by person URI, then as
    // the source has them.
    const int byUri = left.uri.compare(right.uri);
    return byUri != 0 ? byUri < 0 : leftSourceRow < rightSourceRow;
}

std::vector<int> PersonListProxyModel::sorted(std::vector<int> sourceRows) const
{
    std::sort(sourceRows.begin(), sourceRows.end(),
              [this](int left, int right) { return lessThan(left, right); });
    return sourceRows;
}

// The shown rows must already be in the order of their current keys, since std::merge relies on
// two sorted ranges. The new ones may come in any order.
std::vector<int> PersonListProxyModel::merged(const std::vector<int> &shown,
                                              std::vector<int> added) const
{
    added = sorted(std::move(added));
    std::vector<int> rows;
    rows.reserve(shown.size() + added.size());
    std::merge(shown.begin(), shown.end(), added.begin(), added.end(), std::back_inserter(rows),
               [this](int left, int right) { return lessThan(left, right); });
    return rows;
}

// Inverts a list of source rows: {2, 0} over three source rows gives {1, -1, 0}. The result is as
// long as m_sourceRows, which must therefore already have its new size.
std::vector<int> PersonListProxyModel::positionsOf(const std::vector<int> &rows) const
{
    std::vector<int> positions(m_sourceRows.size(), -1);
    for (std::size_t position = 0; position < rows.size(); ++position) {
        positions[std::size_t(rows[position])] = int(position);
    }
    return positions;
}

// The row must be below rowCount(); it is not checked here. With a prefix of 2 and a start of 4,
// row 1 is read from m_rows and row 3 from place 4 + 3 - 2 = 5 of the new list.
int PersonListProxyModel::sourceRowAt(int row) const
{
    if (!m_transition) {
        return m_rows[std::size_t(row)];
    }
    return row < m_transition->prefix
        ? m_rows[std::size_t(row)]
        : m_transition->rows[std::size_t(m_transition->start + row - m_transition->prefix)];
}

// The inverse of sourceRowAt(), -1 for a source row that is out of range or not shown at this
// moment.
int PersonListProxyModel::shownRowOf(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= int(m_positions.size())) {
        return -1;
    }
    const int position = m_positions[std::size_t(sourceRow)];
    if (!m_transition) {
        return position;
    }
    // During a transition an old position counts only inside the prefix. Otherwise the new
    // position decides, and only from the start on: with prefix 2 and start 4, new position 5 is
    // row 3.
    if (position >= 0 && position < m_transition->prefix) {
        return position;
    }
    const int later = m_transition->positions[std::size_t(sourceRow)];
    return later >= m_transition->start ? m_transition->prefix + later - m_transition->start : -1;
}

void PersonListProxyModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid()) {
        // A contact joined a person: its name or what it is found by may change.
        if (!parent.parent().isValid()) {
            // The empty role list means that anything may have changed, so the person's name and
            // search result are read again.
            rowsChanged(parent.row(), parent.row(), {});
        }
        return;
    }
    // The source already counts the new rows, so all three tables are renumbered before any row is
    // read: with two rows inserted at 3, a shown source row 3 becomes 5.
    const int count = last - first + 1;
    for (int &row : m_rows) {
        if (row >= first) {
            row += count;
        }
    }
    m_sourceRows.insert(m_sourceRows.begin() + first, std::size_t(count), SourceRow());
    // The -1 also marks the rows as new for insertRowsOf(), which tells them from the old ones by
    // it.
    m_positions.insert(m_positions.begin() + first, std::size_t(count), -1);
    std::vector<int> added;
    for (int row = first; row <= last; ++row) {
        readRow(row);
        if (m_sourceRows[std::size_t(row)].accepted) {
            added.push_back(row);
        }
    }
    if (!added.empty()) {
        insertRowsOf(merged(m_rows, std::move(added)));
    }
}

// Hides the rows but leaves the tables in the old numbering, which the source still uses until
// sourceRowsRemoved().
void PersonListProxyModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first,
                                                      int last)
{
    if (parent.isValid()) {
        return; // followed once the contacts are gone
    }
    // The shown rows go now, while the source still has them to show.
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(kept),
                 [first, last](int row) { return row < first || row > last; });
    // Equal sizes mean that none of the leaving rows was shown, so there is nothing to announce.
    if (kept.size() != m_rows.size()) {
        removeRowsNotIn(std::move(kept));
    }
}

void PersonListProxyModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid()) {
        if (!parent.parent().isValid()) {
            rowsChanged(parent.row(), parent.row(), {});
        }
        return;
    }
    // The shown rows among them left earlier, so this only closes the gap and emits nothing: after
    // the removal of 3 and 4, source row 7 becomes 5. Proxy rows do not change.
    const int count = last - first + 1;
    m_sourceRows.erase(m_sourceRows.begin() + first, m_sourceRows.begin() + last + 1);
    m_positions.erase(m_positions.begin() + first, m_positions.begin() + last + 1);
    for (int &row : m_rows) {
        if (row > last) {
            row -= count;
        }
    }
}

void PersonListProxyModel::sourceDataChanged(const QModelIndex &topLeft,
                                             const QModelIndex &bottomRight,
                                             const QVector<int> &roles)
{
    const QModelIndex parent = topLeft.parent();
    if (!parent.isValid()) {
        rowsChanged(topLeft.row(), bottomRight.row(), roles);
    } else if (!parent.parent().isValid()) {
        // A contact changed: its person's name may come from it.
        rowsChanged(parent.row(), parent.row(), {});
    }
}

// Reads the changed rows again, sorts them into leaving, added and moved, applies these in that
// order and finally passes the change on as dataChanged(). Empty roles stand for all roles, as in
// Qt's own signal.
void PersonListProxyModel::rowsChanged(int first, int last, const QVector<int> &roles)
{
    first = std::max(first, 0);
    last = std::min(last, int(m_sourceRows.size()) - 1);
    if (first > last) {
        return;
    }
    // Only the name, the URI and the contacts decide a row's place and
    // whether the search finds it; a change of any other role (a picture
    // loaded) is passed on as it is.
    const auto placeMayChange = [&roles] {
        return roles.isEmpty() || roles.contains(Qt::DisplayRole)
            || roles.contains(Amity::PersonsModel::PersonUriRole)
            || roles.contains(Amity::PersonsModel::PersonVCardRole)
            || roles.contains(Amity::PersonsModel::ContactsVCardRole);
    };
    std::vector<int> moved;
    std::vector<int> added;
    bool left = false;
    // The roles do not change during the loop, so for a picture alone no row is read and only the
    // dataChanged() below remains.
    for (int row = first; row <= last && placeMayChange(); ++row) {
        SourceRow &entry = m_sourceRows[std::size_t(row)];
        // Key, URI and position are taken before readRow() overwrites the entry, since only the
        // comparison of old and new shows whether the place is in doubt.
        const std::optional<QCollatorSortKey> oldKey = entry.key;
        const QString oldUri = entry.uri;
        const bool wasShown = m_positions[std::size_t(row)] >= 0;
        readRow(row);
        const bool keyChanged = !oldKey || oldKey->compare(*entry.key) != 0 || oldUri != entry.uri;
        // Each row lands in at most one group. One that leaves is not moved as well, even when its
        // key changed.
        if (wasShown && !entry.accepted) {
            left = true;
        } else if (!wasShown && entry.accepted) {
            added.push_back(row);
        } else if (wasShown && keyChanged) {
            moved.push_back(row);
        }
    }
    // First the rows that are no longer found go, then the changed ones
    // move to their new places, then the newly found ones come.
    if (left) {
        removeRowsNoLongerAccepted();
    }
    if (!moved.empty()) {
        reorder(moved);
    }
    // merged() needs m_rows in the order of the current keys, and after a change of names that
    // holds again only once reorder() has run.
    if (!added.empty()) {
        insertRowsOf(merged(m_rows, std::move(added)));
    }

    // The rows still shown that changed, inserted ones aside.
    int firstShown = -1;
    int lastShown = -1;
    int shownCount = 0;
    for (int row = first; row <= last; ++row) {
        const int position = m_positions[std::size_t(row)];
        if (position < 0) {
            continue;
        }
        ++shownCount;
        firstShown = firstShown < 0 ? position : std::min(firstShown, position);
        lastShown = std::max(lastShown, position);
    }
    if (shownCount == 0) {
        return;
    }
    const int lastColumn = columnCount() - 1;
    // Positions 4, 5 and 6 span 6 - 4 + 1 = 3 rows and go out as one range; 2 and 9 span 8 rows
    // for two changes and go out singly. Above the limit, the single range may include unchanged
    // rows, which costs a needless refresh but no wrong data.
    if (shownCount > s_preciseChanges || lastShown - firstShown + 1 == shownCount) {
        Q_EMIT dataChanged(index(firstShown, 0), index(lastShown, lastColumn), roles);
        return;
    }
    for (int row = first; row <= last; ++row) {
        const int position = m_positions[std::size_t(row)];
        if (position >= 0) {
            Q_EMIT dataChanged(index(position, 0), index(position, lastColumn), roles);
        }
    }
}

// Expects shown rows whose new keys are already in m_sourceRows.
void PersonListProxyModel::reorder(const std::vector<int> &movedRows)
{
    // Nothing to do when every moved row is still between its neighbours.
    const bool inOrder = std::all_of(movedRows.begin(), movedRows.end(), [this](int row) {
        const std::size_t position = std::size_t(m_positions[std::size_t(row)]);
        return (position == 0 || lessThan(m_rows[position - 1], row))
            && (position + 1 == m_rows.size() || lessThan(row, m_rows[position + 1]));
    });
    if (inOrder) {
        return;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<char> isMoved(m_sourceRows.size(), 0);
    for (const int row : movedRows) {
        isMoved[std::size_t(row)] = 1;
    }
    std::vector<int> staying;
    staying.reserve(m_rows.size());
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(staying),
                 [&isMoved](int row) { return !isMoved[std::size_t(row)]; });
    // Persistent indexes hold rows of the old order, so that order is needed to find the source
    // row behind each.
    const std::vector<int> before = m_rows;
    // The staying rows kept their keys and are still sorted, which is what merged() asks for.
    m_rows = merged(staying, movedRows);
    m_positions = positionsOf(m_rows);
    // Fetched after layoutAboutToBeChanged(), because selection models and views may create
    // persistent indexes in answer to it. If source row 4 moves from the front of {4, 1, 7} to the
    // end, an index on row 0 is changed to row 2.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        const int sourceRow = before[std::size_t(index.row())];
        to.append(createIndex(m_positions[std::size_t(sourceRow)], index.column()));
    }
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Tests every source row again but keeps the sort keys, which do not depend on the search. Rows
// shown before and after are not announced at all, so selection on them survives.
void PersonListProxyModel::refilter()
{
    if (!sourceModel()) {
        return;
    }
    std::vector<int> added;
    bool left = false;
    for (int row = 0, rows = int(m_sourceRows.size()); row < rows; ++row) {
        SourceRow &entry = m_sourceRows[std::size_t(row)];
        entry.accepted = accepts(row);
        const bool wasShown = m_positions[std::size_t(row)] >= 0;
        left = left || (wasShown && !entry.accepted);
        if (!wasShown && entry.accepted) {
            added.push_back(row);
        }
    }
    if (left) {
        removeRowsNoLongerAccepted();
    }
    if (!added.empty()) {
        insertRowsOf(merged(m_rows, std::move(added)));
    }
}

void PersonListProxyModel::removeRowsNoLongerAccepted()
{
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(kept),
                 [this](int row) { return m_sourceRows[std::size_t(row)].accepted; });
    removeRowsNotIn(std::move(kept));
}

// `kept` must hold rows of m_rows in the same order. With m_rows {5, 2, 8, 1, 9} and kept {5, 1},
// row 4 goes first, leaving prefix 4 and start 2; then rows 1 to 2 go, leaving prefix 1 and start
// 1, which shows 5 and 1.
void PersonListProxyModel::removeRowsNotIn(std::vector<int> kept)
{
    // The runs of rows that go, the last first, so that the rows before a
    // run are still those of m_rows and the rows after it those of `kept`.
    m_transition = Transition{std::move(kept), {}, int(m_rows.size()), 0};
    Transition &transition = *m_transition;
    transition.positions = positionsOf(transition.rows);
    // Nothing of the new list is shown yet, so rowCount() gives the old count until the first run
    // is gone.
    transition.start = int(transition.rows.size());
    int keptBefore = transition.start; // of the rows of m_rows before `row + 1`
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        if (transition.positions[std::size_t(m_rows[std::size_t(row)])] >= 0) {
            --keptBefore;
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && transition.positions[std::size_t(m_rows[std::size_t(row)])] < 0) {
            --row;
        }
        beginRemoveRows(QModelIndex(), row + 1, last);
        // Changed between begin and end, so that listeners see the run in rowsAboutToBeRemoved()
        // and no longer in rowsRemoved().
        transition.prefix = row + 1;
        transition.start = keptBefore;
        endRemoveRows();
    }
    // Not visible from outside: the rows before the first run are the same in both lists, so the
    // transition already showed exactly the new one.
    m_rows = std::move(transition.rows);
    m_positions = std::move(transition.positions);
    m_transition.reset();
}

// `rows` must contain all of m_rows in unchanged order. From {5, 1} to {5, 2, 8, 1, 9}, source row
// 9 is inserted at row 2 first, then 2 and 8 at rows 1 to 2.
void PersonListProxyModel::insertRowsOf(std::vector<int> rows)
{
    // The runs of new rows, the last first: the rows before a run are still
    // those of m_rows, the rows after it already those of `rows`.
    m_transition = Transition{std::move(rows), {}, int(m_rows.size()), 0};
    Transition &transition = *m_transition;
    transition.positions = positionsOf(transition.rows);
    transition.start = int(transition.rows.size());
    int oldBefore = int(m_rows.size()); // of the rows of `rows` before `row + 1`
    for (int row = int(transition.rows.size()) - 1; row >= 0;) {
        // m_positions stays the old table until the end of the loop; a row without an old position
        // is a new one.
        if (m_positions[std::size_t(transition.rows[std::size_t(row)])] >= 0) {
            --oldBefore;
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && m_positions[std::size_t(transition.rows[std::size_t(row)])] < 0) {
            --row;
        }
        // The run has last - row members and begins after the old rows before it: in the example,
        // 1 to 1 + 2 - 0 - 1 = 2.
        beginInsertRows(QModelIndex(), oldBefore, oldBefore + last - row - 1);
        transition.prefix = oldBefore;
        transition.start = row + 1;
        endInsertRows();
    }
    m_rows = std::move(transition.rows);
    m_positions = std::move(transition.positions);
    m_transition.reset();
}

QModelIndex PersonListProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    // The row check keeps an index from before a removal from reading past the end in
    // sourceRowAt().
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this
        || proxyIndex.row() >= rowCount()) {
        return QModelIndex();
    }
    return sourceModel()->index(sourceRowAt(proxyIndex.row()), proxyIndex.column());
}

QModelIndex PersonListProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    // Contact rows have a valid parent and no counterpart here, so they map to an invalid index,
    // as do persons the search hides.
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel()
        || sourceIndex.parent().isValid()) {
        return QModelIndex();
    }
    const int row = shownRowOf(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QModelIndex PersonListProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent));
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) {
        return QModelIndex();
    }
    return createIndex(row, column);
}

QModelIndex PersonListProxyModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

QModelIndex PersonListProxyModel::sibling(int row, int column, const QModelIndex &index) const
{
    Q_ASSERT(checkIndex(index));
    return index.isValid() ? this->index(row, column) : QModelIndex();
}

int PersonListProxyModel::rowCount(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent));
    if (parent.isValid()) {
        return 0;
    }
    // During a transition the count is the prefix plus the rest of the new list: prefix 4, two
    // rows and start 2 give 4.
    if (m_transition) {
        return m_transition->prefix + int(m_transition->rows.size()) - m_transition->start;
    }
    return int(m_rows.size());
}

int PersonListProxyModel::columnCount(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent));
    return !parent.isValid() && sourceModel() ? sourceModel()->columnCount() : 0;
}

// Answered from the rows of this model, since a person with contacts has children in the source
// but none here.
bool PersonListProxyModel::hasChildren(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent));
    return rowCount(parent) > 0;
}

QVariant PersonListProxyModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index));
    // The name column shows the same text the row is sorted by, including the fallback; other
    // roles and columns come from the source through mapToSource().
    if (role == Qt::DisplayRole && index.isValid() && index.column() == 0) {
        return displayName(mapToSource(index));
    }
    return QAbstractProxyModel::data(index, role);
}

} // namespace AmityPeople
