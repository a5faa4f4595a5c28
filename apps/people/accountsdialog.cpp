/*
 * Runs the dialog that lists, adds and removes CardDAV accounts, with the cache file at cachePath
 * as the source of what it shows. Methods that need the cache open a CardDavCache of their own,
 * and refresh() rebuilds both lists from it after an add, a removal or a finished sync. An add
 * goes from askForAccount() to addAccount(), which gets the password, asks the server on a worker
 * thread, saves the account and then starts a sync if there is a SyncController.
 */
#include "accountsdialog.h"

#include "carddavcache.h"
#include "carddavcredentials.h"
#include "carddavsync.h"
#include "synccontroller.h"
#include "workerthreads_p.h"

#include <amity/translation.h>

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

class AccountsDialogPrivate
{
public:
    QString cachePath;
    // Null when the caller gave none; the dialog then neither starts a sync nor hears of one
    // ending. It is not deleted here.
    SyncController *sync = nullptr;
    QListWidget *accounts = nullptr;
    QListWidget *conflicts = nullptr;
    QPushButton *removeButton = nullptr;
};

// Fills the lists last, as refresh() needs both list widgets and removeButton to exist. The
// controller is kept as a plain pointer, so it has to stay valid while accounts can be added.
AccountsDialog::AccountsDialog(SyncController *sync, const QString &cachePath, QWidget *parent)
    : QDialog(parent)
    , d_ptr(std::make_unique<AccountsDialogPrivate>())
{
    Q_D(AccountsDialog);
    d->cachePath = cachePath.isEmpty() ? CardDavCache::defaultPath() : cachePath;
    d->sync = sync;
    setWindowTitle(Amity::translateWithContext("@title:window", "CardDAV Accounts"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Amity::translateWithContext(
        "@label", "Address books on CardDAV servers, synced every few minutes:")));
    d->accounts = new QListWidget;
    d->accounts->setObjectName(QStringLiteral("accounts"));
    layout->addWidget(d->accounts);

    auto *buttons = new QHBoxLayout;
    auto *addButton = new QPushButton(Amity::translateWithContext("@action:button", "Add…"));
    addButton->setObjectName(QStringLiteral("addAccount"));
    d->removeButton = new QPushButton(Amity::translateWithContext("@action:button", "Remove"));
    d->removeButton->setObjectName(QStringLiteral("removeAccount"));
    auto *syncButton = new QPushButton(Amity::translateWithContext("@action:button", "Sync Now"));
    syncButton->setEnabled(sync != nullptr);
    buttons->addWidget(addButton);
    buttons->addWidget(d->removeButton);
    buttons->addStretch();
    buttons->addWidget(syncButton);
    layout->addLayout(buttons);

    layout->addWidget(new QLabel(Amity::translateWithContext(
        "@label", "Cards changed on both sides, where both values were kept:")));
    d->conflicts = new QListWidget;
    d->conflicts->setObjectName(QStringLiteral("conflicts"));
    layout->addWidget(d->conflicts);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close);
    layout->addWidget(close);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(addButton, &QPushButton::clicked, this, &AccountsDialog::askForAccount);
    connect(d->removeButton, &QPushButton::clicked, this, [this] {
        Q_D(AccountsDialog);
        const QListWidgetItem *item = d->accounts->currentItem();
        if (item) {
            removeAccount(item->data(Qt::UserRole).toString());
        }
    });
    // The row is -1 when no row is current, so the button works only while there is an account to
    // remove.
    connect(d->accounts, &QListWidget::currentRowChanged, this,
            [this](int row) { d_func()->removeButton->setEnabled(row >= 0); });
    // Without a controller the Sync Now button stays disabled and unconnected.
    if (sync) {
        connect(syncButton, &QPushButton::clicked, sync, &SyncController::syncNow);
        connect(sync, &SyncController::finished, this, &AccountsDialog::refresh);
    }
    refresh();
}

