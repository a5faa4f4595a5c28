/*
 * Shows the persons merged from the contact sources as a searchable list beside a details pane,
 * and starts the edits, deletions, merges, imports and undo. Rows pass from the persons model
 * through the batching model to the sorting proxy that the list reads, so an index has to be
 * mapped through both. The chosen person is kept as a URI apart from the list's current row, and
 * syncSelection() brings the row back in line after rows have moved. Loading starts once the
 * window has been shown and ends in modelInitialized(). Changes are written to the sources or the
 * person store, and the window follows them through the model's signals, with zero-interval timers
 * gathering bursts.
 */
#include "mainwindow.h"

#include "accountsdialog.h"
#include "appendbatchingmodel.h"
#include "carddavhistory.h"
#include "contacteditor.h"
#include "contactsimport.h"
#include "persondetailspane.h"
#include "personlistdelegate.h"
#include "personlistproxymodel.h"
#include "personuri_p.h"
#include "synccontroller.h"

#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>
#include <amity/history.h>
#include <amity/historydialog.h>
#include <amity/mergedialog.h>
#include <amity/personactions.h>
#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>
#include <amity/translation.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QVector>
#include <QWindow>

namespace AmityPeople
{

namespace
{
// How long a message about what was just done stays in the status bar.
constexpr int s_statusMessageTimeout = 8000;
const QString s_geometryKey = QStringLiteral("window/geometry");
const QString s_splitterKey = QStringLiteral("window/splitter");
// How often, and how many times, to look whether the window is on screen
// before the contacts are read anyway.
constexpr int s_exposeCheckInterval = 10;
// 50 checks of 10 ms each: the wait is about half a second at most.
constexpr int s_exposeChecks = 50;

// The values are the page indexes in detailsStack, so setupWidgets() has to insert the pages in
// this order.
enum DetailsPage {
    NoPersonPage,
    PersonPage,
    HiddenPersonPage
};

// The style's own icon stands in where the icon theme has none of that name.
QIcon themedIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name),
                            QApplication::style()->standardIcon(fallback));
}

// QSettings cannot be copied; returning a temporary works because C++17 builds it directly in the
// caller.
QSettings windowSettings()
{
    return QSettings(QStringLiteral("amity"), QStringLiteral("people"));
}
} // namespace

// Holds the window's state and the steps behind its public methods. Widgets, models and actions
// are plain pointers owned by their Qt parents; the person object alone is owned here. Slots are
// connected with the window as their context, so they end with it.
class MainWindowPrivate
{
public:
    explicit MainWindowPrivate(MainWindow *window)
        : q_ptr(window)
    {
    }

    void setupProxy();
    void startLoadingWhenExposed(int checksLeft);
    void startLoading();
    void createModel();
    void modelInitialized();
    bool modelHoldsEveryContact() const;
    void setupWidgets();
    void setupActions();
    void setupHistoryActions();
    void restoreSettings();
    void saveSettings() const;

    void showPerson(const QString &uri);
    void showHiddenNotice();
    void refreshPerson();
    void followRemovedPerson(const QModelIndex &parent, int first, int last);
    void reselectFollowedContacts();
    void syncSelection();
    void updateStatus();
    void updateActions();
    QModelIndex proxyIndexForPerson(const QString &uri) const;

    MainWindow *const q_ptr;
    Q_DECLARE_PUBLIC(MainWindow)

    QVector<QSharedPointer<Amity::AllContactsMonitor>> monitors;
    // Null until loading starts and for a moment while modelInitialized() replaces it, so code
    // that can run at such times checks it.
    Amity::PersonsModel *model = nullptr;
    // Set once by startLoading() and not reset. It also tells an empty monitors list that means
    // "no source" from one that was not filled yet.
    bool loadingStarted = false;
    bool loaded = false;
    // Between the persons model and the sorting proxy: holds back the
    // persons the sources report during the first load and hands them on in
    // batches.
    AppendBatchingModel *batcher = nullptr;
    PersonListProxyModel *proxy = nullptr;
    QLineEdit *search = nullptr;
    QListView *list = nullptr;
    QSplitter *splitter = nullptr;
    QStackedWidget *detailsStack = nullptr;
    QLabel *placeholder = nullptr;
    QLabel *hiddenNotice = nullptr;
    PersonDetailsPane *details = nullptr;
    QLabel *statusLabel = nullptr;
    // The CardDAV accounts' background sync and its state in the status bar.
    SyncController *sync = nullptr;
    QLabel *syncLabel = nullptr;
    QAction *findDuplicatesAction = nullptr;
    QAction *unmergeAction = nullptr;
    QAction *newContactAction = nullptr;
    QAction *editAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *undoAction = nullptr;
    QAction *historyAction = nullptr;
    Amity::History *history = nullptr;

    // The person whose details are shown; replaced, never cleared, because the
    // details pane must always point at a living object.
    std::unique_ptr<Amity::PersonData> person;
    // The selected person; kept while the search hides it, so that it is
    // selected again when it is listed again.
    QString personUri;
    // The contacts of the shown person, remembered so that the selection can
    // follow them when a merge or unmerge removes the person's row.
    QStringList personContacts;
    // A copy of personContacts taken while the row is going, used up by
    // reselectFollowedContacts().
    QStringList followedContacts;
    // True while the list's rows move under the selection (filtering,
    // sorting, rows going): the view then moves its current row on its own,
    // which is no choice of the user's.
    bool rowsMoving = false;
    // The first person in view before a reset of the list; empty means that the list goes to its
    // top afterwards.
    QString topPersonUri;
    // True from the first insertion of rows into a list that keeps its place
    // until its first shown person is put back at the top.
    bool placeKeeping = false;
    // True while the search text is handed to the list's model.
    bool searching = false;
    // All three timers are single shots of zero length: starting one again while it waits merges
    // the calls, so a burst of signals leads to one run when control is back in the event loop.
    QTimer refreshTimer;
    QTimer followTimer;
    QTimer statusTimer;
};

