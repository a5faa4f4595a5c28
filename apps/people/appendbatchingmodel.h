#ifndef AMITY_APPENDBATCHINGMODEL_H
#define AMITY_APPENDBATCHINGMODEL_H

#include <QAbstractProxyModel>
#include <QTimer>

namespace AmityPeople
{

/**
 * Shows its source model as it is, except that while batching, rows
 * appended at the end of the top level are announced together, a batch at a
 * time, instead of one by one.
 *
 * The sorting proxy above merges a batch of new rows into its rows in one
 * pass, at a cost that grows with all of its rows, so 100,000 persons
 * reported one at a time during the first load would cost it time that grows
 * with the square of their number. Held back rows go out as one run of
 * inserted rows when they are as many as the shown ones (or after an
 * interval): the whole load then costs about two such passes. Every other
 * change (rows removed or inserted elsewhere, data, contacts of a person)
 * first announces the held back rows, then is passed on unchanged, so the
 * order of changes is kept.
 *
 * The source may have two levels of rows (persons and their contacts), as
 * the persons model has; deeper rows are not shown.
 */
class AppendBatchingModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit AppendBatchingModel(QObject *parent = nullptr);
    ~AppendBatchingModel() override;

    /** Holds back appended rows for at most @p interval milliseconds; off at first. */
    void setBatching(bool batching, int interval = 500);
    /** True while appended rows are held back. */
    bool isBatching() const;
    /** Announces the rows held back now. */
    void flush();

    void setSourceModel(QAbstractItemModel *sourceModel) override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

private:
    bool isShown(const QModelIndex &sourceIndex) const;
    void connectSource(QAbstractItemModel *source);

    QVector<QMetaObject::Connection> m_connections;
    QTimer m_flushTimer;
    int m_interval = 500;
    // The top-level rows announced so far; the source's rows past them are held back.
    int m_shownRows = 0;
    bool m_batching = false;
    // A change of the source that is passed on: its end must be passed on too.
    bool m_forwarding = false;
};

} // namespace AmityPeople

#endif
