#ifndef AMITYQUICKPLUGIN_H
#define AMITYQUICKPLUGIN_H

#include <QQmlExtensionPlugin>

/**
 * The QML module org.amity.people. Importing it registers its types and adds
 * the "amity-avatar" image provider to the importing engine.
 */
class AmityQuickPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)
public:
    explicit AmityQuickPlugin(QObject *parent = nullptr);

    void registerTypes(const char *uri) override;
    void initializeEngine(QQmlEngine *engine, const char *uri) override;
};

#endif
