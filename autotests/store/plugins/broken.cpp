#include <amity/pluginfactory.h>

#include <QObject>

// A plug-in whose object is not a data source.
class NotASource : public QObject
{
public:
    NotASource(QObject *parent, const QVariantList &args)
        : QObject(parent)
    {
        Q_UNUSED(args)
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(NotASource, "broken.json")

#include "broken.moc"
