/*
 * Finds persons that look alike, lists them as groups to tick, and merges, declines or undoes on
 * request. setPersonsModel() starts a search; its matches become one row per linked group with one
 * child per match, and the Match stored in each child is what the later steps read. Merging hands
 * the matches of the ticked rows to a solver and closes the dialog when that finishes. Declining
 * records the pairs in the store and drops what it now keeps apart, while an undo empties the list
 * and searches again. The view's enabled state doubles as the sign that no merge is running.
 */
#include "mergedialog.h"

#include "amitywidgets_debug.h"
#include "mergedelegate.h"

#include <amity/duplicatesfinder.h>
#include <amity/history.h>
#include <amity/match.h>
#include <amity/matchessolver.h>
#include <amity/personmanager.h>
#include <amity/personsmodel.h>
#include <amity/pixmapsequencewidget.h>
#include <amity/translation.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace Amity
{

class MergeDialogPrivate
{
public:
    PersonsModel *personsModel = nullptr;
    QListView *view = nullptr;
    // Null until the first search has reported, so code that can run earlier checks it before
    // folding a panel.
    MergeDelegate *delegate = nullptr;
    QStandardItemModel *model = nullptr;
    // The finder deletes itself once it has reported; the guard and the flag
    // keep the dialog from ever touching it afterwards.
    QPointer<DuplicatesFinder> finder;
    // Set when a search starts and cleared only by a successful undo, so a repeated
    // modelInitialized does not fill the list a second time.
    bool searchLaunched = false;
    PixmapSequenceWidget *sequence = nullptr;
    MatchRules rules;
    QLabel *countLabel = nullptr;
    QPushButton *declineButton = nullptr;
    // The number of rows ticked at the last press of Merge, counted before the solver starts.
    int mergedGroups = 0;
    // Undo (Ctrl+Z) of the newest change, a decline made here included.
    History *history = nullptr;
    QPushButton *undoButton = nullptr;

    void updateCount();
    void updateUndoButton();
    void updateDeclineButton();
    void removeKeptApart();
};

// The order of the tests matters. A single suggestion implies a single group, since a row without
// children is not kept; one row with three children falls through to "3 suggestions in 1 group",
// and two rows with two and one give "3 suggestions in 2 groups".
void MergeDialogPrivate::updateCount()
{
    // Counted as "amity duplicates" counts them: every match, and the groups
    // of persons they link (one row each).
    const int groups = model->rowCount();
    int suggestions = 0;
    for (int row = 0; row < groups; ++row) {
        suggestions += model->item(row)->rowCount();
    }
    if (groups == 0) {
        countLabel->setText(translate("No duplicates found"));
    } else if (suggestions == 1) {
        countLabel->setText(translate("1 suggestion in 1 group"));
    } else if (groups == 1) {
        countLabel->setText(translate("%1 suggestions in 1 group", suggestions));
    } else {
        countLabel->setText(translate("%1 suggestions in %2 groups", suggestions, groups));
    }
}

void MergeDialogPrivate::updateDeclineButton()
{
    declineButton->setEnabled(view->isEnabled() && view->selectionModel()
                              && view->selectionModel()->currentIndex().isValid()
                              && !view->selectionModel()->selectedRows().isEmpty());
}

// A history change that arrives while a merge has the view disabled leaves the button off, even
// though there is something to undo.
void MergeDialogPrivate::updateUndoButton()
{
    const HistoryEntry last = history->lastUndoable();
    undoButton->setEnabled(last.isValid() && view->isEnabled());
    undoButton->setToolTip(last.isValid() ? translate("Undo: %1", last.summary())
                                          : translate("Nothing to undo"));
}

// Drops every suggestion whose two persons the store keeps apart, and the rows
// left without one.
void MergeDialogPrivate::removeKeptApart()
{
    PersonManager *store = PersonManager::instance();
    // Both loops run from the end, because removing a row moves the later ones up and a forward
    // loop would skip the next. A group of three matches with one pair kept apart stays, with two
    // children.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        QStandardItem *parentItem = model->item(row);
        for (int child = parentItem->rowCount() - 1; child >= 0; --child) {
            const Match match =
                parentItem->child(child)->data(MergeDelegate::MatchRole).value<Match>();
            const QString a = match.indexA.data(PersonsModel::PersonUriRole).toString();
            const QString b = match.indexB.data(PersonsModel::PersonUriRole).toString();
            // An invalid person index yields an empty URI; such a suggestion stays in the list, as
            // the store cannot be asked about it.
            if (!a.isEmpty() && !b.isEmpty() && store->isKeptApart(a, b)) {
                parentItem->removeRow(child);
            }
        }
        if (parentItem->rowCount() == 0) {
            // The panel is folded while the row still has a valid index to find it by.
            if (delegate) {
                delegate->contractItem(parentItem->index());
            }
            model->removeRow(row);
        }
    }
    updateCount();
    updateDeclineButton();
}

