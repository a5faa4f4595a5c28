/*
 * Tests Amity::PersonDetailsDialog: its parts, how it closes, when its title follows the person's
 * name, and whether the visible labels fit inside it. A fresh contact source is installed before
 * each test function and data row, so a name changed in one test does not reach the next. Every
 * dialog built here causes one plug-in warning, which expectSkippedPlugin has to announce before
 * the constructor runs.
 */
#include <amity/persondata.h>
#include <amity/persondetailsdialog.h>
#include <amity/persondetailsview.h>

#include "screenshot.h"
#include "widgetsfixture.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

using Amity::PersonData;
using Amity::PersonDetailsDialog;

namespace
{
const QString alice = QStringLiteral("fake://alice");

void expectSkippedPlugin()
{
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "Could not create an instance of Amity::AbstractFieldWidgetFactory .*amitywidgetstest_notafactory")));
}
} // namespace

class PersonDetailsDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void layout();
    void closes_data();
    void closes();
    void titleKeepsTheOldName();
    void screenshot();

private:
    AmityTest::FakeContactSource *m_source = nullptr;
};

void PersonDetailsDialogTest::initTestCase()
{
    WidgetsTest::useTestPlugins();
}

void PersonDetailsDialogTest::init()
{
    // The pointer is kept so that a test can change the contact while a dialog shows it.
    m_source = WidgetsTest::installSource({
        {alice,
         {{QStringLiteral("name"), QStringLiteral("Alice Liddell")},
          {QStringLiteral("all-email"),
           QStringList{QStringLiteral("alice@example.org"),
                       QStringLiteral("alice@wonderland.example")}},
          {QStringLiteral("nickname"), QStringLiteral("Al")},
          {QStringLiteral("telepathy-presence"), QStringLiteral("available")},
          {QStringLiteral("picture"), WidgetsTest::picture(QColor(70, 130, 180), QSize(120, 90))}}},
    });
}

void PersonDetailsDialogTest::layout()
{
    expectSkippedPlugin();
    PersonDetailsDialog dialog;
    QCOMPARE(dialog.metaObject()->className(), "Amity::PersonDetailsDialog");
    auto *view = dialog.findChild<Amity::PersonDetailsView *>();
    QVERIFY(view);
    QCOMPARE(view->parentWidget(), &dialog);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Ok));
    QVERIFY(dialog.layout()->indexOf(view) < dialog.layout()->indexOf(buttons));
}

void PersonDetailsDialogTest::closes_data()
{
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << true << int(QDialog::Accepted);
    QTest::newRow("Escape") << false << int(QDialog::Rejected);
}

void PersonDetailsDialogTest::closes()
{
    QFETCH(bool, pressOk);
    QFETCH(int, result);

    PersonData person(alice);
    expectSkippedPlugin();
    PersonDetailsDialog dialog;
    dialog.setPerson(&person);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test itself can go on to press the button or
    // the key.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (pressOk) {
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    } else {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    }
    // Exactly one signal may arrive, and it carries the result: Accepted (1) for OK, Rejected (0)
    // for Escape.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    QCOMPARE(dialog.result(), result);
    QVERIFY(!dialog.isVisible());
}

void PersonDetailsDialogTest::titleKeepsTheOldName()
{
    PersonData person(alice);
    expectSkippedPlugin();
    PersonDetailsDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString());
    dialog.setPerson(&person);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Alice Liddell"));

    // The change reaches the name label at once, without a run of the event loop, while the title
    // stays as setPerson left it.
    m_source->setContactProperty(alice, QStringLiteral("name"), QStringLiteral("Alice Hargreaves"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("nameLabel"))->text(),
             QStringLiteral("Alice Hargreaves"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Alice Liddell"));

    // Setting the same person again has to take over the new name, so setPerson must not stop
    // early because the pointer is unchanged.
    dialog.setPerson(&person);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Alice Hargreaves"));
}

void PersonDetailsDialogTest::screenshot()
{
    PersonData person(alice);
    expectSkippedPlugin();
    PersonDetailsDialog dialog;
    dialog.setPerson(&person);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Every row of the last build is laid out inside the dialog.
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    // A label's own position counts from its parent widget, which need not be the dialog, so mapTo
    // turns its top left corner into dialog coordinates first. Hidden labels are skipped, as their
    // geometry need not be up to date.
    for (const QLabel *label : labels) {
        if (label->isVisible()) {
            QVERIFY2(
                dialog.rect().contains(QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size())),
                qPrintable(label->text()));
        }
    }
    // An empty return value counts as a failed screenshot.
    QVERIFY(!saveScreenshot(&dialog, QStringLiteral("person-details-dialog")).isEmpty());
}

QTEST_MAIN(PersonDetailsDialogTest)
#include "tst_persondetailsdialog.moc"
