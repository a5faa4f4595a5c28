// A Qt plug-in built for some other interface id: discovery must skip it.
#include <QObject>
#include <QtPlugin>

class OtherInterfacePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.SomethingElse" FILE "otherinterface.json")
};

#include "otherinterface.moc"