namespace
{
// Brings the decoration to a QIcon, the one type the delegate reads from a row's children. A
// person without a decoration ends in the default branch too, and gets an empty icon.
QIcon iconFromDecoration(const QVariant &decoration)
{
    switch (decoration.userType()) {
    case QMetaType::QIcon:
        return decoration.value<QIcon>();
    case QMetaType::QPixmap:
        return QIcon(decoration.value<QPixmap>());
    case QMetaType::QImage:
        return QIcon(QPixmap::fromImage(decoration.value<QImage>()));
    default:
        qCWarning(AMITY_WIDGETS_LOG) << "unknown decoration type" << decoration.typeName();
        return QIcon();
    }
}
} // namespace

MergeDialog::MergeDialog(QWidget *parent)
    : QDialog(parent)
    , d_ptr(new MergeDialogPrivate)
{
    Q_D(MergeDialog);
    setWindowTitle(translate("Duplicates Manager"));
    auto *layout = new QVBoxLayout(this);
    setMinimumSize(450, 350);

    d->model = new QStandardItemModel(this);
    d->view = new QListView(this);
    d->view->setModel(d->model);
    d->view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *label = new QLabel(translate("Select contacts to be merged"));
    // Parented by the layout, after the label above.
    d->countLabel = new QLabel(translate("Searching for duplicates..."));
    d->countLabel->setObjectName(QStringLiteral("suggestionCount"));

    auto *buttons = new QDialogButtonBox(this);
    // The button says what it does: the ticked groups are merged.
    buttons->addButton(QDialogButtonBox::Ok)->setText(translate("Merge"));
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &MergeDialog::onMergeButtonClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Buttons with the action role emit neither accepted nor rejected, so declining and undoing
    // leave the dialog open.
    d->declineButton =
        buttons->addButton(translate("Different People"), QDialogButtonBox::ActionRole);
    d->declineButton->setObjectName(QStringLiteral("declineButton"));
    d->declineButton->setToolTip(
        translate("The selected persons are different people: never suggest them again"));
    d->declineButton->setEnabled(false);
    connect(d->declineButton, &QPushButton::clicked, this, &MergeDialog::onDeclineButtonClicked);
    // Relies on setModel() having been called above, which gives the view its selection model.
    connect(d->view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [d] { d->updateDeclineButton(); });
    connect(PersonManager::instance(), &PersonManager::keptApartChanged, this,
            &MergeDialog::onKeptApartChanged);

    d->history = new History(nullptr, this);
    d->undoButton = buttons->addButton(translate("Undo"), QDialogButtonBox::ActionRole);
    d->undoButton->setObjectName(QStringLiteral("undoButton"));
    connect(d->undoButton, &QPushButton::clicked, this, &MergeDialog::undoLastChange);
    // Ctrl+Z wherever the focus is in the dialog.
    auto *undoAction = new QAction(this);
    undoAction->setShortcut(QKeySequence::Undo);
    // The shortcut does not pass through the button, so the button's state is checked here;
    // otherwise Ctrl+Z would also work when undoing is switched off.
    connect(undoAction, &QAction::triggered, this, [this, d] {
        if (d->undoButton->isEnabled()) {
            undoLastChange();
        }
    });
    // Without being added to the dialog the action would have no widget to receive its shortcut
    // from.
    addAction(undoAction);
    connect(d->history, &History::changed, this, [d] { d->updateUndoButton(); });
    d->updateUndoButton();

    d->sequence = new PixmapSequenceWidget(this);
    d->sequence->setSequence(PixmapSequence(QStringLiteral("process-working"), 22));
    d->sequence->setInterval(100);
    d->sequence->hide();

    layout->addWidget(label);
    layout->addWidget(d->view);
    layout->addWidget(d->sequence);
    layout->addWidget(buttons);
    // A status line under the buttons: how many suggestions there are.
    layout->addWidget(d->countLabel);
    // Wide enough for a name beside the pictures of the persons merged into it.
    resize(640, 480);
}

MergeDialog::~MergeDialog() = default;

// Searches at once for a model that is already filled. For an empty one that call only logs a
// warning, and the search starts when modelInitialized arrives.
void MergeDialog::setPersonsModel(PersonsModel *model)
{
    Q_D(MergeDialog);
    d->personsModel = model;
    if (model) {
        searchForDuplicates();
        connect(model, &PersonsModel::modelInitialized, this, &MergeDialog::searchForDuplicates);
    }
}

