/*
 * Lists the recorded changes in a table and undoes the selected one. The rows are a snapshot:
 * reload() discards them and builds them anew from the History object when that reports a change
 * and after an undo asked for here. The entry number stored in the cells ties a row back to its
 * record. The Undo button follows the view's current row, so both a move in the list and a reload
 * refresh it.
 */
#include "historydialog.h"

#include "amitywidgets_debug.h"

#include <amity/history.h>
#include <amity/translation.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace Amity
{

namespace
{
// The entry number of each row, for undoing it.
constexpr int EntryRole = Qt::UserRole + 1;
} // namespace

class HistoryDialogPrivate
{
public:
    History *history = nullptr;
    QStandardItemModel *model = nullptr;
    QTreeView *view = nullptr;
    QPushButton *undoButton = nullptr;
    QLabel *status = nullptr;

    void reload();
    qint64 selectedEntry() const;
    void updateUndoButton();
};

// The selected entry is remembered by its number, read before the rows go, because positions
// shift: entry 7 in row 0 moves to row 1 once a newer change is listed above it.
void HistoryDialogPrivate::reload()
{
    const qint64 selected = selectedEntry();
    model->removeRows(0, model->rowCount());
    for (const HistoryEntry &entry : history->entries()) {
        QList<QStandardItem *> row;
        row << new QStandardItem(
            entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        row << new QStandardItem(entry.request.isEmpty() ? entry.program : entry.request);
        QString what = entry.summary();
        if (entry.isUndone()) {
            what = translate("%1 (undone)", what);
        }
        row << new QStandardItem(what);
        // All three cells carry the number, so selectedEntry() works whichever column is current.
        // The cells of an undone entry are disabled, which updateUndoButton() reads to keep the
        // button off for it.
        for (QStandardItem *item : qAsConst(row)) {
            item->setData(entry.id, EntryRole);
            item->setEditable(false);
            if (entry.isUndone()) {
                item->setEnabled(false);
            }
        }
        model->appendRow(row);
        // An item has a valid index only once it is in the model, so this follows appendRow(). The
        // view does not take a disabled item as current, so an entry that was just undone loses
        // its selection.
        if (entry.id == selected) {
            view->setCurrentIndex(row.constFirst()->index());
        }
    }
    // Needed besides the currentChanged connection: on the first load no row becomes current, so
    // no signal comes, and a new button starts out enabled.
    updateUndoButton();
}

// Returns 0 when no row is current; undoSelected() then stops before it reaches the history.
qint64 HistoryDialogPrivate::selectedEntry() const
{
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.data(EntryRole).toLongLong() : 0;
}

void HistoryDialogPrivate::updateUndoButton()
{
    const QModelIndex current = view->currentIndex();
    undoButton->setEnabled(current.isValid() && (current.flags() & Qt::ItemIsEnabled));
}

HistoryDialog::HistoryDialog(PersonManager *store, QWidget *parent)
    : QDialog(parent)
    , d_ptr(new HistoryDialogPrivate)
{
    Q_D(HistoryDialog);
    setWindowTitle(translate("History"));
    d->history = new History(store, this);

    d->model = new QStandardItemModel(0, 3, this);
    d->model->setHorizontalHeaderLabels({translateWithContext("@title:column", "When"),
                                         translateWithContext("@title:column", "Asked for"),
                                         translateWithContext("@title:column", "Change")});
    d->view = new QTreeView(this);
    d->view->setObjectName(QStringLiteral("historyView"));
    d->view->setModel(d->model);
    d->view->setRootIsDecorated(false);
    d->view->setUniformRowHeights(true);
    d->view->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->view->header()->setStretchLastSection(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    d->undoButton = buttons->addButton(translate("Undo"), QDialogButtonBox::ActionRole);
    d->undoButton->setObjectName(QStringLiteral("undoButton"));
    d->undoButton->setToolTip(translate("Undo the selected change"));
    // The lambda drops the bool that clicked() carries; connected directly, it would arrive as
    // withDependents.
    connect(d->undoButton, &QPushButton::clicked, this, [this] { undoSelected(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    d->status = new QLabel(this);
    d->status->setObjectName(QStringLiteral("historyStatus"));
    d->status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(d->view);
    layout->addWidget(d->status);
    layout->addWidget(buttons);

    // The selection model exists only since setModel() above, so this connection cannot move
    // before it.
    connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [d] { d->updateUndoButton(); });
    // Another program's change, or an undo, shows at once.
    connect(d->history, &History::changed, this, [d] { d->reload(); });
    d->reload();
    resize(640, 400);
}

HistoryDialog::~HistoryDialog() = default;

History *HistoryDialog::history() const
{
    Q_D(const HistoryDialog);
    return d->history;
}

// Works in two steps: a plain undo first, and only if that reports HasDependents a second one with
// UndoDependents, once the later changes are agreed to.
bool HistoryDialog::undoSelected(bool withDependents)
{
    Q_D(HistoryDialog);
    const qint64 id = d->selectedEntry();
    if (id <= 0) {
        return false;
    }
    HistoryUndoResult result = d->history->undo(id);
    if (result.status == HistoryUndoResult::HasDependents) {
        QStringList later;
        for (const qint64 dependent : qAsConst(result.dependents)) {
            const HistoryEntry entry = d->history->entry(dependent);
            later << translate("%1: %2", entry.request.isEmpty() ? entry.program : entry.request,
                               entry.summary());
        }
        // With withDependents set, the || skips the question. Closing the message box without an
        // answer counts as No.
        const bool agreed = withDependents
            || QMessageBox::question(this, translate("Undo Later Changes Too?"),
                                     translate("Later changes change the same persons or cards:\n"
                                               "%1\n\nUndo them too?",
                                               later.join(QLatin1Char('\n'))))
                == QMessageBox::Yes;
        if (!agreed) {
            d->status->setText(translate("Nothing was undone"));
            return false;
        }
        result = d->history->undo(id, History::UndoDependents);
    }
    d->status->setText(result.message());
    // Runs after a failed undo too, and before undone() is emitted, so that a slot finds the list
    // already up to date.
    d->reload();
    if (result.isSuccess()) {
        Q_EMIT undone(result.message());
    }
    return result.isSuccess();
}

} // namespace Amity
