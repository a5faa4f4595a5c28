#ifndef AMITY_PERSONDETAILSVIEW_H
#define AMITY_PERSONDETAILSVIEW_H

#include <amity/amitywidgets_export.h>

#include <QWidget>

#include <memory>

namespace Amity
{

class PersonData;
class PersonDetailsViewPrivate;

/**
 * Shows one person: a header with photo, presence icon and name, and below it
 * one row per field-widget factory (the built-in ones, then those of the
 * plug-ins in "amity/widgets", in discovery order). The view rebuilds itself
 * whenever the person's dataChanged() is emitted.
 *
 * The view does not own the person; switch the view to another person (or to
 * none) before the shown one is destroyed.
 *
 * Threads: the GUI thread only, as every widget.
 */
class AMITYWIDGETS_EXPORT PersonDetailsView : public QWidget
{
    Q_OBJECT
public:
    /** Creates an empty view; setPerson() fills it. */
    explicit PersonDetailsView(QWidget *parent = nullptr);
    ~PersonDetailsView() override;

public Q_SLOTS:
    /** Shows @p person and follows its changes; null shows nobody. Reachable as
     * "setPerson(PersonData*)". */
    void setPerson(PersonData *person);

private Q_SLOTS:
    void reload();

private:
    Q_DISABLE_COPY(PersonDetailsView)
    Q_DECLARE_PRIVATE(PersonDetailsView)
    const std::unique_ptr<PersonDetailsViewPrivate> d_ptr;
};

} // namespace Amity

#endif