// The rules are copied to the finder when a search starts, so they have to be set before
// setPersonsModel(), which may start one immediately.
void MergeDialog::setMatchRules(const MatchRules &rules)
{
    Q_D(MergeDialog);
    d->rules = rules;
}

MatchRules MergeDialog::matchRules() const
{
    Q_D(const MergeDialog);
    return d->rules;
}

int MergeDialog::mergedGroupCount() const
{
    Q_D(const MergeDialog);
    return d->mergedGroups;
}

void MergeDialog::searchForDuplicates()
{
    Q_D(MergeDialog);
    if (!d->personsModel || d->personsModel->rowCount() == 0 || d->searchLaunched) {
        qCWarning(AMITY_WIDGETS_LOG) << "MergeDialog failed to launch the duplicates research";
        return;
    }
    d->searchLaunched = true;
    // The rules and the result connection are in place before start(), so that the search uses
    // them and its report cannot be missed.
    d->finder = new DuplicatesFinder(d->personsModel);
    d->finder->setMatchRules(d->rules);
    connect(d->finder, &Job::result, this, &MergeDialog::searchForDuplicatesFinished);
    d->finder->start();
}

void MergeDialog::searchForDuplicatesFinished(Job *job)
{
    Q_D(MergeDialog);
    // The finder is still alive while it reports its result.
    const DuplicatesFinder *finder =
        d->finder ? d->finder.data() : qobject_cast<DuplicatesFinder *>(job);
    if (!finder) {
        return;
    }
    // The results are read first, while the finder still exists; clearing the pointer afterwards
    // only forgets the finder and does not delete it.
    feedDuplicateModelFromMatches(finder->results());
    d->finder.clear();

    d->delegate = new MergeDelegate(d->view);
    d->view->setItemDelegate(d->delegate);
    connect(d->view->selectionModel(), &QItemSelectionModel::selectionChanged, d->delegate,
            &MergeDelegate::onSelectedContactsChanged);
    connect(d->view, &QAbstractItemView::doubleClicked, d->delegate,
            &MergeDelegate::onClickContactParent);
    d->updateCount();
}

void MergeDialog::feedDuplicateModelFromMatches(const QList<Match> &matches)
{
    Q_D(MergeDialog);
    // A group is every person that a chain of matches links, as the solver
    // merges them and as "amity duplicates" counts them: (A, B), (B, C) and
    // (D, C) are one group, since ticking either half would merge all four.
    // The group's row is the first side of its first match; its children are
    // its matches in list order.
    QHash<QPersistentModelIndex, QPersistentModelIndex> parents;
    // Follows the links up to the person that stands for the whole group. One that is not in the
    // table yet, or is linked to itself, is its own root.
    const auto root = [&parents](QPersistentModelIndex person) {
        for (auto up = parents.constFind(person); up != parents.constEnd() && *up != person;
             up = parents.constFind(person)) {
            person = *up;
        }
        return person;
    };
    for (const Match &match : matches) {
        const QPersistentModelIndex a = root(match.indexA);
        const QPersistentModelIndex b = root(match.indexB);
        // Only roots are linked, not the matched persons themselves, so no loop can arise and
        // root() ends. For (A, B), (B, C), (D, C): B and then C are put under A; the third match
        // has the roots D and A, so A goes under D, and all four now lead to D.
        parents.insert(a, a);
        if (b != a) {
            parents.insert(b, a);
        }
    }
    // Grouping needs a second pass because roots change during the first: in the example above the
    // root is A after two matches and D after the third. Looked up now, all three matches share
    // the key D and land in one group, whose row is A and whose children are B, C and C.
    QHash<QPersistentModelIndex, int> groupOfRoot;
    QVector<QList<Match>> groups;
    for (const Match &match : matches) {
        const QPersistentModelIndex key = root(match.indexA);
        auto group = groupOfRoot.find(key);
        if (group == groupOfRoot.end()) {
            group = groupOfRoot.insert(key, int(groups.size()));
            groups.append(QList<Match>());
        }
        groups[*group].append(match);
    }

    QStandardItem *rootItem = d->model->invisibleRootItem();
    for (const QList<Match> &group : qAsConst(groups)) {
        // constFirst() is valid here, as a group is created only together with its first match.
        QStandardItem *parentItem = itemMergeContactFromMatch(true, group.constFirst());
        rootItem->appendRow(parentItem);
        for (const Match &match : group) {
            parentItem->appendRow(itemMergeContactFromMatch(false, match));
        }
    }
    // The sort is recursive: it orders the rows by name and also the children within each row.
    // Later code must therefore find a match through MatchRole, not by its position.
    rootItem->sortChildren(0, Qt::AscendingOrder);
}

