#include "mainwindow.h"

#include "personlistdelegate.h"
#include "personextraswidget.h"
#include "personlistproxymodel.h"

#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>
#include <amity/mergedialog.h>
#include <amity/personactions.h>
#include <amity/persondata.h>
#include <amity/persondetailsview.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>
#include <amity/personssortfilterproxymodel.h>
#include <amity/translation.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVector>

namespace AmityPeople
{

namespace
{
const QString s_personPrefix = QStringLiteral("amity://");
// Milliseconds to wait for every source's first fetch before listing anyway.
constexpr int s_firstFetchPatience = 15000;

QIcon themedIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}
} // namespace

class MainWindowPrivate
{
public:
    explicit MainWindowPrivate(MainWindow *window)
        : q_ptr(window)
    {
    }

    void setupModels();
    void createModelWhenFetched();
    void createModel();
    void finishLoading();
    void setupWidgets();
    void setupActions();

    void showPerson(const QString &uri);
    void refreshPerson();
    void followRemovedPerson(const QModelIndex &parent, int first, int last);
    void reselectFollowedContacts();
    void updateStatus();
    void updateActions();
    QModelIndex proxyIndexForPerson(const QString &uri) const;

    MainWindow *const q_ptr;
    Q_DECLARE_PUBLIC(MainWindow)

    QVector<QSharedPointer<Amity::AllContactsMonitor>> monitors;
    Amity::PersonsModel *model = nullptr;
    bool loaded = false;
    Amity::PersonsSortFilterProxyModel *proxy = nullptr;
    QLineEdit *search = nullptr;
    QListView *list = nullptr;
    QStackedWidget *detailsStack = nullptr;
    QLabel *placeholder = nullptr;
    Amity::PersonDetailsView *details = nullptr;
    PersonExtrasWidget *extras = nullptr;
    QLabel *statusLabel = nullptr;
    QAction *findDuplicatesAction = nullptr;
    QAction *unmergeAction = nullptr;

    // The person whose details are shown; replaced, never cleared, because the
    // details view must always point at a living object.
    std::unique_ptr<Amity::PersonData> person;
    QString personUri;
    // The contacts of the shown person, remembered so that the selection can
    // follow them when a merge or unmerge removes the person's row.
    QStringList personContacts;
    QStringList followedContacts;
    QTimer refreshTimer;
    QTimer followTimer;
};

void MainWindowPrivate::setupModels()
{
    Q_Q(MainWindow);
    proxy = new PersonListProxyModel(q);

    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(0);
    QObject::connect(&refreshTimer, &QTimer::timeout, q, [this] { refreshPerson(); });
    followTimer.setSingleShot(true);
    followTimer.setInterval(0);
    QObject::connect(&followTimer, &QTimer::timeout, q, [this] { reselectFollowedContacts(); });

    // The persons model is built once every source has read its contacts, so
    // that a source which fills its contact set during the first fetch without
    // reporting each contact is shown completely too.
    const QList<Amity::BasePersonsDataSource *> sources = Amity::PersonPluginManager::dataSourcePlugins();
    for (Amity::BasePersonsDataSource *source : sources) {
        const QSharedPointer<Amity::AllContactsMonitor> monitor = source->allContactsMonitor();
        QObject::connect(monitor.data(), &Amity::AllContactsMonitor::initialFetchComplete, q,
                         [this] { createModelWhenFetched(); });
        monitors.append(monitor);
    }
    // A source that never finishes its first fetch must not keep the list
    // empty for good: after a while the model is built with what there is,
    // and follows the rest as it is reported.
    QTimer::singleShot(s_firstFetchPatience, q, [this] {
        if (!model) {
            createModel();
        }
    });
    createModelWhenFetched();
}

void MainWindowPrivate::createModelWhenFetched()
{
    if (model) {
        return;
    }
    for (const auto &monitor : qAsConst(monitors)) {
        if (!monitor->isInitialFetchComplete()) {
            return;
        }
    }
    createModel();
}

void MainWindowPrivate::createModel()
{
    Q_Q(MainWindow);
    model = new Amity::PersonsModel(q);
    // Connected before the proxy sees the model, so that this runs before the
    // list's selection has moved away from a row that goes.
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, q,
                     [this](const QModelIndex &parent, int first, int last) { followRemovedPerson(parent, first, last); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, q, [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
        if (personUri.isEmpty()) {
            return;
        }
        const QModelIndex shown = model->indexForPersonUri(personUri);
        if (shown.isValid() && !topLeft.parent().isValid() && topLeft.row() <= shown.row() && shown.row() <= bottomRight.row()) {
            // A contact joined or left: the person object does not follow
            // merges by itself, so build a fresh one.
            refreshTimer.start();
        }
    });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, q, [this] { updateStatus(); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, q, [this] { updateStatus(); });
    QObject::connect(model, &Amity::PersonsModel::modelInitialized, q, [this] { finishLoading(); });
    if (monitors.isEmpty()) {
        // Without a source the model never reports its first load.
        QTimer::singleShot(0, q, [this] { finishLoading(); });
    }

    proxy->setSourceModel(model);
    proxy->sort(0, Qt::AscendingOrder);
    updateStatus();
}

