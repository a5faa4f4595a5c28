// A plug-in in a widgets or actions namespace whose object is neither a
// field-widget factory nor a person action: it must be skipped.
#include <amity/pluginfactory.h>

#include <QObject>

class NotAFactory : public QObject
{
    Q_OBJECT
public:
    NotAFactory(QObject *parent, const QVariantList &args)
        : QObject(parent)
    {
        Q_UNUSED(args)
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(NotAFactory, "notafactory.json")

#include "notafactory.moc"