AccountsDialog::~AccountsDialog() = default;

void AccountsDialog::refresh()
{
    Q_D(AccountsDialog);
    d->accounts->clear();
    for (const QString &line : accountLines()) {
        // accountLines() puts the account name before the first tab and the text to show after it.
        // The name is kept as user data for removeAccount(), and the list owns the item it is
        // given as parent.
        auto *item = new QListWidgetItem(line.section(u'\t', 1), d->accounts);
        item->setData(Qt::UserRole, line.section(u'\t', 0, 0));
    }
    // Set here too, because currentRowChanged is not emitted when the row stays the same, as when
    // an empty list is filled and no row becomes current.
    d->removeButton->setEnabled(d->accounts->currentRow() >= 0);
    d->conflicts->clear();
    d->conflicts->addItems(conflictLines());
}

QStringList AccountsDialog::accountLines() const
{
    Q_D(const AccountsDialog);
    QStringList lines;
    // A missing cache file and one that cannot be opened both give an empty list, without an error
    // message.
    if (!QFile::exists(d->cachePath)) {
        return lines;
    }
    CardDavCache cache(d->cachePath);
    if (!cache.open()) {
        return lines;
    }
    for (const CardDavAccount &account : cache.accounts()) {
        QStringList books;
        for (const CardDavBook &book : cache.books(account.name)) {
            books.append(book.displayName);
        }
        // An account Home with the books Family and Work becomes "Home", a tab, then "Home — URL
        // (Family, Work)".
        lines.append(account.name + u'\t'
                     + Amity::translateWithContext(
                         "@item", "%1 — %2 (%3)", account.name, account.url.toString(),
                         books.isEmpty() ? Amity::translateWithContext("@item", "not synced yet")
                                         : books.join(QLatin1String(", "))));
    }
    return lines;
}

QStringList AccountsDialog::conflictLines() const
{
    Q_D(const AccountsDialog);
    QStringList lines;
    if (!QFile::exists(d->cachePath)) {
        return lines;
    }
    CardDavCache cache(d->cachePath);
    if (!cache.open()) {
        return lines;
    }
    for (const CardDavBook &book : cache.books()) {
        const QHash<QString, CardDavCard> cards = cache.cards(book.id);
        for (const CardDavCard &card : cards) {
            if (!card.conflicts.isEmpty()) {
                lines.append(
                    Amity::translateWithContext("@item", "%1 in %2: both values of %3 kept",
                                                card.resource, book.displayName, card.conflicts));
            }
        }
    }
    // QHash gives the cards in no fixed order; sorting keeps the list the same from one refresh to
    // the next.
    lines.sort();
    return lines;
}

