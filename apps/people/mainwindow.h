#ifndef AMITY_MAINWINDOW_H
#define AMITY_MAINWINDOW_H

#include <QMainWindow>

#include <memory>

class QLineEdit;
class QListView;
class QMenu;

namespace Amity
{
class PersonDetailsView;
class PersonsModel;
class PersonsSortFilterProxyModel;
}

namespace AmityPeople
{

class MainWindowPrivate;

/**
 * The Amity People window: a searchable list of every person, the details of
 * the selected one, the person's actions in a context menu, the duplicates
 * manager and unmerging. Everything follows the data sources and the person
 * store live.
 */
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /**
     * The model of all persons; null until every data source has read its
     * contacts, then created once.
     */
    Amity::PersonsModel *personsModel() const;
    /** True once the persons model exists and has reported its first load. */
    bool isLoaded() const;
    /** The sorted and filtered model that the list shows. */
    Amity::PersonsSortFilterProxyModel *filterModel() const;
    QListView *personList() const;
    QLineEdit *searchField() const;
    Amity::PersonDetailsView *detailsView() const;

    /** The URI of the person whose details are shown; empty when none is. */
    QString currentPersonUri() const;
    /** Selects the person @p uri, or the person holding the contact @p uri; false when no row shows it. */
    bool selectPerson(const QString &uri);
    /**
     * The context menu of the person at @p index of filterModel(): the
     * person's actions, then "Unmerge" for a merged person and "Find duplicates…".
     */
    QMenu *createContextMenu(const QModelIndex &index, QWidget *parent);

public Q_SLOTS:
    /** Opens the duplicates manager on the persons model. */
    void findDuplicates();
    /** Splits the selected merged person into its contacts. */
    void unmergeCurrentPerson();

Q_SIGNALS:
    /** The persons are loaded: personsModel() is set and initialized. */
    void loaded();
    /** The details now show @p uri (empty: no person). */
    void currentPersonChanged(const QString &uri);

private:
    Q_DECLARE_PRIVATE(MainWindow)
    const std::unique_ptr<MainWindowPrivate> d_ptr;
};

} // namespace AmityPeople

#endif