// Builds the model chain and its slots before any widget exists. The slots use the list, which
// setupWidgets() makes later; that works because the batching model gets its source only in
// createModel(), so no persons arrive earlier.
void MainWindowPrivate::setupProxy()
{
    Q_Q(MainWindow);
    batcher = new AppendBatchingModel(q);
    proxy = new PersonListProxyModel(q);
    proxy->setSourceModel(batcher);
    // Connected before the list's selection model exists, so that these run
    // before it moves the current row.
    const auto moving = [this] { rowsMoving = true; };
    // The flag is cleared first, then whatever row the view slid to is replaced by the chosen
    // person's row, or by none.
    const auto moved = [this] {
        rowsMoving = false;
        syncSelection();
    };
    QObject::connect(proxy, &QAbstractItemModel::rowsAboutToBeRemoved, q, moving);
    QObject::connect(proxy, &QAbstractItemModel::rowsRemoved, q, moved);
    QObject::connect(proxy, &QAbstractItemModel::layoutAboutToBeChanged, q, moving);
    QObject::connect(proxy, &QAbstractItemModel::layoutChanged, q, moved);
    // The persons that come in during the first load (and any added later)
    // are inserted where they sort. A list at its top, with nobody chosen,
    // stays at its top: the view keeps its scroll position, so persons sorted
    // in before the first shown one come into view. A list scrolled away from
    // its top, or one with a chosen person, keeps its first shown person at
    // the top. Rows a changed search brings back are no load: the list then
    // shows the chosen person. A batch is announced as many runs of rows, the
    // last first, so this is decided at the first insertion of a burst, while
    // the view's layout still shows the rows before it, and done once the
    // burst is over.
    QObject::connect(
        proxy, &QAbstractItemModel::rowsAboutToBeInserted, q, [this](const QModelIndex &parent) {
            // Rows with a parent are contacts below a person, which the list does not show. With
            // placeKeeping set, the first insertion of this burst has already decided.
            if (parent.isValid() || placeKeeping) {
                return;
            }
            const QScrollBar *scrollBar = list->verticalScrollBar();
            const bool atTop = scrollBar->value() == scrollBar->minimum();
            // With nobody chosen, a list at its top or one changed by the search is left alone.
            // With someone chosen, or scrolled away from the top, it goes on below.
            if (personUri.isEmpty() && (atTop || searching)) {
                return;
            }
            // While searching, the empty string is used on purpose: it tells the queued call to
            // scroll to the current row instead of to a remembered one.
            const QString top = searching
                ? QString()
                : list->indexAt(QPoint(1, 1)).data(Amity::PersonsModel::PersonUriRole).toString();
            // No row lies at the top corner, as in an empty list, so there is no place to keep.
            if (!searching && top.isEmpty()) {
                return;
            }
            placeKeeping = true;
            // Queued, so it runs after the remaining insertions of the burst. Those return early
            // because placeKeeping is set.
            QMetaObject::invokeMethod(
                q_ptr,
                [this, top] {
                    placeKeeping = false;
                    if (top.isEmpty()) {
                        if (list->currentIndex().isValid()) {
                            list->scrollTo(list->currentIndex());
                        }
                        return;
                    }
                    // Looked up again by URI, because the insertions have shifted the row numbers.
                    const QModelIndex index = proxyIndexForPerson(top);
                    if (index.isValid()) {
                        list->scrollTo(index, QAbstractItemView::PositionAtTop);
                    }
                },
                Qt::QueuedConnection);
        });
    // A reset of the list (a new persons model) keeps showing the rows it showed.
    QObject::connect(proxy, &QAbstractItemModel::modelAboutToBeReset, q, [this] {
        rowsMoving = true;
        // A list still at its top, with no person chosen, stays at the top:
        // the persons of a batch that sort before the first shown one come
        // into view instead of pushing the list down to where it was.
        const QScrollBar *scrollBar = list->verticalScrollBar();
        const bool atTop = scrollBar->value() == scrollBar->minimum();
        // An empty list gives no URI here either, and so ends up at its top as well.
        topPersonUri = atTop && personUri.isEmpty()
            ? QString()
            : list->indexAt(QPoint(1, 1)).data(Amity::PersonsModel::PersonUriRole).toString();
    });
    QObject::connect(proxy, &QAbstractItemModel::modelReset, q, [this] {
        rowsMoving = false;
        statusTimer.start();
        // After the list and its selection model have reset themselves,
        // which they do after this.
        QMetaObject::invokeMethod(
            q_ptr,
            [this] {
                // Selects before scrolling: setting the current row can scroll the list itself,
                // which would undo the place restored below.
                syncSelection();
                const QModelIndex top =
                    topPersonUri.isEmpty() ? QModelIndex() : proxyIndexForPerson(topPersonUri);
                if (top.isValid()) {
                    list->scrollTo(top, QAbstractItemView::PositionAtTop);
                } else {
                    list->scrollToTop();
                }
            },
            Qt::QueuedConnection);
    });
    QObject::connect(
        proxy, &QAbstractItemModel::rowsInserted, q, [this](const QModelIndex &parent) {
            // The chosen person may be among the new rows, for instance when the search is
            // relaxed. A list that has a current row needs no such help.
            if (!parent.isValid() && !personUri.isEmpty() && !list->currentIndex().isValid()) {
                syncSelection();
            }
            statusTimer.start();
        });
    QObject::connect(proxy, &QAbstractItemModel::rowsRemoved, q, [this] { statusTimer.start(); });

    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(0);
    QObject::connect(&refreshTimer, &QTimer::timeout, q, [this] { refreshPerson(); });
    // Its being active also serves as a flag: while it waits, syncSelection() does not give up a
    // person whose row has gone.
    followTimer.setSingleShot(true);
    followTimer.setInterval(0);
    QObject::connect(&followTimer, &QTimer::timeout, q, [this] { reselectFollowedContacts(); });
    // Counting the contacts reads every row: once per burst of changes.
    statusTimer.setSingleShot(true);
    statusTimer.setInterval(0);
    QObject::connect(&statusTimer, &QTimer::timeout, q, [this] { updateStatus(); });
}

// Checks again through a timer, counting down, rather than blocking. When the count reaches 0 it
// loads anyway, so a window that is never exposed still gets its contacts. A window without a
// native handle does not wait at all.
void MainWindowPrivate::startLoadingWhenExposed(int checksLeft)
{
    Q_Q(MainWindow);
    // Reading the address books may take a while: the window is drawn first,
    // so that it is there at once and fills as the contacts come.
    const QWindow *window = q->windowHandle();
    if (checksLeft > 0 && window && !window->isExposed()) {
        QTimer::singleShot(s_exposeCheckInterval, q,
                           [this, checksLeft] { startLoadingWhenExposed(checksLeft - 1); });
        return;
    }
    // Goes through the event loop even when the window is exposed, so that the drawing already
    // waiting can come first.
    QTimer::singleShot(0, q, [this] { startLoading(); });
}

void MainWindowPrivate::startLoading()
{
    Q_Q(MainWindow);
    // Showing the window again before loading has begun starts a second chain of checks; the one
    // that gets here later ends without effect.
    if (loadingStarted) {
        return;
    }
    loadingStarted = true;
    const QList<Amity::BasePersonsDataSource *> sources =
        Amity::PersonPluginManager::dataSourcePlugins();
    // The shared pointers keep the monitors alive. Their contact sets are what
    // modelHoldsEveryContact() compares the model with.
    for (Amity::BasePersonsDataSource *source : sources) {
        monitors.append(source->allContactsMonitor());
    }
    createModel();
    // Only now is it known whether there is a source, which decides whether New Contact is
    // enabled.
    updateActions();
    if (monitors.isEmpty()) {
        // Without a source the model never reports its first load.
        QTimer::singleShot(0, q, [this] { modelInitialized(); });
    }
}

