#ifndef AMITY_EMAILFIELDSPLUGIN_H
#define AMITY_EMAILFIELDSPLUGIN_H

#include <amity/abstractfieldwidgetfactory.h>

/** Built-in row of the person details view: the person's e-mail addresses, one per line. */
class AMITYWIDGETS_EXPORT EmailFieldsPlugin : public Amity::AbstractFieldWidgetFactory
{
    Q_OBJECT
public:
    EmailFieldsPlugin();
    ~EmailFieldsPlugin() override;

    QString label() const override;
    int sortWeight() const override;
    QWidget *createDetailsWidget(const Amity::PersonData &person, QWidget *parent) const override;

private:
    Q_DISABLE_COPY(EmailFieldsPlugin)
};

#endif
