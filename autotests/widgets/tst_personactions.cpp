/*
 * Checks the actions that Amity::actionsForPerson gathers from the test plug-ins for one person,
 * the log output this causes, and the meta-object of the enum Amity::ActionType. Plug-ins and
 * contact source are set up once, as no test alters the contact. A message that a test expects has
 * to be registered with ignoreMessage before the call that prints it; a registered message that
 * does not come fails the test.
 */
#include <amity/personactions.h>

#include "widgetsfixture.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const QString alice = QStringLiteral("fake://alice");

QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (const QAction *action : actions) {
        result.append(action->text());
    }
    return result;
}

// Collects the messages of the category "amity.widgets" while alive.
class WidgetsLogCapture
{
public:
    // A message handler is a plain function that cannot carry an object, so the list is static. It
    // starts empty for each capture, and two captures must not overlap because they would share
    // it.
    WidgetsLogCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&WidgetsLogCapture::handle);
    }
    ~WidgetsLogCapture()
    {
        // Runs also when a failing QCOMPARE leaves the scope early, so QtTest gets its handler
        // back.
        qInstallMessageHandler(m_previous);
    }

    static QStringList messages()
    {
        return s_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Other categories are dropped, not passed on to the previous handler. A kept line starts
        // with the number of its type: a debug message "x" becomes "0 x", a warning "1 x".
        if (qstrcmp(context.category, "amity.widgets") == 0) {
            s_messages.append(QString::number(type) + QLatin1Char(' ') + message);
        }
    }

    static QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};
QStringList WidgetsLogCapture::s_messages;
} // namespace

class PersonActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void actionsInPluginOrder();
    void debugLines();
    void debugLinesHiddenByDefault();
    void everyCallCreatesNewActions();
    void unknownPersonStillAsksPlugins();
    void noPlugins();
    void actionTypeMetaObject_data();
    void actionTypeMetaObject();
};

void PersonActionsTest::initTestCase()
{
    WidgetsTest::useTestPlugins();
    WidgetsTest::installSource({{alice, {{QStringLiteral("name"), QStringLiteral("Alice")}}}});
}

void PersonActionsTest::actionsInPluginOrder()
{
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("amitywidgetstest_actions_d_notanaction")));
    QObject parent;
    const QList<QAction *> actions = Amity::actionsForPerson(alice, &parent);
    // Plug-in a gives two actions, b one, c none; d is no action plug-in at all.
    QCOMPARE(texts(actions),
             QStringList({QStringLiteral("A1 Alice"), QStringLiteral("A2 Alice"),
                          QStringLiteral("B1 Alice")}));
    for (const QAction *action : actions) {
        QCOMPARE(action->parent(), &parent);
        QCOMPARE(action->data().toString(), alice);
    }
}

void PersonActionsTest::debugLines()
{
    // Filter rules hold for the whole process, so this one must not last into
    // debugLinesHiddenByDefault.
    QLoggingCategory::setFilterRules(QStringLiteral("amity.widgets.debug=true"));
    // c_empty is reported as found like a and b, although it adds no action. For "a" the file name
    // in the pattern is amitywidgetstest_actions_a.so.
    for (const char *plugin : {"a", "b", "c_empty"}) {
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(
                QStringLiteral("^found plugin \".*/amitywidgetstest_actions_%1\\.so\"$")
                    .arg(QLatin1String(plugin))));
    }
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("amitywidgetstest_actions_d_notanaction")));
    QTest::ignoreMessage(
        QtDebugMsg,
        QRegularExpression(QStringLiteral(
            "^could not load plugin \".*/amitywidgetstest_actions_d_notanaction\\.so\" "
            "\".*Amity::AbstractPersonAction.*\"$")));
    QObject parent;
    QCOMPARE(Amity::actionsForPerson(alice, &parent).size(), 3);
    QLoggingCategory::setFilterRules(QString());
}

void PersonActionsTest::debugLinesHiddenByDefault()
{
    QObject parent;
    {
        // While the capture lives, QtTest's own handler sees nothing. The warning about plug-in d
        // therefore needs no ignoreMessage here; one would even fail the test as not received.
        // Since the list must stay empty, that warning has to come from a category other than
        // "amity.widgets".
        const WidgetsLogCapture capture;
        QCOMPARE(Amity::actionsForPerson(alice, &parent).size(), 3);
        QCOMPARE(WidgetsLogCapture::messages(), QStringList());
    }
}

