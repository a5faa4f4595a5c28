#ifndef AMITY_ACCOUNTSDIALOG_H
#define AMITY_ACCOUNTSDIALOG_H

#include <QDialog>

#include <memory>

class AccountsDialogPrivate;
class SyncController;
struct CardDavAccount;

/**
 * The settings of the CardDAV accounts: the accounts with their books, adding
 * one (checked against its server before it is kept) and removing one, and
 * the cards whose last merge kept both values of a clash.
 */
class AccountsDialog : public QDialog
{
    Q_OBJECT
public:
    /** @p sync, when given, is asked for the conflicts of its last run and started after an add. */
    explicit AccountsDialog(SyncController *sync, const QString &cachePath = QString(),
                            QWidget *parent = nullptr);
    ~AccountsDialog() override;

    /**
     * Finds the account's books and keeps it; false, with @p error saying
     * why, when its server cannot be reached or has none. The password comes
     * from the account's password command.
     */
    bool addAccount(const CardDavAccount &account, QString *error);
    bool removeAccount(const QString &name);

    /** The lines the accounts list shows, and those of the conflicts list. */
    QStringList accountLines() const;
    QStringList conflictLines() const;

public Q_SLOTS:
    void refresh();

private:
    void askForAccount();

    Q_DECLARE_PRIVATE(AccountsDialog)
    const std::unique_ptr<AccountsDialogPrivate> d_ptr;
};

#endif