// Makes the persons model, connects it and puts it at the start of the chain. It serves the first
// load and also the replacement made in modelInitialized(). Every connection has the window as its
// context, so that the old model can be cut off with one disconnect().
void MainWindowPrivate::createModel()
{
    Q_Q(MainWindow);
    // The model lists what the sources hold now and follows what they report
    // from here on, so the list fills while the sources are still reading.
    model = new Amity::PersonsModel(q);
    // Connected before the proxy sees the model, so that this runs before the
    // list's selection has moved away from a row that goes.
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, q,
                     [this](const QModelIndex &parent, int first, int last) {
                         followRemovedPerson(parent, first, last);
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, q,
                     [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                         if (personUri.isEmpty()) {
                             return;
                         }
                         // Only the person's own row matters: with the person at row 7, a change
                         // of the top-level rows 5 to 9 refreshes it, a change of rows 8 to 9 does
                         // not. A changed row below a person is ignored here.
                         const QModelIndex shown = model->indexForPersonUri(personUri);
                         if (shown.isValid() && !topLeft.parent().isValid()
                             && topLeft.row() <= shown.row() && shown.row() <= bottomRight.row()) {
                             // A contact joined or left: the person object does not follow
                             // merges by itself, so build a fresh one.
                             refreshTimer.start();
                         }
                     });
    // The status text counts the rows of this model, which the batching model may still be holding
    // back, so the proxy's signals alone would renew it late.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, q, [this] { statusTimer.start(); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, q, [this] { statusTimer.start(); });
    QObject::connect(model, &Amity::PersonsModel::modelInitialized, q,
                     [this] { modelInitialized(); });

    batcher->setSourceModel(model);
    batcher->setBatching(true);
    list->scrollToTop();
    updateStatus();
}

// Compares the contacts listed below all persons with those the monitors know. Persons of 1 and 2
// contacts hold 3; with two monitors reporting 2 each the sum is 4, so the model is incomplete.
// More rows than reported contacts counts as complete.
bool MainWindowPrivate::modelHoldsEveryContact() const
{
    qsizetype held = 0;
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        held += model->rowCount(model->index(row, 0));
    }
    qsizetype reported = 0;
    for (const auto &monitor : monitors) {
        reported += monitor->contacts().size();
    }
    return held >= reported;
}

// Ends the first load, once; later signals return at the top. When contacts are missing, the model
// is replaced and the load stays open until the new model reports in its turn. Without a source,
// startLoading() calls this through a timer.
void MainWindowPrivate::modelInitialized()
{
    Q_Q(MainWindow);
    if (loaded) {
        return;
    }
    if (!monitors.isEmpty() && !modelHoldsEveryContact()) {
        // A source filled its contact set during its first fetch without
        // reporting each contact: list its complete set now.
        const QString selected = personUri;
        // The chain lets go of the old model before that is given up. Cutting its connections
        // keeps late signals of the old model away from slots that already work with the new one.
        batcher->setSourceModel(nullptr);
        // Deleted later: this runs in a slot of the old model's own signal.
        model->disconnect(q);
        model->deleteLater();
        model = nullptr;
        createModel();
        // Chooses the person again in the new model. When it is not listed there, selectPerson()
        // returns false and changes nothing.
        if (!selected.isEmpty()) {
            q->selectPerson(selected);
        }
        return;
    }
    // Set before the signal goes out, so that slots of loaded() find isLoaded() true, and before
    // updateStatus(), which otherwise still writes the loading text.
    loaded = true;
    batcher->setBatching(false);
    // With a person chosen the list stays where the selection put it.
    if (personUri.isEmpty()) {
        list->scrollToTop();
    }
    updateStatus();
    Q_EMIT q->loaded();
}

