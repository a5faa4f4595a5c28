// A well-formed plug-in whose object is not a data source.
#include <amity/pluginfactory.h>

#include <QObject>

class NotADataSource : public QObject
{
    Q_OBJECT
public:
    NotADataSource(QObject *parent, const QVariantList &args)
        : QObject(parent)
    {
        Q_UNUSED(args)
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(NotADataSource, "wrongclass.json")

#include "wrongclass.moc"
