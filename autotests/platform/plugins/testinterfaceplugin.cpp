// Implements an interface whose meta-object the loading program has its own copy of.
#include "testinterface.h"

#include <amity/pluginfactory.h>

class Greeter : public TestInterface
{
    Q_OBJECT
public:
    Greeter(QObject *parent, const QVariantList &args)
        : TestInterface(parent)
    {
        Q_UNUSED(args)
    }
    QString greeting() const override
    {
        return QStringLiteral("hello from the plug-in");
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(Greeter, "testinterfaceplugin.json")

#include "testinterfaceplugin.moc"
