/*
 * Wraps a PersonDetailsView and an OK button in a dialog, and passes the person on to the view,
 * which does the displaying.
 */
#include "persondetailsdialog.h"

#include "persondetailsview.h"

#include <amity/persondata.h>

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace Amity
{

class PersonDetailsDialogPrivate
{
public:
    PersonDetailsView *view = nullptr;
};

PersonDetailsDialog::PersonDetailsDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , d_ptr(new PersonDetailsDialogPrivate)
{
    Q_D(PersonDetailsDialog);
    auto *layout = new QVBoxLayout(this);
    d->view = new PersonDetailsView(this);
    layout->addWidget(d->view);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setStandardButtons(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    // Escape and closing the window reject through QDialog itself.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// Defined where PersonDetailsDialogPrivate is complete, as the unique_ptr needs for deleting it.
PersonDetailsDialog::~PersonDetailsDialog() = default;

void PersonDetailsDialog::setPerson(PersonData *person)
{
    Q_D(PersonDetailsDialog);
    d->view->setPerson(person);
    // Null is allowed: the view then shows nobody and the title is cleared.
    setWindowTitle(person ? person->name() : QString());
}

} // namespace Amity
