#include "corefieldsplugin.h"

#include <amity/persondata.h>

#include <QLabel>

class CoreFieldsPluginPrivate
{
public:
    QString key;
};

CoreFieldsPlugin::CoreFieldsPlugin(const QString &key)
    : Amity::AbstractFieldWidgetFactory(nullptr)
    , d(new CoreFieldsPluginPrivate{key})
{
}

CoreFieldsPlugin::~CoreFieldsPlugin() = default;

QString CoreFieldsPlugin::label() const
{
    return d->key;
}

int CoreFieldsPlugin::sortWeight() const
{
    return 1;
}

QWidget *CoreFieldsPlugin::createDetailsWidget(const Amity::PersonData &person,
                                               QWidget *parent) const
{
    // E-mail addresses get their own row, one label per address.
    if (d->key == QLatin1String("email")) {
        return nullptr;
    }
    const QString text = person.contactCustomProperty(d->key).toString();
    if (text.isEmpty()) {
        return nullptr;
    }
    // A contact's value, shown as it is: markup in it is never interpreted.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
