// A data source plug-in that loads as it should.
#include <amity/basepersonsdatasource.h>
#include <amity/pluginfactory.h>

class GoodDataSource : public Amity::BasePersonsDataSource
{
    Q_OBJECT
public:
    GoodDataSource(QObject *parent, const QVariantList &args)
        : Amity::BasePersonsDataSource(parent, args)
    {
        // Lets the test see the argument list the factory passed through.
        setProperty("arguments", args);
    }

    QString dataSourceId() const override
    {
        return QStringLiteral("good");
    }

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        return new Amity::AllContactsMonitor;
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(GoodDataSource, "gooddatasource.json")

#include "gooddatasource.moc"