// Builds the search field and list on the left and the stack of detail pages on the right. It
// needs the proxy from setupProxy(), and setupActions() in turn needs the list and the search
// field made here.
void MainWindowPrivate::setupWidgets()
{
    Q_Q(MainWindow);
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    search = new QLineEdit(left);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(Amity::translateWithContext("@info:placeholder", "Search persons…"));
    // A clear button of our own: the line edit's built-in one fades in and
    // out through an animation without a parent, which is leaked when the
    // window goes while it runs.
    QAction *clearSearch = search->addAction(
        themedIcon("edit-clear", QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    clearSearch->setObjectName(QStringLiteral("clearSearch"));
    clearSearch->setToolTip(Amity::translateWithContext("@info:tooltip", "Clear the search"));
    // The field starts empty, so there is nothing to clear until textChanged says otherwise.
    clearSearch->setVisible(false);
    QObject::connect(clearSearch, &QAction::triggered, search, &QLineEdit::clear);
    QObject::connect(
        search, &QLineEdit::textChanged, clearSearch,
        [clearSearch](const QString &text) { clearSearch->setVisible(!text.isEmpty()); });
    QObject::connect(search, &QLineEdit::textChanged, q, [this](const QString &text) {
        // The flag covers just the rows that change while setFilterText() runs, so that the
        // insertion slot can tell them from persons being loaded.
        searching = true;
        proxy->setFilterText(text);
        searching = false;
        updateStatus();
    });
    leftLayout->addWidget(search);

    list = new QListView(left);
    list->setObjectName(QStringLiteral("personList"));
    // Has to come before the connection to selectionModel() below, because setModel() gives the
    // view a new selection model.
    list->setModel(proxy);
    list->setItemDelegate(new PersonListDelegate(list));
    // Lets the view measure one row and use its height for the whole list, which relies on the
    // delegate giving every row the same size.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, q,
                     [this](const QModelIndex &current) {
                         // While rows move, the view changes its current row by itself; following
                         // it would show a person nobody chose.
                         if (rowsMoving) {
                             return;
                         }
                         const QString uri =
                             current.data(Amity::PersonsModel::PersonUriRole).toString();
                         // An invalid index means the selection was cleared, which syncSelection()
                         // and the others deal with themselves. The comparison keeps
                         // selectPerson() from loading a person twice, since that shows the person
                         // first and sets the row after.
                         if (current.isValid() && uri != personUri) {
                             showPerson(uri);
                         }
                     });
    QObject::connect(list, &QWidget::customContextMenuRequested, q, [this](const QPoint &position) {
        const QModelIndex index = list->indexAt(position);
        if (!index.isValid()) {
            return;
        }
        Q_Q(MainWindow);
        // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
        // closes.
        QMenu *menu = q->createContextMenu(index, q);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list->viewport()->mapToGlobal(position));
    });
    QObject::connect(list, &QAbstractItemView::doubleClicked, q, [this] {
        // Goes through the action, so a double click follows the same enabled state as the menu
        // and the toolbar.
        if (editAction->isEnabled()) {
            editAction->trigger();
        }
    });
    leftLayout->addWidget(list);

    detailsStack = new QStackedWidget;
    detailsStack->setObjectName(QStringLiteral("detailsStack"));
    placeholder =
        new QLabel(Amity::translateWithContext("@info", "Select a person to see the details."));
    placeholder->setObjectName(QStringLiteral("noPersonNotice"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    placeholder->setEnabled(false);
    detailsStack->insertWidget(NoPersonPage, placeholder);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailsScrollArea"));
    // The pane takes the width of the view, which fits the horizontal scroll bar being off: long
    // details scroll downwards only.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    details = new PersonDetailsPane;
    details->setObjectName(QStringLiteral("personDetails"));
    scroll->setWidget(details);
    detailsStack->insertWidget(PersonPage, scroll);

    hiddenNotice = new QLabel;
    hiddenNotice->setObjectName(QStringLiteral("hiddenPersonNotice"));
    // The notice contains a person's name, and plain text keeps characters such as < in it from
    // being read as markup.
    hiddenNotice->setTextFormat(Qt::PlainText);
    hiddenNotice->setAlignment(Qt::AlignCenter);
    hiddenNotice->setWordWrap(true);
    detailsStack->insertWidget(HiddenPersonPage, hiddenNotice);

    splitter = new QSplitter(q);
    splitter->setObjectName(QStringLiteral("mainSplitter"));
    splitter->addWidget(left);
    splitter->addWidget(detailsStack);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // 360 to 540 is the same 2 to 3 as the stretch factors, so the first layout and later resizing
    // agree. restoreSettings() may replace it with the stored state.
    splitter->setSizes({360, 540});
    splitter->setChildrenCollapsible(false);
    q->setCentralWidget(splitter);

    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    q->statusBar()->addPermanentWidget(statusLabel, 1);
}

// Makes the actions and places them in the menus and the toolbar. It runs after setupWidgets(), as
// it uses the list, the search field and the status bar's place beside the status text. The
// history actions are made midway because the Edit menu takes them, and updateActions() comes last
// because it needs the actions to exist.
void MainWindowPrivate::setupActions()
{
    Q_Q(MainWindow);
    newContactAction = new QAction(themedIcon("contact-new", QStyle::SP_FileIcon),
                                   Amity::translateWithContext("@action", "New Contact…"), q);
    newContactAction->setObjectName(QStringLiteral("newContact"));
    newContactAction->setShortcut(QKeySequence::New);
    QObject::connect(newContactAction, &QAction::triggered, q, &MainWindow::newContact);

    editAction = new QAction(themedIcon("document-edit", QStyle::SP_FileDialogDetailedView),
                             Amity::translateWithContext("@action", "Edit…"), q);
    editAction->setObjectName(QStringLiteral("editContact"));
    editAction->setToolTip(
        Amity::translateWithContext("@info:tooltip", "Edit the selected person's contact"));
    editAction->setShortcut(Qt::CTRL | Qt::Key_E);
    QObject::connect(editAction, &QAction::triggered, q, &MainWindow::editCurrentPerson);

    deleteAction = new QAction(themedIcon("edit-delete", QStyle::SP_TrashIcon),
                               Amity::translateWithContext("@action", "Delete…"), q);
    deleteAction->setObjectName(QStringLiteral("deleteContact"));
    deleteAction->setToolTip(Amity::translateWithContext(
        "@info:tooltip", "Delete the selected person's cards from their address books"));
    deleteAction->setShortcut(QKeySequence::Delete);
    // Delete in the search field deletes text: the key deletes a person only
    // where the list has the focus.
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    // A widget shortcut works only in widgets that hold the action, so without this the key would
    // do nothing in the list.
    list->addAction(deleteAction);
    QObject::connect(deleteAction, &QAction::triggered, q, &MainWindow::deleteCurrentPerson);

    findDuplicatesAction =
        new QAction(themedIcon("edit-find", QStyle::SP_FileDialogContentsView),
                    Amity::translateWithContext("@action", "Find duplicates…"), q);
    findDuplicatesAction->setObjectName(QStringLiteral("findDuplicates"));
    findDuplicatesAction->setShortcut(Qt::CTRL | Qt::Key_D);
    QObject::connect(findDuplicatesAction, &QAction::triggered, q, &MainWindow::findDuplicates);

    unmergeAction = new QAction(themedIcon("edit-cut", QStyle::SP_DialogResetButton),
                                Amity::translateWithContext("@action", "Unmerge"), q);
    unmergeAction->setObjectName(QStringLiteral("unmerge"));
    unmergeAction->setToolTip(Amity::translateWithContext(
        "@info:tooltip", "Split the selected person into its contacts"));
    QObject::connect(unmergeAction, &QAction::triggered, q, &MainWindow::unmergeCurrentPerson);

    auto *quitAction = new QAction(themedIcon("application-exit", QStyle::SP_DialogCloseButton),
                                   Amity::translateWithContext("@action", "Quit"), q);
    quitAction->setShortcut(QKeySequence::Quit);
    QObject::connect(quitAction, &QAction::triggered, q, &QWidget::close);

    auto *searchAction = new QAction(Amity::translateWithContext("@action", "Search"), q);
    searchAction->setShortcut(QKeySequence::Find);
    QObject::connect(searchAction, &QAction::triggered, search, [this] {
        search->setFocus();
        search->selectAll();
    });
    // The action is in no menu or toolbar; adding it to the window is what makes its shortcut
    // work.
    q->addAction(searchAction);

    sync = new SyncController(QString(), q);
    // Many changes from a server are the user's to allow, as an import's are.
    sync->setConfirmation([q](const QString &book, int changes) {
        // Asks in a blocking question and hands the answer back to the sync: true goes ahead,
        // false does not.
        return q->confirmLargeChange(
            changes, Amity::translateWithContext("@info", "Syncing the address book %1", book));
    });
    syncLabel = new QLabel;
    syncLabel->setObjectName(QStringLiteral("syncLabel"));
    q->statusBar()->addPermanentWidget(syncLabel);
    QObject::connect(sync, &SyncController::stateChanged, syncLabel, &QLabel::setText);
    auto *syncAction = new QAction(themedIcon("view-refresh", QStyle::SP_BrowserReload),
                                   Amity::translateWithContext("@action", "Sync"), q);
    syncAction->setObjectName(QStringLiteral("syncNow"));
    syncAction->setToolTip(Amity::translateWithContext(
        "@info:tooltip", "Sync the address books of the CardDAV accounts now"));
    syncAction->setShortcut(QKeySequence::Refresh);
    QObject::connect(syncAction, &QAction::triggered, sync, &SyncController::syncNow);
    auto *accountsAction = new QAction(themedIcon("configure", QStyle::SP_FileDialogInfoView),
                                       Amity::translateWithContext("@action", "Accounts…"), q);
    accountsAction->setObjectName(QStringLiteral("accounts"));
    QObject::connect(accountsAction, &QAction::triggered, q, [this] {
        Q_Q(MainWindow);
        auto *dialog = new AccountsDialog(sync, QString(), q);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });

    QMenu *fileMenu = q->menuBar()->addMenu(Amity::translateWithContext("@title:menu", "&File"));
    fileMenu->addAction(newContactAction);
    auto *importAction = new QAction(Amity::translateWithContext("@action:inmenu", "&Import…"), q);
    importAction->setObjectName(QStringLiteral("importContacts"));
    QObject::connect(importAction, &QAction::triggered, q, &MainWindow::importContacts);
    fileMenu->addAction(importAction);
    fileMenu->addSeparator();
    fileMenu->addAction(syncAction);
    fileMenu->addAction(accountsAction);
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);
    // Has to run before the Edit menu is filled, since it creates undoAction and historyAction.
    setupHistoryActions();
    QMenu *editMenu = q->menuBar()->addMenu(Amity::translateWithContext("@title:menu", "&Edit"));
    editMenu->addAction(undoAction);
    editMenu->addAction(historyAction);
    QMenu *personMenu =
        q->menuBar()->addMenu(Amity::translateWithContext("@title:menu", "&Persons"));
    personMenu->addAction(editAction);
    personMenu->addAction(deleteAction);
    personMenu->addSeparator();
    personMenu->addAction(findDuplicatesAction);
    personMenu->addAction(unmergeAction);

    QToolBar *toolBar = q->addToolBar(Amity::translateWithContext("@title:window", "Main Toolbar"));
    toolBar->setObjectName(QStringLiteral("mainToolBar"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Short texts beside the icons, so that every button fits at 800 pixels
    // in longer languages too; the menus keep the full texts.
    newContactAction->setIconText(Amity::translateWithContext("@action:intoolbar", "New"));
    editAction->setIconText(Amity::translateWithContext("@action:intoolbar", "Edit"));
    deleteAction->setIconText(Amity::translateWithContext("@action:intoolbar", "Delete"));
    findDuplicatesAction->setIconText(
        Amity::translateWithContext("@action:intoolbar", "Duplicates"));
    toolBar->addAction(newContactAction);
    toolBar->addAction(editAction);
    toolBar->addAction(deleteAction);
    toolBar->addSeparator();
    toolBar->addAction(findDuplicatesAction);
    toolBar->addAction(unmergeAction);
    toolBar->addSeparator();
    toolBar->addAction(syncAction);
    // Sets the starting state: no person is chosen and no source is known yet, so edit, delete,
    // unmerge and New Contact are disabled.
    updateActions();
}

// Undo follows the history of every program: its text names the change it
// would take back.
void MainWindowPrivate::setupHistoryActions()
{
    Q_Q(MainWindow);
    // The changes a sync made to CardDAV cards can be undone here too.
    CardDavHistory::registerDefault();
    history = new Amity::History(nullptr, q);
    undoAction = new QAction(themedIcon("edit-undo", QStyle::SP_ArrowBack),
                             Amity::translateWithContext("@action", "Undo"), q);
    undoAction->setObjectName(QStringLiteral("undo"));
    undoAction->setShortcut(QKeySequence::Undo);
    QObject::connect(undoAction, &QAction::triggered, q, &MainWindow::undoLastChange);
    historyAction = new QAction(themedIcon("view-history", QStyle::SP_FileDialogListView),
                                Amity::translateWithContext("@action", "History…"), q);
    historyAction->setObjectName(QStringLiteral("history"));
    historyAction->setShortcut(Qt::CTRL | Qt::Key_H);
    QObject::connect(historyAction, &QAction::triggered, q, &MainWindow::showHistory);
    // With nothing to undo the action is disabled and reads plain "Undo"; otherwise the summary of
    // the last change follows the word. It is run once below for the starting state and then at
    // each changed().
    const auto updateUndo = [this] {
        const Amity::HistoryEntry last = history->lastUndoable();
        undoAction->setEnabled(last.isValid());
        undoAction->setText(last.isValid()
                                ? Amity::translateWithContext("@action", "Undo %1", last.summary())
                                : Amity::translateWithContext("@action", "Undo"));
    };
    QObject::connect(history, &Amity::History::changed, q, updateUndo);
    updateUndo();
}

void MainWindowPrivate::restoreSettings()
{
    Q_Q(MainWindow);
    const QSettings settings = windowSettings();
    // Without a stored geometry, as on the first start, restoring fails and the window gets 1000
    // by 640.
    if (!q->restoreGeometry(settings.value(s_geometryKey).toByteArray())) {
        q->resize(1000, 640);
    }
    // Needs both panes to be in the splitter already. A state that cannot be restored leaves the
    // sizes from setupWidgets().
    splitter->restoreState(settings.value(s_splitterKey).toByteArray());
}

// Called when the window closes and again from the destructor, which covers a window that goes
// without being closed, as after a screenshot.
void MainWindowPrivate::saveSettings() const
{
    Q_Q(const MainWindow);
    QSettings settings = windowSettings();
    settings.setValue(s_geometryKey, q->saveGeometry());
    settings.setValue(s_splitterKey, splitter->saveState());
}

// Maps the person's row through the batching model and then the proxy. An invalid index therefore
// means "not listed", whether the person is unknown, hidden by the search or there is no model;
// callers that need the difference ask the model itself.
QModelIndex MainWindowPrivate::proxyIndexForPerson(const QString &uri) const
{
    return model ? proxy->mapFromSource(batcher->mapFromSource(model->indexForPersonUri(uri)))
                 : QModelIndex();
}

// The one place that changes personUri. An empty URI shows the notice page but keeps the old
// person object, since the pane still points at it. Passing the URI already shown builds the
// person anew, which refreshPerson() relies on, and emits currentPersonChanged() again.
void MainWindowPrivate::showPerson(const QString &uri)
{
    Q_Q(MainWindow);
    // This call builds a fresh person anyway, so a refresh still waiting is not needed.
    refreshTimer.stop();
    if (uri.isEmpty()) {
        personUri.clear();
        personContacts.clear();
        detailsStack->setCurrentIndex(NoPersonPage);
    } else {
        auto fresh = std::make_unique<Amity::PersonData>(uri);
        // Switch the pane first: it must never point at a deleted person.
        details->setPerson(fresh.get());
        person = std::move(fresh);
        personUri = uri;
        const QStringList contacts = person->contactUris();
        // An empty answer keeps the contacts known so far, so that they can still be followed when
        // the person's row goes.
        if (!contacts.isEmpty()) {
            personContacts = contacts;
        }
        detailsStack->setCurrentIndex(PersonPage);
    }
    updateActions();
    Q_EMIT q->currentPersonChanged(personUri);
}

// Changes the page only: personUri and the person object stay, so that syncSelection() can bring
// the person back when the search lists it again.
void MainWindowPrivate::showHiddenNotice()
{
    const QString name = person ? person->name() : QString();
    hiddenNotice->setText(
        name.isEmpty()
            ? Amity::translateWithContext("@info", "The selected person does not match the search.")
            : Amity::translateWithContext("@info", "%1 does not match the search.", name));
    detailsStack->setCurrentIndex(HiddenPersonPage);
}

// Makes the list follow personUri, not the other way round. A listed person becomes the current
// row. One that is in the model but not listed leaves the list without a current row and shows the
// notice. One that is gone from the model is dropped, unless followTimer is waiting: then
// reselectFollowedContacts() decides where the selection goes.
void MainWindowPrivate::syncSelection()
{
    if (personUri.isEmpty() || !model) {
        return;
    }
    const QModelIndex index = proxyIndexForPerson(personUri);
    if (index.isValid()) {
        if (list->currentIndex() != index) {
            // The flag keeps currentChanged from taking this for a choice of the user's. The
            // former value is put back, not false, because rows may already be moving when this is
            // called.
            const bool wasMoving = rowsMoving;
            rowsMoving = true;
            list->setCurrentIndex(index);
            rowsMoving = wasMoving;
        }
        // Undoes showHiddenNotice(); the pane still holds the person, so switching the page is
        // enough.
        if (detailsStack->currentIndex() == HiddenPersonPage) {
            detailsStack->setCurrentIndex(PersonPage);
        }
        return;
    }
    if (model->indexForPersonUri(personUri).isValid()) {
        // Still there, only not listed: keep it selected, and say why it is not shown.
        const bool wasMoving = rowsMoving;
        rowsMoving = true;
        list->selectionModel()->clear();
        rowsMoving = wasMoving;
        showHiddenNotice();
    } else if (!followTimer.isActive()) {
        // Gone for good (not moved into another person).
        list->selectionModel()->clear();
        showPerson(QString());
    }
}

// Builds the shown person anew after its row has changed. A person no longer in the model is left
// to the code that follows removed rows.
void MainWindowPrivate::refreshPerson()
{
    if (!personUri.isEmpty() && model->indexForPersonUri(personUri).isValid()) {
        const int page = detailsStack->currentIndex();
        showPerson(personUri);
        // showPerson() turns to the person's page, so a person hidden by the search gets its
        // notice back, now with the fresh name.
        if (page == HiddenPersonPage) {
            showHiddenNotice();
        }
    }
}

// Runs before the rows are removed, while the shown person can still be found. With the person at
// row 4, removing rows 3 to 5 concerns it, removing 5 to 6 does not. Only the contacts are noted
// here, because their new rows may not exist yet.
void MainWindowPrivate::followRemovedPerson(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || personUri.isEmpty()) {
        return;
    }
    const QModelIndex shown = model->indexForPersonUri(personUri);
    if (shown.isValid() && first <= shown.row() && shown.row() <= last) {
        // The row goes because its contacts move (a merge or an unmerge) or
        // vanish; once the moves have arrived, select where they went.
        followedContacts = personContacts;
        followTimer.start();
    }
}

// Looks for where the contacts of a vanished person went, once the moves are over. If none of them
// can be selected and the person is not in the model either, the window goes back to showing
// nobody.
void MainWindowPrivate::reselectFollowedContacts()
{
    Q_Q(MainWindow);
    const QStringList contacts = followedContacts;
    followedContacts.clear();
    for (const QString &contact : contacts) {
        const QString stored = PersonManager::instance()->personUriForContact(contact);
        // A contact that was merged into another person is found under that person's URI, one that
        // was split off under its own. After unmerging a person of contacts A and B, A has no
        // stored person, so A itself is selected and B is not tried. A contact that is not listed
        // makes the loop try the next.
        if (q->selectPerson(stored.isEmpty() ? contact : stored)) {
            return;
        }
    }
    // Nowhere to follow: the person's contacts are gone.
    if (!personUri.isEmpty() && !model->indexForPersonUri(personUri).isValid()) {
        list->selectionModel()->clear();
        showPerson(QString());
    }
}

// Picks the first text that applies: no source, no model yet, a search, a load under way, and last
// the totals. The order matters: during a load, a search shows its matches rather than the loading
// text. A waiting statusTimer is stopped, as this run does its work.
void MainWindowPrivate::updateStatus()
{
    statusTimer.stop();
    if (loadingStarted && monitors.isEmpty()) {
        statusLabel->setText(
            Amity::translateWithContext("@info:status", "No address book is installed."));
        return;
    }
    if (!model) {
        statusLabel->setText(Amity::translateWithContext("@info:status", "Loading contacts…"));
        return;
    }
    const int persons = model->rowCount();
    if (!proxy->search().isEmpty()) {
        statusLabel->setText(Amity::translateWithContext("@info:status", "%1 of %2 persons",
                                                         proxy->rowCount(), persons));
        return;
    }
    if (!loaded) {
        statusLabel->setText(Amity::translateWithContext(
            "@info:status", "Loading contacts… %1 persons so far", persons));
        return;
    }
    // Each person's child rows are its contacts: three persons with 1, 1 and 2 of them read as "3
    // persons from 4 contacts".
    int contacts = 0;
    for (int row = 0; row < persons; ++row) {
        contacts += model->rowCount(model->index(row, 0));
    }
    statusLabel->setText(Amity::translateWithContext("@info:status", "%1 persons from %2 contacts",
                                                     persons, contacts));
}

// Has to be called whenever personUri or the set of sources changes. A contact that belongs to no
// merged person is listed under its own URI, which is no person URI, so Unmerge is off for it
// while Edit and Delete are on.
void MainWindowPrivate::updateActions()
{
    unmergeAction->setEnabled(Amity::isPersonUri(personUri));
    editAction->setEnabled(!personUri.isEmpty());
    deleteAction->setEnabled(!personUri.isEmpty());
    newContactAction->setEnabled(loadingStarted && !monitors.isEmpty());
}

// The order of the steps is fixed: the list needs the proxy, the actions need the list, and the
// settings need the splitter. No address book is read here; that waits for showEvent().
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , d_ptr(std::make_unique<MainWindowPrivate>(this))
{
    Q_D(MainWindow);
    setWindowTitle(Amity::translateWithContext("@title:window", "Amity People"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("system-users")));
    d->setupProxy();
    d->setupWidgets();
    d->setupActions();
    d->restoreSettings();
    d->updateStatus();
}

MainWindow::~MainWindow()
{
    Q_D(MainWindow);
    // A window that never began to load does not overwrite the stored geometry.
    if (d->loadingStarted) {
        d->saveSettings();
    }
    // The details pane goes with the widgets; the person object after it.
    delete centralWidget();
    d->person.reset();
}

// Comes each time the window is shown; once loading has begun, showing it again changes nothing.
void MainWindow::showEvent(QShowEvent *event)
{
    Q_D(MainWindow);
    QMainWindow::showEvent(event);
    if (!d->loadingStarted) {
        d->startLoadingWhenExposed(s_exposeChecks);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    Q_D(MainWindow);
    d->saveSettings();
    QMainWindow::closeEvent(event);
}

// Null before loading starts, and replaced when the first load turns out incomplete, so a caller
// should ask again rather than keep the pointer.
Amity::PersonsModel *MainWindow::personsModel() const
{
    Q_D(const MainWindow);
    return d->model;
}

// Unlike the persons model, the proxy stays the same for the whole life of the window.
PersonListProxyModel *MainWindow::filterModel() const
{
    Q_D(const MainWindow);
    return d->proxy;
}

QListView *MainWindow::personList() const
{
    Q_D(const MainWindow);
    return d->list;
}

QLineEdit *MainWindow::searchField() const
{
    Q_D(const MainWindow);
    return d->search;
}

bool MainWindow::isLoaded() const
{
    Q_D(const MainWindow);
    return d->loaded;
}

PersonDetailsPane *MainWindow::detailsPane() const
{
    Q_D(const MainWindow);
    return d->details;
}

QString MainWindow::statusText() const
{
    Q_D(const MainWindow);
    return d->statusLabel->text();
}

// Still names the person while the search hides it; empty when nobody is chosen.
QString MainWindow::currentPersonUri() const
{
    Q_D(const MainWindow);
    return d->personUri;
}

QModelIndex MainWindow::indexForPerson(const QString &uri) const
{
    Q_D(const MainWindow);
    return d->proxyIndexForPerson(uri);
}

// Takes a person's URI or a contact's. A contact that belongs to a stored person is replaced by
// that person; otherwise its own URI is looked up. A person that is not listed, for instance
// because of the search, gives false and leaves the selection and the pane as they were.
bool MainWindow::selectPerson(const QString &uri)
{
    Q_D(MainWindow);
    QString personUri = uri;
    if (!Amity::isPersonUri(uri)) {
        const QString stored = PersonManager::instance()->personUriForContact(uri);
        if (!stored.isEmpty()) {
            personUri = stored;
        }
    }
    const QModelIndex index = d->proxyIndexForPerson(personUri);
    if (!index.isValid()) {
        return false;
    }
    // Shown before the row is set, so that the list's currentChanged finds the URI already in
    // place and does not load the person again.
    if (d->personUri != personUri) {
        d->showPerson(personUri);
    } else if (d->detailsStack->currentIndex() != PersonPage) {
        // The right person is loaded but a notice covers it, so only the page is switched.
        d->detailsStack->setCurrentIndex(PersonPage);
    }
    d->list->setCurrentIndex(index);
    d->list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

// Builds the menu for the row under the pointer, which need not be the selected one. The caller
// gets a menu owned by the given parent, and the person's own actions belong to the menu.
QMenu *MainWindow::createContextMenu(const QModelIndex &index, QWidget *parent)
{
    Q_D(MainWindow);
    const QString uri = index.data(Amity::PersonsModel::PersonUriRole).toString();
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("personContextMenu"));
    const QList<QAction *> actions = Amity::actionsForPerson(uri, menu);
    if (actions.isEmpty()) {
        QAction *none =
            menu->addAction(Amity::translateWithContext("@item:inmenu", "No actions available"));
        none->setEnabled(false);
    } else {
        menu->addActions(actions);
    }
    menu->addSeparator();
    if (Amity::isPersonUri(uri)) {
        // An action of its own, with the shared one's icon and text: unmergeAction works on the
        // selected person, while this one keeps the URI of the row that was clicked.
        QAction *unmerge = menu->addAction(d->unmergeAction->icon(), d->unmergeAction->text());
        unmerge->setObjectName(QStringLiteral("unmerge"));
        connect(unmerge, &QAction::triggered, this, [this, uri] { unmergePerson(uri); });
    }
    menu->addAction(d->findDuplicatesAction);
    menu->addSeparator();
    // deleteAction deletes the selected person, so it is offered only when the menu was opened on
    // that person.
    if (uri == d->personUri) {
        menu->addAction(d->deleteAction);
    }
    return menu;
}

// Opens the dialog without blocking. Merges reach the list through the persons model, so the slot
// below only reports their number.
void MainWindow::findDuplicates()
{
    Q_D(MainWindow);
    if (!d->model) {
        return;
    }
    auto *dialog = new Amity::MergeDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMatchRules(Amity::MatchRules::everyday());
    dialog->setPersonsModel(d->model);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Three texts for the three cases: 0 reads "Nothing was merged.", 1 uses the singular, and
        // 3 gives "Merged 3 groups of duplicates."
        const int groups = dialog->mergedGroupCount();
        statusBar()->showMessage(
            groups == 0 ? Amity::translateWithContext("@info:status", "Nothing was merged.")
                : groups == 1
                ? Amity::translateWithContext("@info:status", "Merged 1 group of duplicates.")
                : Amity::translateWithContext("@info:status", "Merged %1 groups of duplicates.",
                                              groups),
            s_statusMessageTimeout);
    });
    dialog->open();
}

// Shows the history's own message for five seconds. Nothing is refreshed here: the list changes
// through the model's signals and the Undo text through History::changed.
void MainWindow::undoLastChange()
{
    Q_D(MainWindow);
    const Amity::HistoryUndoResult result = d->history->undo();
    statusBar()->showMessage(result.message(), 5000);
}

void MainWindow::showHistory()
{
    auto *dialog = new Amity::HistoryDialog(nullptr, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &Amity::HistoryDialog::undone, this,
            [this](const QString &message) { statusBar()->showMessage(message, 5000); });
    dialog->open();
}

void MainWindow::unmergeCurrentPerson()
{
    Q_D(MainWindow);
    unmergePerson(d->personUri);
}

// Serves the action and the context menu. A URI that is no person URI, such as a lone contact's or
// an empty one, is ignored.
void MainWindow::unmergePerson(const QString &personUri)
{
    Q_D(MainWindow);
    if (!Amity::isPersonUri(personUri)) {
        return;
    }
    // Name and number are read before unmerging, since the person's row goes with it. A person of
    // 3 contacts is reported as unmerged into 3 persons.
    const QModelIndex row = d->model ? d->model->indexForPersonUri(personUri) : QModelIndex();
    const QString name = PersonListProxyModel::displayName(row);
    const int contacts = d->model && row.isValid() ? d->model->rowCount(row) : 0;
    if (!Amity::unmergeContact(personUri)) {
        statusBar()->showMessage(
            Amity::translateWithContext("@info:status", "Could not unmerge %1.", name),
            s_statusMessageTimeout);
        return;
    }
    statusBar()->showMessage(
        Amity::translateWithContext("@info:status", "Unmerged %1 into %2 persons.", name, contacts),
        s_statusMessageTimeout);
}

// Gathers what is to be deleted, then asks. The contacts and the name are copied into the slot, so
// the answer applies to the person the question named, even when the selection has changed by
// then.
void MainWindow::deleteCurrentPerson()
{
    Q_D(MainWindow);
    if (d->personUri.isEmpty() || !d->person) {
        return;
    }
    const QStringList contacts = d->person->contactUris();
    // A person without a name is asked about under the name the list displays.
    const QString name = d->person->name().isEmpty()
        ? PersonListProxyModel::displayName(d->model->indexForPersonUri(d->personUri))
        : d->person->name();
    QStringList books;
    // Each book is named once: with two cards in "personal" and one in "work", the question speaks
    // of 3 cards from "personal, work".
    for (const QString &uri : contacts) {
        const QString book = ContactEditor::bookOf(uri);
        if (!books.contains(book)) {
            books.append(book);
        }
    }
    // Asked without blocking: the window follows changes while it waits.
    auto *question = new QMessageBox(
        QMessageBox::Warning, Amity::translateWithContext("@title:window", "Delete Contact"),
        Amity::translateWithContext("@info", "Delete %1?", name), QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("deleteQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setInformativeText(
        contacts.size() == 1
            ? Amity::translateWithContext("@info", "Its card is deleted from the address book %1.",
                                          books.join(QLatin1String(", ")))
            : Amity::translateWithContext("@info",
                                          "Its %1 cards are deleted from the address books %2.",
                                          contacts.size(), books.join(QLatin1String(", "))));
    QPushButton *confirm = question->addButton(
        Amity::translateWithContext("@action:button", "Delete"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    question->addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter at once deletes nothing.
    question->setDefaultButton(QMessageBox::Cancel);
    connect(question, &QMessageBox::buttonClicked, this,
            [this, confirm, contacts, name](QAbstractButton *button) {
                // Only the Delete button leads on; the pointer is compared and not used otherwise.
                if (button == confirm) {
                    deleteContacts(contacts, name);
                }
            });
    question->open();
}

void MainWindow::deleteContacts(const QStringList &contactUris, const QString &name)
{
    // Every deletion of the app goes through here. The cards' files go into
    // the history as one entry, so that one Undo brings a merged person's
    // cards back together. Each card from its own source, then out of its
    // person: a stored row left behind would make a later card with the same
    // URI join the old person.
    const Amity::History::Batch batch(QStringLiteral("delete"));
    // The batch above lasts until the function returns, so it spans the deletions and the
    // unmerging that follows each of them.
    int deleted = 0;
    PersonManager *store = PersonManager::instance();
    for (const QString &uri : contactUris) {
        // The scheme of the contact's URI selects its source. One that is missing or does not
        // offer this interface gives null, and the card then counts as not deleted.
        auto *source = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
            Amity::PersonPluginManager::dataSource(QUrl(uri, QUrl::TolerantMode).scheme()));
        // Asked before the deletion, while the store's answer cannot have been changed by it.
        const bool merged = !store->personUriForContact(uri).isNull();
        // The contact leaves its person only after its card is gone; a card that was refused stays
        // in the person it belongs to.
        if (source && source->deleteContact(uri)) {
            ++deleted;
            if (merged) {
                store->unmergeContact(uri);
            }
        }
    }
    // Every card has to be gone for the good message: with 2 of 3 deleted, the text says that the
    // address book refused.
    if (deleted == contactUris.size()) {
        statusBar()->showMessage(Amity::translateWithContext("@info:status", "Deleted %1.", name),
                                 s_statusMessageTimeout);
    } else {
        statusBar()->showMessage(
            Amity::translateWithContext("@info:status",
                                        "Could not delete %1: its address book refused.", name),
            s_statusMessageTimeout);
    }
}

void MainWindow::newContact()
{
    auto *editor = new ContactEditor(this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The list is not empty even when there is no address book yet, since availableBooks() then
    // offers the one that the first contact creates.
    editor->setBooks(ContactEditor::availableBooks());
    connect(editor, &ContactEditor::saved, this, [this] {
        statusBar()->showMessage(
            Amity::translateWithContext("@info:status", "The new contact was saved."), 5000);
    });
    editor->open();
}

// Leads from the file dialog through the choice of a book to the import and its report. Cancelling
// any of the steps ends it quietly. The first load has to be over, because the import compares its
// records with the persons in the model.
void MainWindow::importContacts()
{
    Q_D(MainWindow);
    if (!d->model || !isLoaded()) {
        return;
    }
    auto *source = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
        Amity::PersonPluginManager::dataSource(QStringLiteral("vcard")));
    if (!source) {
        QMessageBox::warning(
            this, Amity::translateWithContext("@title:window", "Import Contacts"),
            Amity::translateWithContext("@info",
                                        "There is no vCard address book to import into: the "
                                        "vCard data source is not installed."));
        return;
    }
    const QStringList files = QFileDialog::getOpenFileNames(
        this, Amity::translateWithContext("@title:window", "Import Contacts"), QString(),
        Amity::translateWithContext(
            "@label:listbox", "Address book exports (*.vcf *.csv *.ldif *.ldi);;All files (*)"));
    if (files.isEmpty()) {
        return;
    }
    QStringList books = ContactEditor::availableBooks();
    // Put first when it is missing, because the first entry is preselected below: "personal" and
    // "work" become "imported", "personal" and "work". When the book exists, it keeps its sorted
    // place.
    if (!books.contains(ContactsImport::defaultBook())) {
        books.prepend(ContactsImport::defaultBook());
    }
    bool chosen = false;
    // The list is editable, so a new name may be typed. It is trimmed, and a name of blanks alone
    // counts as none.
    const QString book =
        QInputDialog::getItem(
            this, Amity::translateWithContext("@title:window", "Import Contacts"),
            Amity::translateWithContext("@label:listbox", "Into the address book:"), books, 0, true,
            &chosen)
            .trimmed();
    if (!chosen || book.isEmpty()) {
        return;
    }
    QStringList details;
    bool failed = false;
    const QString summary = importFiles(files, book, source, &details, &failed);
    // Null means that nothing was imported because the user declined a large change, so no report
    // follows.
    if (summary.isNull()) {
        return;
    }
    QMessageBox box(failed ? QMessageBox::Warning : QMessageBox::Information,
                    Amity::translateWithContext("@title:window", "Import Contacts"), summary,
                    QMessageBox::Ok, this);
    if (!details.isEmpty()) {
        box.setDetailedText(details.join(QLatin1Char('\n')));
    }
    box.exec();
}

// For callers that do not ask whether the import failed.
QString MainWindow::importFiles(const QStringList &files, const QString &book,
                                Amity::BasePersonsDataSourceV2 *source, QStringList *details)
{
    return importFiles(files, book, source, details, nullptr);
}

// Reads all files first, then asks about a large change, and writes only after that, so declining
// leaves the book untouched. It returns the summary, or a null string when the contacts are not
// loaded or the user declined. Both out parameters may be null.
QString MainWindow::importFiles(const QStringList &files, const QString &book,
                                Amity::BasePersonsDataSourceV2 *source, QStringList *details,
                                bool *failed)
{
    Q_D(MainWindow);
    if (!d->model || !isLoaded()) {
        return QString();
    }
    ContactsImport import(d->model, source, book);
    for (const QString &file : files) {
        import.readFile(file);
    }
    const int adding = import.newRecords();
    if (!confirmLargeChange(
            adding, Amity::translateWithContext("@info", "Importing %1 new cards", adding))) {
        return QString();
    }
    // A big export takes a while: a progress dialog shows after half a second and
    // can stop the import (the cards written so far stay).
    QProgressDialog progress(Amity::translateWithContext("@info:progress", "Importing contacts…"),
                             Amity::translateWithContext("@action:button", "Stop"), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    import.setProgressHandler([&progress](int done, int total) {
        // Set each time, because every file brings its own total; until the first record the range
        // of 0 to 0 shows a busy bar.
        progress.setMaximum(total);
    // For a modal dialog setValue() also handles waiting events, which is how a click on Stop gets
    // through while this loop is running.
    progress.setValue(done);
    return !progress.wasCanceled();
});
import.importRead();
// The last report of a file is one short of its total, 2 of 3 for three records, so the dialog
// does not reach its maximum and has to be closed here.
progress.reset();
import.finish();
if (details) {
    *details = import.details();
}
// Failed means that nothing at all was added and something went wrong. If one of two files cannot
// be read but the other adds 5 cards, this is false and the details tell of the first.
if (failed) {
    *failed = import.added() == 0 && import.hadFailures();
}
statusBar()->showMessage(import.summary(), 10000);
return import.summary();
} // namespace AmityPeople

// Returns true when the change may go ahead. It asks only when the history calls the number of
// changes large for the number of persons; before the model exists, that number is 0 and nothing
// is asked. The sync and the import both wait for the answer, so the question blocks, unlike the
// one in deleteCurrentPerson().
bool MainWindow::confirmLargeChange(int changed, const QString &what)
{
    Q_D(MainWindow);
    // An address book with nobody in it yet has nothing such a change could spoil.
    const int persons = d->model ? d->model->rowCount() : 0;
    if (persons == 0 || !Amity::History::isLargeChange(changed, persons)) {
        return true;
    }
    QMessageBox question(
        QMessageBox::Question, Amity::translateWithContext("@title:window", "Large Change"),
        Amity::translateWithContext("@info", "%1 would change %2 of the %3 persons.", what, changed,
                                    persons),
        QMessageBox::NoButton, this);
    question.setObjectName(QStringLiteral("largeChangeQuestion"));
    question.setInformativeText(
        Amity::translateWithContext("@info", "It can be undone with Edit → Undo."));
    QPushButton *confirm = question.addButton(
        Amity::translateWithContext("@action:button", "Go Ahead"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmLargeChange"));
    question.addButton(QMessageBox::Cancel);
    question.setDefaultButton(QMessageBox::Cancel);
    question.exec();
    // Cancel and closing the question leave another button or none, so both count as no.
    return question.clickedButton() == confirm;
} // namespace AmityPeople

void MainWindow::editCurrentPerson()
{
    Q_D(MainWindow);
    if (d->personUri.isEmpty() || !d->person) {
        return;
    }
    auto *editor = new ContactEditor(this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    if (!editor->setContacts(d->person->contactUris())) {
        // The editor was never opened, so no closing would delete it; it has to be deleted by
        // hand.
        delete editor;
        statusBar()->showMessage(
            Amity::translateWithContext("@info:status", "The address book of %1 cannot be edited.",
                                        d->person->name()),
            5000);
        return;
    }
    editor->open();
}

} // namespace AmityPeople