void MainWindowPrivate::finishLoading()
{
    Q_Q(MainWindow);
    if (loaded) {
        return;
    }
    loaded = true;
    updateStatus();
    Q_EMIT q->loaded();
}

void MainWindowPrivate::setupWidgets()
{
    Q_Q(MainWindow);
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    search = new QLineEdit(left);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(Amity::translateWithContext("@info:placeholder", "Search persons…"));
    search->setClearButtonEnabled(true);
    QObject::connect(search, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);
    leftLayout->addWidget(search);

    list = new QListView(left);
    list->setObjectName(QStringLiteral("personList"));
    list->setModel(proxy);
    list->setItemDelegate(new PersonListDelegate(list));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, q, [this](const QModelIndex &current) {
        showPerson(current.data(Amity::PersonsModel::PersonUriRole).toString());
    });
    QObject::connect(list, &QWidget::customContextMenuRequested, q, [this](const QPoint &position) {
        const QModelIndex index = list->indexAt(position);
        if (!index.isValid()) {
            return;
        }
        Q_Q(MainWindow);
        QMenu *menu = q->createContextMenu(index, q);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list->viewport()->mapToGlobal(position));
    });
    leftLayout->addWidget(list);

    detailsStack = new QStackedWidget;
    placeholder = new QLabel(Amity::translateWithContext("@info", "Select a person to see the details."));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setEnabled(false);
    detailsStack->addWidget(placeholder);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    details = new Amity::PersonDetailsView(page);
    details->setObjectName(QStringLiteral("personDetails"));
    pageLayout->addWidget(details);
    extras = new PersonExtrasWidget(page);
    // Lined up with the rows of the details view above.
    extras->setContentsMargins(details->layout()->contentsMargins());
    pageLayout->addWidget(extras);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    detailsStack->addWidget(scroll);

    auto *splitter = new QSplitter(q);
    splitter->addWidget(left);
    splitter->addWidget(detailsStack);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({360, 540});
    splitter->setChildrenCollapsible(false);
    q->setCentralWidget(splitter);

    statusLabel = new QLabel;
    q->statusBar()->addPermanentWidget(statusLabel, 1);
}

