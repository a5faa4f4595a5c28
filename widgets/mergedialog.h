#ifndef AMITY_MERGEDIALOG_H
#define AMITY_MERGEDIALOG_H

#include <amity/amitywidgets_export.h>
#include <amity/matchrules.h>

#include <QDialog>
#include <QList>

#include <memory>

class QStandardItem;

namespace Amity
{

class Job;
class Match;
class MergeDialogPrivate;
class PersonsModel;

/**
 * The duplicates manager: searches a persons model for persons that look like
 * duplicates, shows the suggestions grouped by person, and merges the groups
 * that the user ticks when Merge (the dialog's OK button) is pressed. The
 * dialog is accepted once the merges are done.
 *
 * A group is every person that a chain of suggestions links, as
 * MatchesSolver merges them; the status line counts suggestions and groups as
 * "amity duplicates" does ("80 suggestions in 70 groups").
 *
 * Unfolding a row lists the persons of its suggestions with the reasons, the
 * values that matched (the e-mail address, the phone number) and, for weak
 * suggestions, that they are weak. "Different People" declines the selected
 * row: the store records that its persons are different people, and no
 * search suggests them again. A decision made anywhere else, in this process
 * or another, removes the suggestions it concerns from the open dialog.
 * Undo (Ctrl+Z) takes back the newest change, such as a decline.
 *
 * @code
 * Amity::MergeDialog dialog;
 * dialog.setPersonsModel(model);
 * dialog.exec();
 * @endcode
 *
 * Threads: the GUI thread only, as every widget.
 */
class AMITYWIDGETS_EXPORT MergeDialog : public QDialog
{
    Q_OBJECT
public:
    /** Creates the dialog, a child of @p parent; setPersonsModel() gives it the persons to search.
     */
    explicit MergeDialog(QWidget *parent = nullptr);
    ~MergeDialog() override;

    /**
     * Searches @p model, which the dialog does not own. The search starts at
     * once when the model has rows, else when it reports that it is
     * initialized. A dialog searches once.
     */
    void setPersonsModel(PersonsModel *model);

    /**
     * Compares persons by @p rules, such as MatchRules::everyday(); the default
     * is MatchRules::exactName(). Set the rules before setPersonsModel(), which
     * starts the search.
     */
    void setMatchRules(const MatchRules &rules);
    /** The rules the dialog searches with. */
    MatchRules matchRules() const;

    /** The number of groups that the last Merge merged (the ticked rows); 0 before. */
    int mergedGroupCount() const;

public Q_SLOTS:
    /**
     * Undoes the newest change of the persons (Ctrl+Z, the Undo button), such
     * as a suggestion declined here, and searches again. Returns whether
     * something was undone; the status line says what.
     */
    bool undoLastChange();

private Q_SLOTS:
    void searchForDuplicates();
    void searchForDuplicatesFinished(Job *job);
    void onMergeButtonClicked();
    void onDeclineButtonClicked();
    void onKeptApartChanged();

private:
    void feedDuplicateModelFromMatches(const QList<Match> &matches);
    QStandardItem *itemMergeContactFromMatch(bool isParent, const Match &match);

    Q_DISABLE_COPY(MergeDialog)
    Q_DECLARE_PRIVATE(MergeDialog)
    const std::unique_ptr<MergeDialogPrivate> d_ptr;
};

} // namespace Amity

#endif
