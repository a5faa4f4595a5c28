// Amity People following changes made outside it: a merge by the amity
// command in another process (announced on the session bus) and a vCard file
// edited on disk. The window runs in-process on the tree's real plug-ins over
// a copy of the sample address books.

#include "contacteditor.h"
#include "mainwindow.h"
#include "persondetailspane.h"
#include "samplebooks.h"

#include "personlistproxymodel.h"
#include <amity/mergedialog.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QtTest>

// Drives one main window, shared by all test slots, while contacts change through another process,
// through a card file and through the window's own actions. The slots run in declared order and
// later ones see what earlier ones changed, so counts are taken afresh where they are needed. A
// change is made first, then the list is polled until it shows the result, because updates arrive
// through the event loop. The proxy and persons model testers stay attached throughout and abort
// the run on an inconsistent model signal.
class PeopleLiveTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void duplicatesCountedAsTheCommandCounts();
    void followsAMergeByAnotherProcess();
    void followsAnEditedCardFile();
    void editsACardInTheApp();
    void createsACard_data();
    void createsACard();
    void deletesAndUndoes();

private:
    QStringList listedNames() const;
    int amity(const QStringList &arguments, QByteArray *output = nullptr) const;

    std::unique_ptr<AmityPeople::MainWindow> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    std::unique_ptr<QAbstractItemModelTester> m_proxyTester;
};

void PeopleLiveTest::initTestCase()
{
    // The spies on QProcess::finished carry its exit status.
    qRegisterMetaType<QProcess::ExitStatus>();
    // The books and the plug-in path must be in place before the window is built, as showing it
    // starts loading from them.
    QVERIFY(SampleBooks::install(QStringLiteral(AMITY_SAMPLES_DIR)));
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    m_window = std::make_unique<AmityPeople::MainWindow>();
    m_proxyTester = std::make_unique<QAbstractItemModelTester>(
        m_window->filterModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_window->show();
    QTRY_VERIFY(m_window->isLoaded());
    // Attached only now, after loading, whereas the proxy's tester watches the rows arrive.
    m_modelTester = std::make_unique<QAbstractItemModelTester>(
        m_window->personsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // One person for each card holds only while nothing is merged, so this has to be checked
    // before the merge test runs.
    QCOMPARE(m_window->personsModel()->rowCount(),
             SampleBooks::cardCount(QStringLiteral(AMITY_SAMPLES_DIR)));
}

void PeopleLiveTest::cleanupTestCase()
{
    // The testers watch models obtained from the window, so they go before it.
    m_proxyTester.reset();
    m_modelTester.reset();
    m_window.reset();
}

// Reads the list view's own model, so the names come in shown order, filtered as the user sees
// them. Namesakes stay as separate entries, and a position in the result serves the callers as a
// row number.
QStringList PeopleLiveTest::listedNames() const
{
    QStringList names;
    const QAbstractItemModel *model = m_window->personList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->index(row, 0).data().toString());
    }
    return names;
}

// Runs the command to its end and returns its exit code, or -1 when it crashed, timed out or could
// not start. The output is filled only if the command finished. Waiting on the spy keeps the event
// loop turning, so the window can react while the command runs.
int PeopleLiveTest::amity(const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any inherited value, so the command loads the same built plug-ins as the window.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(AMITY_BUILD_PLUGINDIR));
    process.setProcessEnvironment(environment);
    // Errors go to the test's own log, which leaves standard output as pure JSON for the caller to
    // parse.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The spy exists before the start, so that even a very quick exit is recorded.
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.start(QStringLiteral(AMITY_TEST_BINDIR "/amity"), arguments);
    if (!finished.wait(120 * 1000)) {
        process.kill();
        // The process is a local object, so it has to be gone before it is destroyed on return.
        process.waitForFinished();
        return -1;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    // After a crash the exit code means nothing, hence -1 instead.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Takes the expected figures from the command instead of fixing them here, then checks that the
// dialog shows groups as top rows and matches as their children.
void PeopleLiveTest::duplicatesCountedAsTheCommandCounts()
{
    // The command's figures for the same books and rules.
    QByteArray output;
    QCOMPARE(amity({QStringLiteral("duplicates"), QStringLiteral("--json")}, &output), 0);
    const QJsonObject command = QJsonDocument::fromJson(output).object();
    const int matches = command.value(QLatin1String("matches")).toArray().size();
    const int groups = command.value(QLatin1String("groups")).toArray().size();
    // The sample books hold chains: a group the command counts once must
    // not be shown as two rows.
    QVERIFY(matches > groups);

    m_window->findChild<QAction *>(QStringLiteral("findDuplicates"))->trigger();
    Amity::MergeDialog *dialog = m_window->findChild<Amity::MergeDialog *>();
    QVERIFY(dialog);
    QListView *suggestions = dialog->findChild<QListView *>();
    QVERIFY(suggestions);
    QAbstractItemModelTester tester(suggestions->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE(suggestions->model()->rowCount(), groups);
    int shownMatches = 0;
    for (int row = 0; row < groups; ++row) {
        // Adds up the children of each group: groups with 2 and 1 children would make 3 matches in
        // 2 groups.
        shownMatches += suggestions->model()->rowCount(suggestions->model()->index(row, 0));
    }
    QCOMPARE(shownMatches, matches);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("suggestionCount"))->text(),
             QStringLiteral("%1 suggestions in %2 groups").arg(matches).arg(groups));
    dialog->reject();
    // The dialog must be deleted, not just hidden, before findChild stops returning it.
    QTRY_VERIFY(!m_window->findChild<Amity::MergeDialog *>());
}

