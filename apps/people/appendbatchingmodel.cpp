/*
 * Passes a source model through while keeping its newest top-level rows back, using one number,
 * m_shownRows, as the border between announced and held back rows. The handlers made in
 * connectSource() either forward a source change or leave it to flush(), which moves the border to
 * the end of the source. Mapping, counting and indexing all respect that border, so a view never
 * meets a row before its insertion was announced. Begin and end signals come in pairs, tied
 * together by m_forwarding.
 */
#include "appendbatchingmodel.h"

namespace AmityPeople
{

AppendBatchingModel::AppendBatchingModel(QObject *parent)
    : QAbstractProxyModel(parent)
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &AppendBatchingModel::flush);
}

AppendBatchingModel::~AppendBatchingModel() = default;

void AppendBatchingModel::setBatching(bool batching, int interval)
{
    // A timer that is already running keeps its old interval; the new one counts from the next
    // start.
    m_interval = interval;
    m_batching = batching;
    if (!batching) {
        flush();
    }
}

bool AppendBatchingModel::isBatching() const
{
    return m_batching;
}

// Does nothing when no rows are held back, so it may be called at any time between source changes.
void AppendBatchingModel::flush()
{
    m_flushTimer.stop();
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    if (rows <= m_shownRows) {
        return;
    }
    // One run of rows at the end: the sorting proxy above merges them into
    // its rows in one pass.
    beginInsertRows(QModelIndex(), m_shownRows, rows - 1);
    // Changed between begin and end, so that rowCount() has the new value when endInsertRows()
    // tells the views.
    m_shownRows = rows;
    endInsertRows();
}

void AppendBatchingModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // The handlers are lambdas, so the stored connections are what lets them be cut; otherwise the
    // old source would go on changing m_shownRows.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    m_flushTimer.stop();
    QAbstractProxyModel::setSourceModel(source);
    // Rows the new source already has are shown at once, even while batching.
    m_shownRows = source ? source->rowCount() : 0;
    if (source) {
        connectSource(source);
    }
    endResetModel();
}

void AppendBatchingModel::connectSource(QAbstractItemModel *source)
{
    const auto aboutToInsert = [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid()) {
            // The source has not grown yet, so an append starts exactly at rowCount(): with 15
            // rows, first is 15. An insertion at row 3 is not held back.
            if (m_batching && first == sourceModel()->rowCount() && m_shownRows <= first) {
                return; // held back: announced with the next batch
            }
            // After this the proxy and the source number their top-level rows alike, so first and
            // last can be passed on as they are.
            flush();
        } else if (!isShown(parent)) {
            return;
        }
        m_forwarding = true;
        beginInsertRows(mapFromSource(parent), first, last);
    };
    const auto inserted = [this](const QModelIndex &parent, int first, int last) {
        if (!m_forwarding) {
            // Contacts added to a held back person need no signal; they are found when that person
            // is announced.
            if (parent.isValid()) {
                return;
            }
            // The first rows go out at once, so that the list is never empty
            // for long; then whenever the held back rows are as many as the
            // shown ones, so that the number of batches grows with the
            // logarithm of the rows; else at the latest after the interval.
            const int pending = sourceModel()->rowCount() - m_shownRows;
            // With 100 rows shown, the 100th held back row starts the timer at 0, even if it was
            // already running for the interval, and the next batch brings the list to 200 or more.
            if (m_shownRows == 0 || pending >= m_shownRows) {
                // A timer at 0 fires when control returns to the event loop, so rows the source
                // adds in the same go join the batch.
                m_flushTimer.start(0);
            } else if (!m_flushTimer.isActive()) {
                // A running timer is not restarted, or a steady stream of rows could put the batch
                // off again and again.
                m_flushTimer.start(m_interval);
            }
            return;
        }
        m_forwarding = false;
        if (!parent.isValid()) {
            m_shownRows += last - first + 1;
        }
        endInsertRows();
    };
    const auto aboutToRemove = [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid()) {
            // With 10 of 15 rows shown, removing row 12 first announces rows 10 to 14; the removal
            // then concerns a row the views know.
            flush();
        } else if (!isShown(parent)) {
            return;
        }
        m_forwarding = true;
        beginRemoveRows(mapFromSource(parent), first, last);
    };
    const auto removed = [this](const QModelIndex &parent, int first, int last) {
        if (!m_forwarding) {
            return;
        }
        m_forwarding = false;
        if (!parent.isValid()) {
            m_shownRows -= last - first + 1;
        }
        endRemoveRows();
    };
    const auto changed = [this](const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QVector<int> &roles) {
        if (!topLeft.parent().isValid()) {
            // Cut to the shown rows: with 10 shown, a change of rows 8 to 12 is reported for 8 and
            // 9. The held back rows are read fresh when they are announced.
            const int last = qMin(bottomRight.row(), m_shownRows - 1);
            if (topLeft.row() <= last) {
                Q_EMIT dataChanged(mapFromSource(topLeft),
                                   mapFromSource(bottomRight.sibling(last, bottomRight.column())),
                                   roles);
            }
        } else if (isShown(topLeft.parent())) {
            Q_EMIT dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
        }
    };
    // The persons model never moves rows or changes its layout; should a
    // source do so, it is passed on as a reset, which is always right.
    const auto aboutToReset = [this] { beginResetModel(); };
    const auto reset = [this] {
        // A reset shows all source rows, so nothing is left for a pending timer to announce.
        m_flushTimer.stop();
        m_shownRows = sourceModel()->rowCount();
        endResetModel();
    };
    m_connections = {
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, aboutToInsert),
        connect(source, &QAbstractItemModel::rowsInserted, this, inserted),
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, aboutToRemove),
        connect(source, &QAbstractItemModel::rowsRemoved, this, removed),
        connect(source, &QAbstractItemModel::dataChanged, this, changed),
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, aboutToReset),
        connect(source, &QAbstractItemModel::modelReset, this, reset),
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, aboutToReset),
        connect(source, &QAbstractItemModel::layoutChanged, this, reset),
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, aboutToReset),
        connect(source, &QAbstractItemModel::rowsMoved, this, reset),
    };
}

