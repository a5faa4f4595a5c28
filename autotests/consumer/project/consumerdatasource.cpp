// A data-source plug-in written as an outside author would.
#include <amity/basepersonsdatasource.h>
#include <amity/pluginfactory.h>

namespace
{
class Contact : public Amity::AbstractContact
{
public:
    QVariant customProperty(const QString &key) const override
    {
        // Any key but the name gives an invalid QVariant, which stands for "not set".
        return key == NameProperty ? QVariant(QStringLiteral("Outside Contact")) : QVariant();
    }
};

class Monitor : public Amity::AllContactsMonitor
{
    Q_OBJECT
public:
    Monitor()
    {
        // Nobody can be connected while the constructor runs, so a direct emission would be lost.
        // The queued call fires once the event loop runs, after callers had their chance to
        // connect.
        QMetaObject::invokeMethod(this, "emitInitialFetchComplete", Qt::QueuedConnection,
                                  Q_ARG(bool, true));
    }
    QMap<QString, Amity::AbstractContact::Ptr> contacts() override
    {
        // Builds a new contact on each call, so compare results by URI or property, not by
        // pointer.
        return {{QStringLiteral("consumer:1"), Amity::AbstractContact::Ptr(new Contact)}};
    }
};
} // namespace

class ConsumerDataSource : public Amity::BasePersonsDataSource
{
    Q_OBJECT
public:
    ConsumerDataSource(QObject *parent, const QVariantList &args)
        : Amity::BasePersonsDataSource(parent, args)
    {
    }
    QString dataSourceId() const override
    {
        return QStringLiteral("consumer");
    }

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        // Created without a parent because allContactsMonitor() hands it out through a
        // QSharedPointer.
        return new Monitor;
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(ConsumerDataSource, "consumerdatasource.json")

#include "consumerdatasource.moc"
