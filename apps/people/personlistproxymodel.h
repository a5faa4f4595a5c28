#ifndef AMITY_PERSONLISTPROXYMODEL_H
#define AMITY_PERSONLISTPROXYMODEL_H

#include <amity/personsearch.h>

#include <QAbstractProxyModel>
#include <QCollator>

#include <optional>
#include <vector>

namespace AmityPeople
{

/**
 * The persons as the list shows them: the person rows of a persons model,
 * filtered by the search text and sorted by name as people read names,
 * without regard to case and with numbers in numeric order, whatever the C
 * library's collation of the current locale. Equal names are ordered by
 * person URI, so that the order is the same in every run. The list is flat:
 * the contact rows of the source are not shown.
 *
 * A person without a name is shown and sorted by its organisation, else its
 * e-mail address, else its phone number, so that no row is blank. The search
 * is PersonSearch's, which finds a person by these too, and by the text it
 * is listed under.
 *
 * Unlike QSortFilterProxyModel, which places each run of inserted rows at
 * the cost of all of its rows, this model keeps the collation key of every
 * source row and merges a batch of k new rows into n shown ones in
 * O(k log k + n) time, announcing them as inserted rows where they belong
 * (one rowsInserted per run of adjacent new rows, the last run first). So
 * the persons that come in during a load of 100,000 are placed in order as
 * they arrive, the list keeps its place and the selected row, and nothing is
 * sorted again at the end. Rows that leave (removed, or no longer found) go
 * the same way; a person whose name changes is moved to its new place with
 * one layout change.
 */
class PersonListProxyModel : public QAbstractProxyModel
{
    Q_OBJECT
    /** The text the persons are searched for, see setFilterText(). */
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
public:
    explicit PersonListProxyModel(QObject *parent = nullptr);
    ~PersonListProxyModel() override;

    /** The text a person row of the persons model is listed under; never empty. */
    static QString displayName(const QModelIndex &sourceIndex);

    /** The search text as last set; empty by default. */
    QString filterText() const;
    /**
     * Shows only the persons that PersonSearch finds for @p text; an empty
     * text shows every person. Emits filterTextChanged() when the text
     * differs from the current one.
     */
    void setFilterText(const QString &text);
    /** The search in use, made from filterText(). */
    Amity::PersonSearch search() const;

    void setSourceModel(QAbstractItemModel *sourceModel) override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    /** filterText() changed. */
    void filterTextChanged();

private:
    // What is kept of every top-level row of the source, by source row.
    struct SourceRow
    {
        // The collation key of the shown name, made once when the row comes
        // or changes: comparing keys is far cheaper than collating names.
        std::optional<QCollatorSortKey> key;
        QString uri;
        bool accepted = false;
    };

    // While a change is announced one run of rows at a time, the rows shown
    // are the first `prefix` of m_rows followed by `rows` from `start` on:
    // before the first run all of m_rows, after the last all of `rows`.
    struct Transition
    {
        std::vector<int> rows;
        std::vector<int> positions;
        int prefix = 0;
        int start = 0;
    };

    void connectSource(QAbstractItemModel *source);
    void rebuild();
    void readRow(int sourceRow);
    bool accepts(int sourceRow) const;
    Amity::PersonSearch::Fields searchFields(const QModelIndex &sourceIndex) const;
    bool lessThan(int leftSourceRow, int rightSourceRow) const;
    std::vector<int> sorted(std::vector<int> sourceRows) const;
    std::vector<int> merged(const std::vector<int> &shown, std::vector<int> added) const;
    std::vector<int> positionsOf(const std::vector<int> &rows) const;

    int sourceRowAt(int row) const;
    int shownRowOf(int sourceRow) const;

    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QVector<int> &roles);
    void rowsChanged(int first, int last, const QVector<int> &roles);
    void refilter();

    void removeRowsNotIn(std::vector<int> kept);
    // Takes away the shown rows whose source rows the search no longer accepts.
    void removeRowsNoLongerAccepted();
    void insertRowsOf(std::vector<int> rows);
    void reorder(const std::vector<int> &movedRows);

    QCollator m_collator;
    Amity::PersonSearch m_search;
    QVector<QMetaObject::Connection> m_connections;
    std::vector<SourceRow> m_sourceRows;
    // The source rows shown, in the order shown.
    std::vector<int> m_rows;
    // By source row: its place in m_rows, -1 when it is not shown.
    std::vector<int> m_positions;
    std::optional<Transition> m_transition;
    // Between the source's announcement of a reset (or layout change, or
    // move) and its end.
    bool m_resetting = false;
};

} // namespace AmityPeople

#endif