// Follows the parents up to the top-level row, which alone decides. The invalid index stands for
// the root and counts as shown.
bool AppendBatchingModel::isShown(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid()) {
        return true;
    }
    const QModelIndex parent = sourceIndex.parent();
    return parent.isValid() ? isShown(parent) : sourceIndex.row() < m_shownRows;
}

QModelIndex AppendBatchingModel::mapToSource(const QModelIndex &proxyIndex) const
{
    Q_ASSERT(checkIndex(proxyIndex, CheckIndexOption::DoNotUseParent));
    if (!proxyIndex.isValid() || !sourceModel()) {
        return QModelIndex();
    }
    const quintptr id = proxyIndex.internalId();
    // Undoes the id made in mapFromSource(): the contact in row 2 of the person in row 4 has id 5,
    // which leads back to parent row 4, column 0.
    const QModelIndex sourceParent = id == 0 ? QModelIndex() : sourceModel()->index(int(id - 1), 0);
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column(), sourceParent);
}

QModelIndex AppendBatchingModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    Q_ASSERT(!sourceIndex.isValid() || sourceIndex.model() == sourceModel());
    if (!sourceIndex.isValid() || !isShown(sourceIndex)) {
        return QModelIndex();
    }
    // Internal id 0 for a top-level row, else its parent's row plus one.
    const QModelIndex parent = sourceIndex.parent();
    if (!parent.isValid()) {
        return createIndex(sourceIndex.row(), sourceIndex.column(), quintptr(0));
    }
    // The id has room for one parent row only, so a third level cannot be expressed.
    if (parent.parent().isValid()) {
        return QModelIndex();
    }
    return createIndex(sourceIndex.row(), sourceIndex.column(), quintptr(parent.row()) + 1);
}

QModelIndex AppendBatchingModel::index(int row, int column, const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent, CheckIndexOption::DoNotUseParent));
    // Checked against the proxy's own rowCount(), so a held back row gives an invalid index
    // although the source has it.
    if (row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent)) {
        return QModelIndex();
    }
    return mapFromSource(sourceModel()->index(row, column, mapToSource(parent)));
}

QModelIndex AppendBatchingModel::parent(const QModelIndex &child) const
{
    // DoNotUseParent is needed here, as checkIndex() would otherwise call parent() again without
    // end; mapToSource() needs it for the same reason.
    Q_ASSERT(checkIndex(child, CheckIndexOption::DoNotUseParent));
    return mapFromSource(mapToSource(child).parent());
}

int AppendBatchingModel::rowCount(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent, CheckIndexOption::DoNotUseParent));
    if (!sourceModel() || parent.column() > 0) {
        return 0;
    }
    return parent.isValid() ? sourceModel()->rowCount(mapToSource(parent)) : m_shownRows;
}

int AppendBatchingModel::columnCount(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent, CheckIndexOption::DoNotUseParent));
    return sourceModel() ? sourceModel()->columnCount(mapToSource(parent)) : 0;
}

// Answered from rowCount(), since the base class would ask the source, which has children even
// while all of its rows are held back.
bool AppendBatchingModel::hasChildren(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent, CheckIndexOption::DoNotUseParent));
    return rowCount(parent) > 0;
}

} // namespace AmityPeople