void PersonActionsTest::everyCallCreatesNewActions()
{
    // One ignoreMessage covers one message, and actionsForPerson runs twice below.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("amitywidgetstest_actions_d_notanaction")));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("amitywidgetstest_actions_d_notanaction")));
    QObject parent;
    const QList<QAction *> first = Amity::actionsForPerson(alice, &parent);
    // A QPointer turns null when its action is deleted, so the loop below can tell that the second
    // call left the first call's actions alive.
    QList<QPointer<QAction>> guarded;
    for (QAction *action : first) {
        guarded.append(action);
    }
    const QList<QAction *> second = Amity::actionsForPerson(alice, &parent);
    QCOMPARE(second.size(), first.size());
    for (int i = 0; i < first.size(); ++i) {
        QVERIFY(guarded[i]);
        QVERIFY(first[i] != second[i]);
        QCOMPARE(guarded[i]->text(), second[i]->text());
    }
    // The plug-ins' actions differ per call, and so do the plug-in objects behind them.
    QCOMPARE(parent.findChildren<QAction *>().size(), 6);
}

void PersonActionsTest::unknownPersonStillAsksPlugins()
{
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("amitywidgetstest_actions_d_notanaction")));
    QObject parent;
    const QList<QAction *> actions =
        Amity::actionsForPerson(QStringLiteral("amity://999"), &parent);
    // There is no contact behind this URI, so the name part is empty: "A1 " instead of "A1 Alice".
    QCOMPARE(texts(actions),
             QStringList({QStringLiteral("A1 "), QStringLiteral("A2 "), QStringLiteral("B1 ")}));
}

void PersonActionsTest::noPlugins()
{
    const QStringList paths = QCoreApplication::libraryPaths();
    QTemporaryDir empty;
    // With an empty directory as the one library path not even plug-in d is found, so no warning
    // has to be announced.
    QCoreApplication::setLibraryPaths({empty.path()});
    QObject parent;
    QVERIFY(Amity::actionsForPerson(alice, &parent).isEmpty());
    QCoreApplication::setLibraryPaths(paths);
}

void PersonActionsTest::actionTypeMetaObject_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("value");
    QTest::newRow("TextChatAction") << QByteArray("TextChatAction") << 0;
    QTest::newRow("AudioCallAction") << QByteArray("AudioCallAction") << 1;
    QTest::newRow("VideoCallAction") << QByteArray("VideoCallAction") << 2;
    QTest::newRow("SendEmailAction") << QByteArray("SendEmailAction") << 3;
    QTest::newRow("SendFileAction") << QByteArray("SendFileAction") << 4;
    QTest::newRow("OtherAction") << QByteArray("OtherAction") << 100;
}

void PersonActionsTest::actionTypeMetaObject()
{
    QFETCH(QByteArray, key);
    QFETCH(int, value);

    const QMetaObject &meta = Amity::staticMetaObject;
    QCOMPARE(meta.className(), "Amity");
    QCOMPARE(meta.enumeratorCount(), 1);
    QCOMPARE(meta.methodCount(), 0);
    QCOMPARE(meta.propertyCount(), 0);
    const QMetaEnum actionType = meta.enumerator(meta.indexOfEnumerator("ActionType"));
    QVERIFY(actionType.isValid());
    QVERIFY(!actionType.isFlag());
    QVERIFY(!actionType.isScoped());
    // One key per data row, so a key added to the enum shows up here.
    QCOMPARE(actionType.keyCount(), 6);

    bool ok = false;
    QCOMPARE(actionType.keyToValue(key.constData(), &ok), value);
    QVERIFY(ok);
    QCOMPARE(QByteArray(actionType.valueToKey(value)), key);
    QCOMPARE(QMetaEnum::fromType<Amity::ActionType>().keyToValue(key.constData()), value);
}

QTEST_MAIN(PersonActionsTest)
#include "tst_personactions.moc"
