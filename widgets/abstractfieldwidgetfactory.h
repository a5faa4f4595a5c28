#ifndef AMITY_ABSTRACTFIELDWIDGETFACTORY_H
#define AMITY_ABSTRACTFIELDWIDGETFACTORY_H

#include <amity/amitywidgets_export.h>

#include <QObject>
#include <QString>

class QWidget;

namespace Amity
{

class PersonData;

/**
 * Base class of field-widget plug-ins: turns a person into one row of the
 * person details view, a caption and a value widget.
 *
 * Plug-ins live in the plug-in namespace "amity/widgets"; their class needs a
 * constructor (QObject *parent, const QVariantList &args).
 *
 * Threads: the GUI thread only, as the widgets it makes.
 */
class AMITYWIDGETS_EXPORT AbstractFieldWidgetFactory : public QObject
{
    Q_OBJECT
public:
    /** Creates the factory, a child of @p parent. */
    explicit AbstractFieldWidgetFactory(QObject *parent = nullptr);
    ~AbstractFieldWidgetFactory() override;

    /** The caption of the row, without the trailing colon. */
    virtual QString label() const = 0;
    /** A hint for ordering rows; 100 unless overridden. The details view shows rows in factory
     * order. */
    virtual int sortWeight() const;
    /**
     * The value widget for @p person, created as a child of @p parent, or null
     * when there is nothing to show. The caller takes the widget over. The
     * person object lives only for the call: keep no reference to it.
     */
    virtual QWidget *createDetailsWidget(const PersonData &person, QWidget *parent) const = 0;

private:
    Q_DISABLE_COPY(AbstractFieldWidgetFactory)
};

} // namespace Amity

#endif