// True only once the server was found to have the account's books and the account was saved. The
// error pointer must not be null, as the worker writes through it unchecked. The account is copied
// because discover() gets the address of homeSet, and the copy is what is saved.
bool AccountsDialog::addAccount(const CardDavAccount &given, QString *error)
{
    Q_D(AccountsDialog);
    CardDavAccount account = given;
    QString password;
    // Done on the calling thread before any server is asked; a failure ends the add with the cache
    // untouched.
    if (!CardDavCredentials::password(account, &password, error)) {
        return false;
    }
    // The server is asked on a thread of its own; the dialog waits without freezing.
    bool found = false;
    const QString path = d->cachePath;
    // Runs on the worker thread with a cache object opened and closed there. It captures by
    // reference, so the locals it uses have to live until it is done.
    const auto checkAccount = [&] {
        CardDavCache cache(path);
        if (!cache.open()) {
            *error = Amity::translate("The local copy of the address books cannot be opened");
            return;
        }
        CardDavAccount existing;
        if (cache.account(account.name, &existing)) {
            *error = Amity::translate("There is an account %1 already").arg(account.name);
            return;
        }
        CardDavSync sync(&cache, account, password);
        QVector<CardDavSync::RemoteBook> books;
        // The order matters: saveAccount() runs only after discover() succeeded, so a failed check
        // leaves no account behind.
        found = sync.discover(&account.homeSet, &books, error) && cache.saveAccount(account);
    };
    QEventLoop loop;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    {
        const Amity::WorkerThreads::Thread check(QStringLiteral("CardDAV account check"), [&] {
            checkAccount();
            // Queued, so that quit() is handled only once exec() runs. A direct call from a worker
            // that finished early would come before exec(), and the loop would then not end.
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        // Painting goes on, but clicks and keys are held back, so the user cannot start a second
        // add or a removal during this one.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QGuiApplication::restoreOverrideCursor();
    refresh();
    if (found && d->sync) {
        d->sync->syncNow();
    }
    return found;
}

// A visible dialog asks first. A hidden one cannot, so it removes an account with nothing pending
// and refuses one with unsent changes. An unknown account, a refusal and a failed removal all
// return false.
bool AccountsDialog::removeAccount(const QString &name)
{
    Q_D(AccountsDialog);
    CardDavCache cache(d->cachePath);
    CardDavAccount account;
    if (!cache.open() || !cache.account(name, &account)) {
        return false;
    }
    // Summed over the account's books: two books with 2 and 1 unsent changes give 3 in the
    // question.
    int pending = 0;
    for (const CardDavBook &book : cache.books(name)) {
        pending += cache.pendingCount(book.id);
    }
    const QString question = pending > 0
        ? Amity::translateWithContext(
            "@info", "%1 has %2 changes not sent yet. Remove it and drop them?", name, pending)
        : Amity::translateWithContext(
            "@info", "Remove %1 and its copy here? The server keeps its books.", name);
    if (isVisible() && QMessageBox::question(this, windowTitle(), question) != QMessageBox::Yes) {
        return false;
    }
    if (pending > 0 && !isVisible()) {
        return false; // never drop unsent changes without asking
    }
    CardDavCredentials::removeSecret(account);
    const bool removed = cache.removeAccount(name);
    cache.notifyChanged();
    refresh();
    return removed;
}

void AccountsDialog::askForAccount()
{
    QDialog form(this);
    form.setWindowTitle(Amity::translateWithContext("@title:window", "Add CardDAV Account"));
    auto *layout = new QFormLayout(&form);
    auto *name = new QLineEdit;
    auto *url = new QLineEdit;
    url->setPlaceholderText(QStringLiteral("https://dav.example.org/"));
    auto *user = new QLineEdit;
    auto *command = new QLineEdit;
    command->setPlaceholderText(QStringLiteral("pass show dav/example"));
    auto *caFile = new QLineEdit;
    layout->addRow(Amity::translateWithContext("@label:textbox", "Name:"), name);
    layout->addRow(Amity::translateWithContext("@label:textbox", "Server:"), url);
    layout->addRow(Amity::translateWithContext("@label:textbox", "User:"), user);
    layout->addRow(Amity::translateWithContext("@label:textbox", "Password command:"), command);
    layout->addRow(Amity::translateWithContext("@label:textbox", "Certificate authority file:"),
                   caFile);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    // The same form is shown again after an error, so the fields keep what was typed; the loop
    // ends with a successful add or a cancel.
    while (form.exec() == QDialog::Accepted) {
        CardDavAccount account;
        account.name = name->text().trimmed();
        account.url = QUrl::fromUserInput(url->text().trimmed());
        account.user = user->text().trimmed();
        account.passwordCommand = command->text().trimmed();
        account.caFile = caFile->text().trimmed();
        QString error;
        // addAccount() does not check the form of the name, so it is done here, before the
        // password command runs.
        if (account.name.isEmpty() || account.name.contains(u'/')) {
            error = Amity::translate("Give the account a name without \"/\"");
        } else if (addAccount(account, &error)) {
            return;
        }
        QMessageBox::warning(&form, form.windowTitle(), error);
    }
}