void PeopleLiveTest::followsAMergeByAnotherProcess()
{
    const QString horvath = QStringLiteral("Amélie Horváth");
    QCOMPARE(listedNames().count(horvath), 2);
    const QString personal = QStringLiteral(
        "vcard:/personal/single/amelie-horvath.vcf#786bbeca-1ec9-4982-8792-f128c20e9596");
    // Selected before the merge, since the last check is about where this selection ends up.
    QVERIFY(m_window->selectPerson(personal));

    const int persons = m_window->personsModel()->rowCount();
    QCOMPARE(
        amity({QStringLiteral("merge"), personal,
               QStringLiteral(
                   "vcard:/work/clients/amelie-horvath.vcf#0c224093-0a0e-49fd-a1fb-3ce340cd8ac6")}),
        0);
    // Two namesakes become one row, so the count drops from 2 to 1 and the model loses exactly one
    // person.
    QTRY_COMPARE(listedNames().count(horvath), 1);
    QCOMPARE(m_window->personsModel()->rowCount(), persons - 1);
    // The selection went with the contact into the merged person.
    QTRY_VERIFY(m_window->currentPersonUri().startsWith(QLatin1String("amity://")));
}

void PeopleLiveTest::followsAnEditedCardFile()
{
    const QString file =
        SampleBooks::vcardFolder() + QStringLiteral("/personal/single/camille-romero.vcf");
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray card = original.readAll();
    original.close();
    // A replace that finds nothing changes nothing, so a missing name is caught here and not as a
    // timeout later.
    QVERIFY(card.contains("FN:Camille Romero"));
    card.replace("FN:Camille Romero", "FN:Camille Romero-Vidal");

    // Written the way editors do: a new file put in place of the old one.
    QSaveFile edit(file);
    QVERIFY(edit.open(QIODevice::WriteOnly));
    edit.write(card);
    // Until the commit the old file stays untouched; this is the moment the window has something
    // to notice.
    QVERIFY(edit.commit());

    QTRY_VERIFY_WITH_TIMEOUT(listedNames().contains(QStringLiteral("Camille Romero-Vidal")), 30000);
    // Whole names are compared, so the renamed person does not count. The one left is a namesake
    // on another card, which must not have been renamed too.
    QCOMPARE(listedNames().count(QStringLiteral("Camille Romero")), 1);
}

void PeopleLiveTest::editsACardInTheApp()
{
    const QString file =
        SampleBooks::vcardFolder() + QStringLiteral("/personal/single/amelie-kovacevi.vcf");
    QVERIFY(m_window->selectPerson(QStringLiteral(
        "vcard:/personal/single/amelie-kovacevi.vcf#b62a725e-69fd-4c05-980c-f8e4c3fcae3e")));
    m_window->editCurrentPerson();
    auto *editor = m_window->findChild<AmityPeople::ContactEditor *>();
    QVERIFY(editor);
    // Several numbers are edited as one text with a line for each, whereas groups are separated by
    // commas.
    QCOMPARE(editor->fieldText(QStringLiteral("all-phoneNumber")),
             QStringLiteral("+1-819-555-0176\n+49 30 3991279"));
    QCOMPARE(editor->fieldText(QStringLiteral("all-groups")), QStringLiteral("School Parents"));
    QVERIFY(
        editor->setFieldText(QStringLiteral("title"), QStringLiteral("Head of Parents' Council")));
    QVERIFY(editor->setFieldText(QStringLiteral("all-groups"),
                                 QStringLiteral("School Parents, Choir")));
    // Accepting writes the card before it returns, which is why the file is read below without
    // waiting.
    editor->accept();
    QCOMPARE(editor->errorText(), QString());

    QFile card(file);
    QVERIFY(card.open(QIODevice::ReadOnly));
    const QByteArray written = card.readAll();
    QVERIFY2(written.contains("TITLE:Head of Parents' Council"), written.constData());
    // The space typed after the comma is not part of the group name and is not written.
    QVERIFY(written.contains("CATEGORIES:School Parents,Choir"));
    // What was not edited is kept: the photo and both numbers.
    QVERIFY(written.contains("PHOTO;"));
    QVERIFY(written.contains("+49 30 3991279"));
    // The details follow the change.
    QTRY_VERIFY(m_window->detailsPane()->findChild<QLabel *>(QStringLiteral("value-title")));
    // The label is looked up again at each try, and the wait before this makes sure there is one
    // to ask for its text.
    QTRY_COMPARE(
        m_window->detailsPane()->findChild<QLabel *>(QStringLiteral("value-title"))->text(),
        QStringLiteral("Head of Parents' Council"));
}