void MainWindowPrivate::setupActions()
{
    Q_Q(MainWindow);
    findDuplicatesAction = new QAction(themedIcon("edit-find", QStyle::SP_FileDialogContentsView),
                                       Amity::translateWithContext("@action", "Find duplicates…"), q);
    findDuplicatesAction->setObjectName(QStringLiteral("findDuplicates"));
    findDuplicatesAction->setShortcut(Qt::CTRL | Qt::Key_D);
    QObject::connect(findDuplicatesAction, &QAction::triggered, q, &MainWindow::findDuplicates);

    unmergeAction = new QAction(themedIcon("edit-cut", QStyle::SP_DialogResetButton),
                                Amity::translateWithContext("@action", "Unmerge"), q);
    unmergeAction->setObjectName(QStringLiteral("unmerge"));
    unmergeAction->setToolTip(Amity::translateWithContext("@info:tooltip", "Split the selected person into its contacts"));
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
    q->addAction(searchAction);

    QMenu *fileMenu = q->menuBar()->addMenu(Amity::translateWithContext("@title:menu", "&File"));
    fileMenu->addAction(quitAction);
    QMenu *personMenu = q->menuBar()->addMenu(Amity::translateWithContext("@title:menu", "&Persons"));
    personMenu->addAction(findDuplicatesAction);
    personMenu->addAction(unmergeAction);

    QToolBar *toolBar = q->addToolBar(Amity::translateWithContext("@title:window", "Main Toolbar"));
    toolBar->setObjectName(QStringLiteral("mainToolBar"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addAction(findDuplicatesAction);
    toolBar->addAction(unmergeAction);
    updateActions();
}

QModelIndex MainWindowPrivate::proxyIndexForPerson(const QString &uri) const
{
    return model ? proxy->mapFromSource(model->indexForPersonUri(uri)) : QModelIndex();
}

void MainWindowPrivate::showPerson(const QString &uri)
{
    Q_Q(MainWindow);
    refreshTimer.stop();
    if (uri.isEmpty()) {
        personUri.clear();
        personContacts.clear();
        detailsStack->setCurrentIndex(0);
    } else {
        auto fresh = std::make_unique<Amity::PersonData>(uri);
        // Switch the view first: it must never point at a deleted person.
        details->setPerson(fresh.get());
        extras->setPerson(fresh.get());
        person = std::move(fresh);
        personUri = uri;
        const QStringList contacts = person->contactUris();
        if (!contacts.isEmpty()) {
            personContacts = contacts;
        }
        detailsStack->setCurrentIndex(1);
    }
    updateActions();
    Q_EMIT q->currentPersonChanged(personUri);
}

void MainWindowPrivate::refreshPerson()
{
    if (!personUri.isEmpty() && model->indexForPersonUri(personUri).isValid()) {
        showPerson(personUri);
    }
}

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

void MainWindowPrivate::reselectFollowedContacts()
{
    Q_Q(MainWindow);
    const QStringList contacts = followedContacts;
    followedContacts.clear();
    for (const QString &contact : contacts) {
        const QString stored = PersonManager::instance()->personUriForContact(contact);
        if (q->selectPerson(stored.isEmpty() ? contact : stored)) {
            return;
        }
    }
}

void MainWindowPrivate::updateStatus()
{
    if (!statusLabel) {
        return;
    }
    if (monitors.isEmpty()) {
        statusLabel->setText(Amity::translateWithContext("@info:status", "No address book is installed."));
        return;
    }
    if (!loaded) {
        statusLabel->setText(Amity::translateWithContext("@info:status", "Loading contacts…"));
        return;
    }
    int contacts = 0;
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        contacts += model->rowCount(model->index(row, 0));
    }
    statusLabel->setText(
        Amity::translateWithContext("@info:status", "%1 persons from %2 contacts", model->rowCount(), contacts));
}

void MainWindowPrivate::updateActions()
{
    unmergeAction->setEnabled(personUri.startsWith(s_personPrefix));
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , d_ptr(std::make_unique<MainWindowPrivate>(this))
{
    Q_D(MainWindow);
    setWindowTitle(Amity::translateWithContext("@title:window", "Amity People"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("system-users")));
    d->setupModels();
    d->setupWidgets();
    d->setupActions();
    d->updateStatus();
    resize(1000, 640);
}

MainWindow::~MainWindow()
{
    Q_D(MainWindow);
    // The details view goes with the widgets; the person object after it.
    delete centralWidget();
    d->person.reset();
}

Amity::PersonsModel *MainWindow::personsModel() const
{
    Q_D(const MainWindow);
    return d->model;
}

Amity::PersonsSortFilterProxyModel *MainWindow::filterModel() const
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

Amity::PersonDetailsView *MainWindow::detailsView() const
{
    Q_D(const MainWindow);
    return d->details;
}

QString MainWindow::currentPersonUri() const
{
    Q_D(const MainWindow);
    return d->personUri;
}

bool MainWindow::selectPerson(const QString &uri)
{
    Q_D(MainWindow);
    QString personUri = uri;
    if (!uri.startsWith(s_personPrefix)) {
        const QString stored = PersonManager::instance()->personUriForContact(uri);
        if (!stored.isEmpty()) {
            personUri = stored;
        }
    }
    const QModelIndex index = d->proxyIndexForPerson(personUri);
    if (!index.isValid()) {
        return false;
    }
    d->list->setCurrentIndex(index);
    d->list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    if (d->personUri != personUri) {
        d->showPerson(personUri);
    }
    return true;
}

QMenu *MainWindow::createContextMenu(const QModelIndex &index, QWidget *parent)
{
    Q_D(MainWindow);
    const QString uri = index.data(Amity::PersonsModel::PersonUriRole).toString();
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("personContextMenu"));
    const QList<QAction *> actions = Amity::actionsForPerson(uri, menu);
    if (actions.isEmpty()) {
        QAction *none = menu->addAction(Amity::translateWithContext("@item:inmenu", "No actions available"));
        none->setEnabled(false);
    } else {
        menu->addActions(actions);
    }
    menu->addSeparator();
    if (uri.startsWith(s_personPrefix)) {
        QAction *unmerge = menu->addAction(d->unmergeAction->icon(), d->unmergeAction->text());
        unmerge->setObjectName(QStringLiteral("unmerge"));
        connect(unmerge, &QAction::triggered, this, [uri] { Amity::unmergeContact(uri); });
    }
    menu->addAction(d->findDuplicatesAction);
    return menu;
}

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
    dialog->open();
}

void MainWindow::unmergeCurrentPerson()
{
    Q_D(MainWindow);
    if (!d->personUri.startsWith(s_personPrefix)) {
        return;
    }
    if (!Amity::unmergeContact(d->personUri)) {
        statusBar()->showMessage(Amity::translateWithContext("@info:status", "Could not unmerge %1.", d->person->name()), 5000);
    }
}

} // namespace AmityPeople
