#ifndef AMITY_COREFIELDSPLUGIN_H
#define AMITY_COREFIELDSPLUGIN_H

#include <amity/abstractfieldwidgetfactory.h>

#include <memory>

class CoreFieldsPluginPrivate;

/**
 * Built-in row of the person details view: one contact property, shown as text.
 * The caption is the property key itself.
 */
class AMITYWIDGETS_EXPORT CoreFieldsPlugin : public Amity::AbstractFieldWidgetFactory
{
    Q_OBJECT
public:
    explicit CoreFieldsPlugin(const QString &key);
    ~CoreFieldsPlugin() override;

    QString label() const override;
    int sortWeight() const override;
    QWidget *createDetailsWidget(const Amity::PersonData &person, QWidget *parent) const override;

private:
    Q_DISABLE_COPY(CoreFieldsPlugin)
    const std::unique_ptr<CoreFieldsPluginPrivate> d;
};

#endif
