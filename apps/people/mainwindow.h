#ifndef AMITY_MAINWINDOW_H
#define AMITY_MAINWINDOW_H

#include <QMainWindow>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;

namespace Amity
{
class BasePersonsDataSourceV2;
class PersonsModel;
} // namespace Amity

namespace AmityPeople
{

class MainWindowPrivate;
class PersonDetailsPane;
class PersonListProxyModel;

/**
 * The Amity People window: a searchable list of every person, the details of
 * the selected one, the person's actions in a context menu, creating and
 * editing contacts, the duplicates manager and unmerging. Everything follows
 * the data sources and the person store live.
 *
 * The window shows itself before any contact is read: the data sources are
 * asked for their contacts once it has been shown, and the list fills as
 * they report them.
 */
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /** The model of all persons; null until the window has started loading, then created once. */
    Amity::PersonsModel *personsModel() const;
    /** True once every data source has reported its first fetch to the persons model. */
    bool isLoaded() const;
    /** The sorted and filtered model that the list shows. */
    PersonListProxyModel *filterModel() const;
    /** The list of persons. */
    QListView *personList() const;
    /** The search field above the list. */
    QLineEdit *searchField() const;
    /** The pane that shows the selected person. */
    PersonDetailsPane *detailsPane() const;
    /** The text of the status bar: how many persons there are, or are found. */
    QString statusText() const;

    /** The URI of the selected person, also while the search hides it; empty when none is selected.
     */
    QString currentPersonUri() const;
    /** The row of filterModel() that shows the person @p uri; invalid when none does. */
    QModelIndex indexForPerson(const QString &uri) const;
    /** Selects the person @p uri, or the person holding the contact @p uri; false when no row shows
     * it. */
    bool selectPerson(const QString &uri);
    /**
     * The context menu of the person at @p index of filterModel(): the
     * person's actions, then "Unmerge" for a merged person and "Find duplicates…".
     */
    QMenu *createContextMenu(const QModelIndex &index, QWidget *parent);

    /**
     * Imports the exports @p files into the book @p book of @p source (File →
     * Import… uses the vCard source), every file read before the first card
     * is written, and asks first (with confirmLargeChange()) when that adds
     * many persons. Returns the summary, with one line per problem in
     * @p details; a null string when nothing was imported because the user
     * said no.
     */
    QString importFiles(const QStringList &files, const QString &book,
                        Amity::BasePersonsDataSourceV2 *source, QStringList *details = nullptr);
    /**
     * Whether a change of @p changed persons may go ahead: at once when it is
     * small (a tenth of the persons or fewer, or 20 or fewer) or there are no
     * persons yet, else when the user confirms it in a dialog.
     * @p what says what would change them ("Importing 30 new cards").
     */
    bool confirmLargeChange(int changed, const QString &what);

public Q_SLOTS:
    /** Opens the duplicates manager on the persons model. */
    void findDuplicates();
    /** Splits the selected merged person into its contacts. */
    void unmergeCurrentPerson();
    /** Splits the merged person @p personUri into its contacts and says so in the status bar. */
    void unmergePerson(const QString &personUri);
    /** Asks whether to delete the selected person's cards, and deletes them when confirmed. */
    void deleteCurrentPerson();
    /** Opens the editor for a new contact. */
    void newContact();
    /**
     * Asks for exports of other address books (vCard, Google or Outlook CSV,
     * Thunderbird LDIF) and the book to import them into, imports them and
     * shows the summary.
     */
    void importContacts();
    /** Opens the editor on the selected person's contact (the first editable one of a merged
     * person). */
    void editCurrentPerson();
    /** Undoes the newest change of the persons or cards (Edit > Undo, Ctrl+Z). */
    void undoLastChange();
    /** Opens the history window: every recorded change, and undo for any of them. */
    void showHistory();

Q_SIGNALS:
    /** Every data source has reported its first fetch: personsModel() is set and initialized. */
    void loaded();
    /** The details now show @p uri (empty: no person). */
    void currentPersonChanged(const QString &uri);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void deleteContacts(const QStringList &contactUris, const QString &name);

    QString importFiles(const QStringList &files, const QString &book,
                        Amity::BasePersonsDataSourceV2 *source, QStringList *details, bool *failed);

    Q_DECLARE_PRIVATE(MainWindow)
    const std::unique_ptr<MainWindowPrivate> d_ptr;
};

} // namespace AmityPeople

#endif