// Makes either kind of item from the same match: the row shows indexA, a child shows indexB. Only
// a child carries the Match, since a row may stand for several.
QStandardItem *MergeDialog::itemMergeContactFromMatch(bool isParent, const Match &match)
{
    auto *item = new QStandardItem;
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(MergeDelegate::pictureSize());
    item->setData(true, ExtendableItemDelegate::ShowExtensionIndicatorRole);

    const QPersistentModelIndex &person = isParent ? match.indexA : match.indexB;
    item->setData(person.data(PersonsModel::PersonUriRole).toString(), MergeDelegate::UriRole);
    if (!isParent) {
        item->setData(QVariant::fromValue(match), MergeDelegate::MatchRole);
    }
    item->setData(person.data(Qt::DisplayRole).toString(), Qt::DisplayRole);
    if (!isParent) {
        item->setData(MergeDelegate::describe(match), Qt::ToolTipRole);
    }
    item->setData(iconFromDecoration(person.data(Qt::DecorationRole)), Qt::DecorationRole);
    return item;
}

// A ticked row brings in all its matches, so a group is merged whole or not at all. With rows of
// 2, 1 and 3 matches and the first and last ticked, the solver gets 5 matches and mergedGroups is
// 2. With nothing ticked the solver still starts, on an empty list.
void MergeDialog::onMergeButtonClicked()
{
    Q_D(MergeDialog);
    QList<Match> matches;
    d->mergedGroups = 0;
    for (int row = 0; row < d->model->rowCount(); ++row) {
        const QStandardItem *parentItem = d->model->item(row);
        if (parentItem->data(Qt::CheckStateRole).toInt() != Qt::Checked) {
            continue;
        }
        ++d->mergedGroups;
        for (int child = 0; child < parentItem->rowCount(); ++child) {
            matches.append(parentItem->child(child)->data(MergeDelegate::MatchRole).value<Match>());
        }
    }

    auto *solver = new MatchesSolver(matches, d->personsModel, this);
    solver->start();
    d->sequence->show();
    // Disabling the view also makes updateDeclineButton() and updateUndoButton() keep their
    // buttons off from now on. It is not enabled again, as the dialog closes when the solver
    // finishes.
    d->view->setEnabled(false);
    d->declineButton->setEnabled(false);
    connect(solver, &Job::finished, this, &QDialog::accept);
}

void MergeDialog::onDeclineButtonClicked()
{
    Q_D(MergeDialog);
    const QModelIndexList rows = d->view->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const QStandardItem *parentItem = d->model->itemFromIndex(rows.constFirst());
    bool recorded = true;
    // Records the matched pairs, not every combination: (A, B) and (B, C) keep A from B and B from
    // C, but say nothing of A and C. A pair that fails does not stop the rest. No row may be
    // removed until the loop ends, because it holds on to parentItem.
    for (int child = 0; parentItem && child < parentItem->rowCount(); ++child) {
        const Match match = parentItem->child(child)->data(MergeDelegate::MatchRole).value<Match>();
        const QString a = match.indexA.data(PersonsModel::PersonUriRole).toString();
        const QString b = match.indexB.data(PersonsModel::PersonUriRole).toString();
        if (a.isEmpty() || b.isEmpty() || !PersonManager::instance()->keepApart({a, b})) {
            recorded = false;
        }
    }
    if (!recorded) {
        qCWarning(AMITY_WIDGETS_LOG) << "MergeDialog could not record every declined suggestion";
    }
    // The store's announcement arrives later; the user sees the row go at once.
    d->removeKeptApart();
}

// Undoes the newest change in the history, whether or not this dialog made it. After a failure the
// list stays as it is; after a success the message stands in the count line only until the new
// search reports.
bool MergeDialog::undoLastChange()
{
    Q_D(MergeDialog);
    const HistoryUndoResult result = d->history->undo();
    d->countLabel->setText(result.message());
    d->updateUndoButton();
    if (!result.isSuccess()) {
        return false;
    }
    // What was declined or merged may be a suggestion again: search anew.
    if (d->delegate) {
        for (int row = 0; row < d->model->rowCount(); ++row) {
            d->delegate->contractItem(d->model->index(row, 0));
        }
    }
    d->model->removeRows(0, d->model->rowCount());
    // Must be cleared before the call below, since searchForDuplicates() refuses to run while it
    // is set.
    d->searchLaunched = false;
    if (d->personsModel && d->personsModel->rowCount() > 0) {
        searchForDuplicates();
    }
    return true;
}

// After a decline made here the rows are already gone, so this second pass finds nothing to
// remove; it matters for pairs that were kept apart elsewhere.
void MergeDialog::onKeptApartChanged()
{
    Q_D(MergeDialog);
    d->removeKeptApart();
}

} // namespace Amity
