// Amity People for Qt Quick: the persons of every data source in a list with
// a search field, and a page for one person.
//
//   amity-quickpeople [--search TEXT] [--select URI] [--screenshot FILE]

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>

#include <cstdio>

namespace
{
// --screenshot: the window saves a picture of itself when everything is shown.
class Screenshot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool requested READ isRequested CONSTANT)
public:
    explicit Screenshot(const QString &file, QObject *parent = nullptr)
        : QObject(parent)
        , m_file(file)
    {
    }

    bool isRequested() const
    {
        return !m_file.isEmpty();
    }

    Q_INVOKABLE bool save(QQuickWindow *window) const
    {
        const QImage image = window->grabWindow();
        if (image.isNull() || !image.save(m_file)) {
            QTextStream(stderr) << "amity-quickpeople: could not save the screenshot to " << m_file
                                << '\n';
            return false;
        }
        return true;
    }

private:
    const QString m_file;
};
} // namespace

int main(int argc, char **argv)
{
    // The actions of a person are widget actions: they need a QApplication.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("amity-quickpeople"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The persons of every Amity data source, in Qt Quick."));
    parser.addHelpOption();
    const QCommandLineOption select(QStringLiteral("select"),
                                    QStringLiteral("Open the page of the person URI."),
                                    QStringLiteral("URI"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the window to FILE once the persons and "
                       "their avatars are shown, then quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption search(QStringLiteral("search"),
                                    QStringLiteral("Start with TEXT in the search field."),
                                    QStringLiteral("TEXT"));
    parser.addOptions({search, select, screenshot});
    parser.process(app);

    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }

    // Before the engine, which still evaluates bindings while it goes.
    Screenshot shooter(parser.isSet(screenshot)
                           ? QDir::current().absoluteFilePath(parser.value(screenshot))
                           : QString());
    QQmlApplicationEngine engine;
    // Beside the program, where the build tree and the prefix both keep the module.
    const QString modules = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral(AMITY_QML_FROM_BINDIR));
    if (QDir(modules).exists()) {
        engine.addImportPath(modules);
    }
    engine.rootContext()->setContextProperty(QStringLiteral("initialPerson"), parser.value(select));
    engine.rootContext()->setContextProperty(QStringLiteral("initialSearch"), parser.value(search));
    engine.rootContext()->setContextProperty(QStringLiteral("screenshot"), &shooter);
    engine.load(QUrl(QStringLiteral("qrc:/quickpeople/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        QTextStream(stderr)
            << "amity-quickpeople: could not load the window (is the QML module org.amity.people installed?)\n";
        return 1;
    }
    return app.exec();
}

#include "main.moc"
