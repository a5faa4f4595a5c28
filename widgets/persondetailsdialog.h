#ifndef AMITY_PERSONDETAILSDIALOG_H
#define AMITY_PERSONDETAILSDIALOG_H

#include <amity/amitywidgets_export.h>

#include <QDialog>

#include <memory>

namespace Amity
{

class PersonData;
class PersonDetailsDialogPrivate;

/**
 * A dialog that shows one person in a PersonDetailsView above an OK button,
 * titled with the person's name. The dialog does not own the person.
 *
 * Threads: the GUI thread only, as every widget.
 */
class AMITYWIDGETS_EXPORT PersonDetailsDialog : public QDialog
{
    Q_OBJECT
public:
    /** Creates the dialog with its details view, a child of @p parent with the window @p flags. */
    explicit PersonDetailsDialog(QWidget *parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~PersonDetailsDialog() override;

    /**
     * Shows @p person. The window title is the person's name as it is now; it
     * does not follow later changes, the view does.
     */
    void setPerson(PersonData *person);

private:
    Q_DISABLE_COPY(PersonDetailsDialog)
    Q_DECLARE_PRIVATE(PersonDetailsDialog)
    const std::unique_ptr<PersonDetailsDialogPrivate> d_ptr;
};

} // namespace Amity

#endif
