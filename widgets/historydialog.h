#ifndef AMITY_HISTORYDIALOG_H
#define AMITY_HISTORYDIALOG_H

#include <amity/amitywidgets_export.h>

#include <QDialog>

#include <memory>

class PersonManager;

namespace Amity
{

class History;
class HistoryDialogPrivate;

/**
 * The history window: every recorded change of the persons and the cards,
 * newest first (when, what was asked, what it did, whether it was undone),
 * and Undo for the selected one. A change that later ones depend on is undone
 * together with them after asking. The list follows every change, made by
 * this program or another.
 *
 * @code
 * Amity::HistoryDialog dialog;
 * dialog.exec();
 * @endcode
 *
 * Threads: the GUI thread only, as every widget.
 */
class AMITYWIDGETS_EXPORT HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    /** The history of @p store (PersonManager::instance() when null), a child of @p parent. */
    explicit HistoryDialog(PersonManager *store = nullptr, QWidget *parent = nullptr);
    ~HistoryDialog() override;

    /** The history shown. */
    History *history() const;

    /**
     * Undoes the selected change; with later changes that depend on it, after
     * the user agreed (or at once when @p withDependents). Returns whether
     * something was undone; the dialog's status line says what.
     */
    bool undoSelected(bool withDependents = false);

Q_SIGNALS:
    /** An undo made from the dialog went through; @p message says what was done. */
    void undone(const QString &message);

private:
    Q_DISABLE_COPY(HistoryDialog)
    Q_DECLARE_PRIVATE(HistoryDialog)
    const std::unique_ptr<HistoryDialogPrivate> d_ptr;
};

} // namespace Amity

#endif
