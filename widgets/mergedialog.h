#ifndef AMITY_MERGEDIALOG_H
#define AMITY_MERGEDIALOG_H

#include <amity/amitywidgets_export.h>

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
 * that the user ticks when OK is pressed. The dialog is accepted once the
 * merges are done.
 *
 * @code
 * Amity::MergeDialog dialog;
 * dialog.setPersonsModel(model);
 * dialog.exec();
 * @endcode
 */
class AMITYWIDGETS_EXPORT MergeDialog : public QDialog
{
    Q_OBJECT
public:
    /** Creates the dialog, a child of @p parent; setPersonsModel() gives it the persons to search. */
    explicit MergeDialog(QWidget *parent = nullptr);
    ~MergeDialog() override;

    /**
     * Searches @p model, which the dialog does not own. The search starts at
     * once when the model has rows, else when it reports that it is
     * initialized. A dialog searches once.
     */
    void setPersonsModel(PersonsModel *model);

private Q_SLOTS:
    void searchForDuplicates();
    void searchForDuplicatesFinished(Job *job);
    void onMergeButtonClicked();

private:
    void feedDuplicateModelFromMatches(const QList<Match> &matches);
    QStandardItem *itemMergeContactFromMatch(bool isParent, const Match &match);

    Q_DISABLE_COPY(MergeDialog)
    Q_DECLARE_PRIVATE(MergeDialog)
    const std::unique_ptr<MergeDialogPrivate> d_ptr;
};

} // namespace Amity

#endif