// An empty book means that none is chosen and the default is used. The names differ, so the second
// row cannot pass on the person made by the first.
void PeopleLiveTest::createsACard_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("name");
    QTest::newRow("the default book") << QString() << QStringLiteral("Nora Neumann");
    QTest::newRow("another book") << QStringLiteral("work") << QStringLiteral("Noel Navarro");
}

// Allows two outcomes: the contact is created in the expected book, or a named book is refused and
// nothing is lost or listed. A refusal without a named book fails.
void PeopleLiveTest::createsACard()
{
    QFETCH(QString, book);
    QFETCH(QString, name);
    // The books "amity books" lists: not their folders, not the address book folder.
    QCOMPARE(AmityPeople::ContactEditor::availableBooks(),
             (QStringList{QStringLiteral("personal"), QStringLiteral("work")}));

    m_window->newContact();
    // Finds the right editor only if the previous row's is gone, so both ways out of this test
    // wait for that.
    auto *editor = m_window->findChild<AmityPeople::ContactEditor *>();
    QVERIFY(editor);
    if (!book.isEmpty()) {
        QVERIFY(editor->setBook(book));
    }
    QVERIFY(editor->setFieldText(QStringLiteral("name"), name));
    QVERIFY(editor->setFieldText(QStringLiteral("all-phoneNumber"), QStringLiteral("+1 555 0142")));
    editor->accept();
    if (!editor->errorText().isEmpty()) {
        // A vCard source that does not know the "book" key refuses the whole
        // contact: the dialog says so and keeps what was typed.
        QVERIFY(!book.isEmpty());
        QCOMPARE(editor->errorText(),
                 QStringLiteral("The address book did not accept the new contact."));
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->fieldText(QStringLiteral("name")), name);
        QVERIFY(!listedNames().contains(name));
        editor->reject();
        QTRY_VERIFY(!m_window->findChild<AmityPeople::ContactEditor *>());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(listedNames().contains(name), 30000);
    // The position in the listed names is used as a row of the filter model, which relies on both
    // having the same rows in the same order.
    QVERIFY(m_window->selectPerson(m_window->filterModel()
                                       ->index(listedNames().indexOf(name), 0)
                                       .data(Amity::PersonsModel::PersonUriRole)
                                       .toString()));
    const QString uri = m_window->currentPersonUri();
    const QString expectedFolder =
        QStringLiteral("vcard:/%1/").arg(book.isEmpty() ? QStringLiteral("personal") : book);
    QVERIFY2(uri.startsWith(expectedFolder), qPrintable(uri));
    // No further slash means the card lies directly in the book's folder. For "work",
    // "vcard:/work/" followed by a file name passes, but one with a subfolder in between does not.
    QVERIFY(!uri.mid(expectedFolder.size()).contains(QLatin1Char('/')));
    QTRY_VERIFY(!m_window->findChild<AmityPeople::ContactEditor *>());
}

void PeopleLiveTest::deletesAndUndoes()
{
    const QString name = QStringLiteral("Kofi Rahman");
    // With exactly one such person, the name vanishing from the list proves the deletion.
    QCOMPARE(listedNames().count(name), 1);
    const QString uri = m_window->filterModel()
                            ->index(listedNames().indexOf(name), 0)
                            .data(Amity::PersonsModel::PersonUriRole)
                            .toString();
    QVERIFY(m_window->selectPerson(uri));
    // The path leaves out the part after "#", and mid(1) drops its leading slash:
    // "vcard:/personal/a.vcf#id" gives "personal/a.vcf" below the vCard folder.
    const QString file =
        SampleBooks::vcardFolder() + QLatin1Char('/') + QUrl(uri, QUrl::TolerantMode).path().mid(1);
    // The file is closed again when the lambda returns, before the deletion. A failed open gives
    // an empty array, which the next check catches.
    const QByteArray before = [&file] {
        QFile card(file);
        return card.open(QIODevice::ReadOnly) ? card.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());

    m_window->deleteCurrentPerson();
    // The question is open but does not block the call, so the test can find it and press its
    // button.
    auto *question = m_window->findChild<QMessageBox *>(QStringLiteral("deleteQuestion"));
    QVERIFY(question);
    QVERIFY(question->informativeText().contains(QLatin1String("personal")));
    question->findChild<QPushButton *>(QStringLiteral("confirmDelete"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!listedNames().contains(name), 30000);

    // The history has the card: Undo brings it back as it was.
    QAction *undo = m_window->findChild<QAction *>(QStringLiteral("undo"));
    QVERIFY(undo);
    // The action becomes available some time after the deletion, and triggering a disabled action
    // does nothing.
    QTRY_VERIFY(undo->isEnabled());
    undo->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(listedNames().contains(name), 30000);
    QFile card(file);
    QVERIFY(card.open(QIODevice::ReadOnly));
    // The old text is trimmed and searched for, so white space at either end of the restored file
    // may differ.
    QVERIFY(card.readAll().contains(before.trimmed()));
}

QTEST_MAIN(PeopleLiveTest)
#include "tst_peoplelive.moc"
