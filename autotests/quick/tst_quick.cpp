// Runs the QML tests of this folder against the module in the build tree,
// over the fixture's in-memory contacts.

#include "quickfixture.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        // The tree's action plug-ins, for PersonActions.
        QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
        QuickFixture::installContacts();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral(AMITY_BUILD_QMLDIR));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"),
                                                  new QuickFixture(engine));
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform has no OpenGL; the software renderer grabs images as well.
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    // Action plug-ins make widget actions, which need a QApplication.
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "quick", nullptr, &setup);
}

#include "tst_quick.moc"
