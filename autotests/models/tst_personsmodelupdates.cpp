/*
 * Checks how a persons model keeps its rows right while contacts arrive, change and leave in a
 * fake data source, and while persons are merged or dissolved in the store. A test that needs
 * stored persons creates them first, then registers the source and builds a watched model, so the
 * starting rows come from the load and the recorder sees just what follows. Source reports take
 * effect at once and are compared straight away. Store changes are announced by PersonManager
 * signals, so those tests wait on a signal spy before they look at rows.
 */
#include "fakecontactsource.h"
#include "modeltesthelpers.h"
#include "storefixture.h"
#include "storehelper.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Amity::AbstractContact;
using Amity::PersonsModel;
using AmityTest::FakeContactSource;
using AmityTest::ModelSignalRecorder;

namespace
{

QString uri(const QString &name)
{
    return QStringLiteral("s://") + name;
}

// A source "s" whose contacts are named after the last part of their URI.
FakeContactSource *registerSource(const QStringList &names)
{
    // The contacts go in before the source is registered and before a model exists, so a model
    // built afterwards finds them in its load and no insertion is recorded for them. Rows start in
    // the order of the names, which several tests rely on when they expect fixed row numbers.
    auto *source = new FakeContactSource(QStringLiteral("s"));
    for (const QString &name : names) {
        source->insertContact(uri(name), {{QStringLiteral("name"), name}});
    }
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    return source;
}

// A persons model with a fatal model tester and a notification recorder.
struct WatchedModel
{
    // Tester and recorder attach to a model that has finished its constructor, so the event list
    // starts empty even when the model already has rows. The tester is fatal: a broken model rule
    // ends the program at the notification that broke it, not at a later comparison.
    WatchedModel()
        : model(new PersonsModel)
        , tester(new QAbstractItemModelTester(
              model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal))
        , recorder(new ModelSignalRecorder(model.get()))
    {
    }
    // Gives -1 for a person without a row, since that is the row of an invalid index.
    int rowOf(const QString &personUri) const
    {
        return model->indexForPersonUri(personUri).row();
    }
    // The order of these three members matters. They are initialised as declared, and the other
    // two take the raw pointer from this one; they are destroyed in reverse, so recorder and
    // tester go before the model they watch.
    std::unique_ptr<PersonsModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ModelSignalRecorder> recorder;
};

// Place of a top-level row in a recorded event. The event text is a sign and a place: "+[2]" is a
// person row inserted at 2, "-[0]" is person row 0 removed. "~" marks a change and is followed by
// a URI instead of a row number.
QString top(int row)
{
    return QStringLiteral("[%1]").arg(row);
}

QString under(const QString &personUri, int row)
{
    return personUri + top(row);
}

// How a test changes the store: in this process, or in a second process on
// the same database and bus.
enum class Where {
    ThisProcess,
    OtherProcess
};

// The store's own helper program, on the database this process uses.
bool runStoreHelper(const QStringList &command)
{
    // Must be the very database the store in this process has open, or the helper would succeed on
    // other data and the model would never hear of the change.
    const QString database = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/persondb");
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(AmityTest::storeHelperProgram(),
                 QStringList{QStringLiteral("--db"), database} + command);
    // False after 60 seconds, but also when the program could not be started; the error string
    // tells which. The wait blocks without running this process's event loop, so announcements
    // from the helper are still to be delivered when the function returns.
    if (!helper.waitForFinished(60000)) {
        qWarning() << "store helper did not finish" << helper.errorString();
        return false;
    }
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // first.
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

// True says only that the store accepted the merge: a non-empty person URI here, or exit code 0
// from the helper. The model may not have heard of it yet, so callers wait for the announced
// signals before they compare rows.
bool merge(Where where, const QStringList &uris)
{
    if (where == Where::OtherProcess) {
        return runStoreHelper(QStringList(QStringLiteral("merge")) + uris);
    }
    return !Amity::mergeContacts(uris).isEmpty();
}

// The id is handed on unchanged on both paths. As with merge, the result does not mean that the
// model is already up to date.
bool unmerge(Where where, const QString &id)
{
    if (where == Where::OtherProcess) {
        return runStoreHelper({QStringLiteral("unmerge"), id});
    }
    return Amity::unmergeContact(id);
}

} // namespace

// Needed so that a test data column can hold a Where and QFETCH can read it back. It has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Where)

class PersonsModelUpdatesTest : public AmityTest::StoreFixture
{
    Q_OBJECT
private Q_SLOTS:
    // Reports of the data sources.
    void contactArrives_data();
    void contactArrives();
    void contactAddedTwice();
    void contactChanged();
    void contactChangedWithOtherObject();
    void changeOfContactNobodyHolds();
    void changeOfStoredContactNotShown();
    void lastContactLeaves();
    void contactLeavesAndReturns();
    void removalOfUnknownContact();
    void nullContactFromSource();

    // Reports of the store; the worked merges also from a second process.
    void mergePersonIntoPerson_data();
    void mergePersonIntoPerson();
    void mergeContactsIntoNewPerson_data();
    void mergeContactsIntoNewPerson();
    void unmergePersonOfTwo_data();
    void unmergePersonOfTwo();
    void unmergeOnlyContact();
    void mergeIntoPersonWithoutRow();
    void mergeOfContactsNotShown();
    void manyMergesOfContactsNotShown();

    // Deleting contacts through the registry.
    void deletedContactLeavesItsPerson();
    // A stored person whose identifier is no number.
    void nonNumericStoredPerson();
};

void PersonsModelUpdatesTest::contactArrives_data()
{
    // Data rows are filled in before the test body runs, when the stored persons have no URI yet.
    // The column therefore holds the words "stored" and "stored q", which the body swaps for the
    // real URIs.
    QTest::addColumn<QString>("newContact");
    QTest::addColumn<QString>("expectedPerson"); // "stored": the stored person
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<QStringList>("expectedNames");

    QTest::newRow("joins a shown person as its last contact")
        << QStringLiteral("p2") << QStringLiteral("stored") << false
        << QStringList({QStringLiteral("p1"), QStringLiteral("p2")});
    QTest::newRow("founds the row of a stored person")
        << QStringLiteral("q1") << QStringLiteral("stored q") << true
        << QStringList(QStringLiteral("q1"));
    QTest::newRow("is a person of its own") << QStringLiteral("new") << uri(QStringLiteral("new"))
                                            << true << QStringList(QStringLiteral("new"));
}

void PersonsModelUpdatesTest::contactArrives()
{
    QFETCH(QString, newContact);
    QFETCH(QString, expectedPerson);
    QFETCH(bool, newRow);
    QFETCH(QStringList, expectedNames);

    // Both persons are stored before the source is registered. Of their four contacts only p1 will
    // be present, so p gets a row with one contact and q gets none until q1 arrives.
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("p1")), uri(QStringLiteral("p2"))});
    const QString q =
        AmityTest::mergeAndWait({uri(QStringLiteral("q1")), uri(QStringLiteral("q2"))});
    QVERIFY(!p.isEmpty() && !q.isEmpty());
    // QFETCH made a local copy, so assigning to it leaves the test data alone. A value that is
    // neither word is already a URI and stays as it is.
    if (expectedPerson == QLatin1String("stored")) {
        expectedPerson = p;
    } else if (expectedPerson == QLatin1String("stored q")) {
        expectedPerson = q;
    }
    FakeContactSource *source = registerSource({QStringLiteral("p1"), QStringLiteral("z")});

    WatchedModel watched;
    QCOMPARE(watched.model->rowCount(), 2);
    source->insertContact(uri(newContact), {{QStringLiteral("name"), newContact}});

    const QModelIndex person = watched.model->indexForPersonUri(expectedPerson);
    QVERIFY(person.isValid());
    if (newRow) {
        QCOMPARE(person.row(), 2);
        QCOMPARE(watched.recorder->events(), QStringList(QLatin1Char('+') + top(2)));
    } else {
        // Joining a shown person takes two notifications: the contact row is inserted, then the
        // person row is reported changed, because what it shows is drawn from its contacts. A new
        // person row needs just the one insertion, as its contact comes with it.
        QCOMPARE(watched.recorder->events(),
                 QStringList({QLatin1Char('+') + under(expectedPerson, 1),
                              QLatin1Char('~') + expectedPerson}));
    }
    QCOMPARE(AmityTest::describeRows(*watched.model).at(person.row()),
             expectedPerson + QLatin1String(": ") + expectedNames.join(QLatin1Char(',')));
    QCOMPARE(watched.recorder->protocolError(), QString());
}

void PersonsModelUpdatesTest::contactAddedTwice()
{
    FakeContactSource *source = registerSource({QStringLiteral("a"), QStringLiteral("b")});
    WatchedModel watched;

    // The text has to match exactly, with its two spaces and the quotes round the URI. It must be
    // announced before the call that triggers it, and the test fails if the warning does not come.
    QTest::ignoreMessage(
        QtWarningMsg, "Source emitted contactAdded for a contact we already know about  \"s://a\"");
    source->reportAddedAgain(uri(QStringLiteral("a")));
    QCOMPARE(watched.model->rowCount(), 2);
    QCOMPARE(watched.model->rowCount(watched.model->index(0, 0)), 1);
    // The repeated report is treated as a change: no second row appears, but the contact row and
    // then its person are announced as changed.
    QCOMPARE(watched.recorder->events(),
             QStringList({QStringLiteral("~s://a/a"), QStringLiteral("~s://a")}));
}

void PersonsModelUpdatesTest::contactChanged()
{
    const QString p = AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("b"))});
    FakeContactSource *source = registerSource({QStringLiteral("a"), QStringLiteral("b")});
    WatchedModel watched;

    source->setContactProperty(uri(QStringLiteral("b")), QStringLiteral("name"),
                               QStringLiteral("Bea"));
    // The changed contact is named by its new name, which shows that the model already answers
    // with the new value when the notification goes out.
    QCOMPARE(watched.recorder->events(),
             QStringList({QLatin1Char('~') + p + QLatin1String("/Bea"), QLatin1Char('~') + p}));
    QCOMPARE(AmityTest::describeRows(*watched.model), QStringList(p + QLatin1String(": a,Bea")));

    // The person row answers from the changed contact as well.
    watched.recorder->clear();
    // Takes the name away from a, the first contact. The person row then has to fall back on the
    // next contact that has one, so it shows "Bea".
    source->setContactProperty(uri(QStringLiteral("a")), QStringLiteral("name"), QVariant());
    QCOMPARE(watched.model->index(0, 0).data().toString(), QStringLiteral("Bea"));
    QCOMPARE(watched.recorder->protocolError(), QString());
}

void PersonsModelUpdatesTest::contactChangedWithOtherObject()
{
    FakeContactSource *source = registerSource({QStringLiteral("a")});
    WatchedModel watched;
    const AbstractContact::Ptr held = watched.model->index(0, 0)
                                          .data(PersonsModel::PersonVCardRole)
                                          .value<AbstractContact::Ptr>();

    // The model keeps the object it holds; only the notifications go out.
    source->reportChangedWith(uri(QStringLiteral("a")),
                              AbstractContact::Ptr(new AmityTest::FakeContact(
                                  {{QStringLiteral("name"), QStringLiteral("Other")}})));
    // The contact still appears as "a" here, although the reported object is called "Other": the
    // name is read from the held object.
    QCOMPARE(watched.recorder->events(),
             QStringList({QStringLiteral("~s://a/a"), QStringLiteral("~s://a")}));
    QCOMPARE(watched.model->index(0, 0)
                 .data(PersonsModel::PersonVCardRole)
                 .value<AbstractContact::Ptr>(),
             held);
    QCOMPARE(watched.model->index(0, 0).data().toString(), QStringLiteral("a"));
}

void PersonsModelUpdatesTest::changeOfContactNobodyHolds()
{
    FakeContactSource *source = registerSource({QStringLiteral("a")});
    WatchedModel watched;
    source->reportChangedWith(uri(QStringLiteral("ghost")),
                              source->contactObject(uri(QStringLiteral("a"))));
    QVERIFY(watched.recorder->events().isEmpty());
    QCOMPARE(AmityTest::describeRows(*watched.model), QStringList(QStringLiteral("s://a: a")));
}

void PersonsModelUpdatesTest::changeOfStoredContactNotShown()
{
    // The stored person has a row, but the changed contact is not among its rows.
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("absent"))});
    FakeContactSource *source = registerSource({QStringLiteral("a")});
    WatchedModel watched;

    QTest::ignoreMessage(QtWarningMsg, "contact not part of the metacontact");
    source->reportChangedWith(uri(QStringLiteral("absent")),
                              source->contactObject(uri(QStringLiteral("a"))));
    QCOMPARE(watched.recorder->events(), QStringList(QLatin1Char('~') + p));
    QCOMPARE(watched.model->rowCount(watched.model->index(0, 0)), 1);
}

void PersonsModelUpdatesTest::lastContactLeaves()
{
    FakeContactSource *source =
        registerSource({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    WatchedModel watched;

    source->removeContact(uri(QStringLiteral("x")));
    // The contact row goes first and the emptied person row after it, as two separate removals. A
    // person row is not left standing without contacts.
    QCOMPARE(watched.recorder->events(),
             QStringList({QStringLiteral("-s://x[0]"), QStringLiteral("-[0]")}));
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({QStringLiteral("s://y: y"), QStringLiteral("s://z: z")}));
    // The rows behind moved up, and the lookup by URI follows them.
    QCOMPARE(watched.rowOf(uri(QStringLiteral("z"))), 1);
    QVERIFY(!watched.model->indexForPersonUri(uri(QStringLiteral("x"))).isValid());

    // Changes of the rows behind still reach the right row.
    watched.recorder->clear();
    // z moved from row 2 to row 1. A change report that still used the old position would miss it
    // or reach past the end.
    source->setContactProperty(uri(QStringLiteral("z")), QStringLiteral("name"),
                               QStringLiteral("Zed"));
    QCOMPARE(watched.recorder->events(),
             QStringList({QStringLiteral("~s://z/Zed"), QStringLiteral("~s://z")}));
    QCOMPARE(watched.model->index(1, 0).data().toString(), QStringLiteral("Zed"));
}

void PersonsModelUpdatesTest::contactLeavesAndReturns()
{
    const QString p = AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("b"))});
    FakeContactSource *source = registerSource({QStringLiteral("a"), QStringLiteral("b")});
    WatchedModel watched;

    source->removeContact(uri(QStringLiteral("a")));
    QCOMPARE(watched.recorder->events(),
             QStringList({QLatin1Char('-') + under(p, 0), QLatin1Char('~') + p}));

    // The stored association outlives the contact: it rejoins its person.
    watched.recorder->clear();
    source->insertContact(uri(QStringLiteral("a")),
                          {{QStringLiteral("name"), QStringLiteral("a")}});
    // When a left, b moved up to contact row 0. The returning a is appended at 1 and does not get
    // its old place back, hence the order "b,a".
    QCOMPARE(watched.recorder->events(),
             QStringList({QLatin1Char('+') + under(p, 1), QLatin1Char('~') + p}));
    QCOMPARE(AmityTest::describeRows(*watched.model), QStringList(p + QLatin1String(": b,a")));

    // Even when the person lost its row in between.
    source->removeContact(uri(QStringLiteral("a")));
    source->removeContact(uri(QStringLiteral("b")));
    QCOMPARE(watched.model->rowCount(), 0);
    source->insertContact(uri(QStringLiteral("b")),
                          {{QStringLiteral("name"), QStringLiteral("b")}});
    QCOMPARE(AmityTest::describeRows(*watched.model), QStringList(p + QLatin1String(": b")));
    QCOMPARE(watched.recorder->protocolError(), QString());
}

void PersonsModelUpdatesTest::removalOfUnknownContact()
{
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("absent"))});
    FakeContactSource *source = registerSource({QStringLiteral("a")});
    WatchedModel watched;

    // Neither a contact without row nor one its stored person does not hold changes anything.
    source->removeContact(uri(QStringLiteral("nobody")));
    source->removeContact(uri(QStringLiteral("absent")));
    QVERIFY(watched.recorder->events().isEmpty());
    QCOMPARE(AmityTest::describeRows(*watched.model), QStringList(p + QLatin1String(": a")));
}

void PersonsModelUpdatesTest::nullContactFromSource()
{
    // A null handle means "no such contact": a source that reports one gets a
    // warning and no row, and the persons it would join keep their real contacts.
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("broken"))});
    FakeContactSource *source = registerSource({QStringLiteral("a")});
    WatchedModel watched;

    // One such call covers one message, so it is repeated before the second report. The pattern
    // stops after "for", which leaves the rest of the text open.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^Source emitted contactAdded without a contact for")));
    source->insertContactObject(uri(QStringLiteral("broken")), AbstractContact::Ptr());
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^Source emitted contactAdded without a contact for")));
    source->insertContactObject(uri(QStringLiteral("alone")), AbstractContact::Ptr());
    QCOMPARE(watched.model->rowCount(), 1);
    const QModelIndex person = watched.model->indexForPersonUri(p);
    QCOMPARE(person.data().toString(), QStringLiteral("a"));
    QCOMPARE(watched.model->rowCount(person), 1);
    QVERIFY(!watched.model->indexForPersonUri(uri(QStringLiteral("alone"))).isValid());
}

void PersonsModelUpdatesTest::mergePersonIntoPerson_data()
{
    QTest::addColumn<Where>("where");
    QTest::newRow("this process") << Where::ThisProcess;
    QTest::newRow("other process") << Where::OtherProcess;
}

void PersonsModelUpdatesTest::mergePersonIntoPerson()
{
    QFETCH(Where, where);
    const QString a =
        AmityTest::mergeAndWait({uri(QStringLiteral("a1")), uri(QStringLiteral("a2"))});
    // B shows one contact, c; its other contact is absent from every source.
    const QString b =
        AmityTest::mergeAndWait({uri(QStringLiteral("c")), uri(QStringLiteral("absent"))});
    registerSource(
        {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("c"), QStringLiteral("z")});
    WatchedModel watched;
    // Asked before the merge, because B has no row afterwards and the expected removal needs the
    // old position.
    const int rowOfB = watched.rowOf(b);
    QCOMPARE(watched.model->rowCount(), 3);

    // The spy must exist before the merge, or announcements made during the call would be missed.
    // Two are expected, one for each contact of B, so the absent contact counts although it has no
    // row.
    QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
    QVERIFY(merge(where, {a, b}));
    QTRY_COMPARE(added.count(), 2);

    const QString c = uri(QStringLiteral("c"));
    // Worked through for A at 0, B at 1 and z at 2: removing B leaves two rows, so c alone is
    // appended at 2. Taking it away again leaves A and z, and c becomes contact row 2 of A, behind
    // a1 and a2.
    QCOMPARE(watched.recorder->events(),
             QStringList({
                 // c is taken out of B, which goes; c stands alone at the end.
                 QLatin1Char('-') + under(b, 0),
                 QLatin1Char('-') + top(rowOfB),
                 QLatin1Char('+') + top(2),
                 // c moves into A.
                 QLatin1Char('-') + under(c, 0),
                 QLatin1Char('-') + top(2),
                 QLatin1Char('+') + under(a, 2),
                 QLatin1Char('~') + a,
             }));
    QCOMPARE(watched.recorder->protocolError(), QString());
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({a + QLatin1String(": a1,a2,c"), QStringLiteral("s://z: z")}));
}

void PersonsModelUpdatesTest::mergeContactsIntoNewPerson_data()
{
    // Same two cases as above, so one list of expected events has to hold for a call in this
    // process and for the helper program.
    mergePersonIntoPerson_data();
}

void PersonsModelUpdatesTest::mergeContactsIntoNewPerson()
{
    QFETCH(Where, where);
    registerSource({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    WatchedModel watched;

    QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
    QVERIFY(merge(where, {uri(QStringLiteral("x")), uri(QStringLiteral("y"))}));
    QTRY_COMPARE(added.count(), 2);
    // The second argument of the signal is the person URI, the first the contact. Reading it here
    // works for the helper as well, which hands back only success or failure.
    const QString n = added.first().at(1).toString();
    QVERIFY(n.startsWith(QLatin1String("amity://")));

    // The rows start as x, y, z. With x gone, y is at 0 and z at 1, so N is appended at 2. Then y
    // leaves row 0, N moves up to 1, and the last two events name N by its URI.
    QCOMPARE(watched.recorder->events(),
             QStringList({
                 // x leaves its own row; N is appended with x.
                 QStringLiteral("-s://x[0]"),
                 QLatin1Char('-') + top(0),
                 QLatin1Char('+') + top(2),
                 // y leaves its own row and becomes N's second contact.
                 QStringLiteral("-s://y[0]"),
                 QLatin1Char('-') + top(0),
                 QLatin1Char('+') + under(n, 1),
                 QLatin1Char('~') + n,
             }));
    QCOMPARE(watched.recorder->protocolError(), QString());
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({QStringLiteral("s://z: z"), n + QLatin1String(": x,y")}));
}

void PersonsModelUpdatesTest::unmergePersonOfTwo_data()
{
    mergePersonIntoPerson_data();
}

void PersonsModelUpdatesTest::unmergePersonOfTwo()
{
    QFETCH(Where, where);
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("c1")), uri(QStringLiteral("c2"))});
    registerSource({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("z")});
    WatchedModel watched;
    QCOMPARE(watched.rowOf(p), 0);

    QSignalSpy removed(PersonManager::instance(), &PersonManager::contactRemovedFromPerson);
    QVERIFY(unmerge(where, p));
    QTRY_COMPARE(removed.count(), 2);

    // The rows start as p, z. c1 leaves p and is appended at 2, behind p and z. c2 has meanwhile
    // moved up to contact row 0; its removal empties p, whose row 0 goes, so z and c1 remain and
    // c2 is appended at 2 again.
    QCOMPARE(watched.recorder->events(),
             QStringList({
                 QLatin1Char('-') + under(p, 0),
                 QLatin1Char('~') + p,
                 QLatin1Char('+') + top(2),
                 QLatin1Char('-') + under(p, 0),
                 QLatin1Char('-') + top(0),
                 QLatin1Char('+') + top(2),
             }));
    QCOMPARE(watched.recorder->protocolError(), QString());
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({QStringLiteral("s://z: z"), QStringLiteral("s://c1: c1"),
                          QStringLiteral("s://c2: c2")}));
}

void PersonsModelUpdatesTest::unmergeOnlyContact()
{
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("absent"))});
    registerSource({QStringLiteral("a"), QStringLiteral("z")});
    WatchedModel watched;

    QSignalSpy removed(PersonManager::instance(), &PersonManager::contactRemovedFromPerson);
    // Given a contact URI, the call takes just that contact out of its person. One removal is
    // announced, and p loses its row because its other contact was never shown.
    QVERIFY(Amity::unmergeContact(uri(QStringLiteral("a"))));
    QTRY_COMPARE(removed.count(), 1);

    QCOMPARE(watched.recorder->events(),
             QStringList({
                 QLatin1Char('-') + under(p, 0),
                 QLatin1Char('-') + top(0),
                 QLatin1Char('+') + top(1),
             }));
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({QStringLiteral("s://z: z"), QStringLiteral("s://a: a")}));
}

void PersonsModelUpdatesTest::mergeIntoPersonWithoutRow()
{
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("absent1")), uri(QStringLiteral("absent2"))});
    registerSource({QStringLiteral("x"), QStringLiteral("z")});
    WatchedModel watched;
    QVERIFY(!watched.model->indexForPersonUri(p).isValid());

    QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
    QCOMPARE(Amity::mergeContacts({p, uri(QStringLiteral("x"))}), p);
    // Only x is new to p, so one announcement comes, not three. The person URI stays p, as the
    // merge extends the stored person instead of founding another.
    QTRY_COMPARE(added.count(), 1);

    // There is no row of p to join, so p is founded with x: after x left row 0, z is the only row
    // and p is appended at 1.
    QCOMPARE(watched.recorder->events(),
             QStringList({
                 QStringLiteral("-s://x[0]"),
                 QLatin1Char('-') + top(0),
                 QLatin1Char('+') + top(1),
             }));
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({QStringLiteral("s://z: z"), p + QLatin1String(": x")}));
}

void PersonsModelUpdatesTest::mergeOfContactsNotShown()
{
    FakeContactSource *source = registerSource({QStringLiteral("z")});
    WatchedModel watched;

    QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
    const QString n =
        Amity::mergeContacts({uri(QStringLiteral("late1")), uri(QStringLiteral("late2"))});
    QVERIFY(!n.isEmpty());
    // Waiting for both signals before checking for silence matters: an empty event list would
    // prove nothing if the model had not been told yet.
    QTRY_COMPARE(added.count(), 2);
    QVERIFY(watched.recorder->events().isEmpty());

    // The association was recorded: the contact lands in its person when it comes.
    source->insertContact(uri(QStringLiteral("late2")),
                          {{QStringLiteral("name"), QStringLiteral("late2")}});
    QCOMPARE(watched.recorder->events(), QStringList(QLatin1Char('+') + top(1)));
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({QStringLiteral("s://z: z"), n + QLatin1String(": late2")}));
}

// Far more stored contacts arrive after the load than it stored: every one of
// them is still found when its contact comes, in the person it was merged into.
void PersonsModelUpdatesTest::manyMergesOfContactsNotShown()
{
    FakeContactSource *source = registerSource({});
    WatchedModel watched;

    QList<QStringList> groups;
    for (int i = 0; i < 300; ++i) {
        groups.append(
            {uri(QStringLiteral("late%1a").arg(i)), uri(QStringLiteral("late%1b").arg(i))});
    }
    QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
    const QStringList persons = PersonManager::instance()->mergeGroups(groups);
    QCOMPARE(persons.size(), groups.size());
    QTRY_COMPARE(added.count(), 2 * groups.size());

    // Only the second contact of each pair arrives, so a row can appear under the right person
    // only if the model kept the association. Rows are appended in order of arrival, which is why
    // row i must belong to the person returned for group i.
    for (int i = 0; i < groups.size(); ++i) {
        source->insertContact(groups.at(i).at(1), {{QStringLiteral("name"), QStringLiteral("b")}});
    }
    const QStringList rows = AmityTest::describeRows(*watched.model);
    QCOMPARE(rows.size(), groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        QCOMPARE(rows.at(i), persons.at(i) + QLatin1String(": b"));
    }
}

void PersonsModelUpdatesTest::deletedContactLeavesItsPerson()
{
    const QString p =
        AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("b")),
                                 uri(QStringLiteral("c")), uri(QStringLiteral("gone"))});
    FakeContactSource *source =
        registerSource({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    WatchedModel watched;
    PersonManager *store = PersonManager::instance();
    QSignalSpy removed(store, &PersonManager::contactRemovedFromPerson);

    // The stored row goes with the contact, announced like an unmerge.
    QVERIFY(Amity::PersonPluginManager::deleteContact(uri(QStringLiteral("a"))));
    // This spy is not cleared during the test, so its counts add up: 1 after deleting a, 2 after
    // b, and 4 once the unmerge has released c and gone.
    QTRY_COMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toString(), uri(QStringLiteral("a")));
    // A null URI means that the store knows no person for the contact. Without this, the card that
    // comes later under the same URI would be drawn back into p.
    QVERIFY(store->personUriForContact(uri(QStringLiteral("a"))).isNull());
    QCOMPARE(AmityTest::describeRows(*watched.model), QStringList(p + QLatin1String(": b,c")));

    // A later card under the same URI is a person of its own, not the old one's.
    QVERIFY(source->addContact({{QStringLiteral("uri"), uri(QStringLiteral("a"))},
                                {QStringLiteral("name"), QStringLiteral("new a")}}));
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({p + QLatin1String(": b,c"),
                          uri(QStringLiteral("a")) + QLatin1String(": new a")}));

    // A person left with one contact stays a person.
    QVERIFY(Amity::PersonPluginManager::deleteContact(uri(QStringLiteral("b"))));
    QTRY_COMPARE(removed.count(), 2);
    QCOMPARE(store->contactsForPersonUri(p),
             QStringList({uri(QStringLiteral("c")), uri(QStringLiteral("gone"))}));

    // A deletion that no source carried out leaves the person whole.
    QVERIFY(!Amity::PersonPluginManager::deleteContact(uri(QStringLiteral("gone"))));
    QCOMPARE(store->personUriForContact(uri(QStringLiteral("gone"))), p);
    QVERIFY(store->unmergeContact(p));
    QTRY_COMPARE(removed.count(), 4);
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({uri(QStringLiteral("a")) + QLatin1String(": new a"),
                          uri(QStringLiteral("c")) + QLatin1String(": c")}));
    QCOMPARE(watched.recorder->protocolError(), QString());
}

void PersonsModelUpdatesTest::nonNumericStoredPerson()
{
    // Rows as an older or foreign writer may have left them.
    {
        // A connection name of its own keeps these writes apart from the connection the store
        // uses. The inner block makes the query and the database handle go out of scope before
        // removeDatabase, which must not be called while either still uses the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QLatin1String("/amity/persondb"));
        QVERIFY(db.open());
        QSqlQuery insert(db);
        QVERIFY(insert.exec(
            QStringLiteral("INSERT INTO persons VALUES ('s://a', 'abc'), ('s://b', 'abc')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    registerSource(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    WatchedModel watched;
    const QString p = QStringLiteral("amity://abc");
    QCOMPARE(
        AmityTest::describeRows(*watched.model),
        QStringList({p + QLatin1String(": a,b"), uri(QStringLiteral("c")) + QLatin1String(": c"),
                     uri(QStringLiteral("d")) + QLatin1String(": d")}));

    // New persons still come: numbered past the numeric identifiers only.
    QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
    // With abc as the only identifier stored, no number is taken yet and counting starts at 1.
    QCOMPARE(Amity::mergeContacts({uri(QStringLiteral("c")), uri(QStringLiteral("d"))}),
             QStringLiteral("amity://1"));
    QTRY_COMPARE(added.count(), 2);

    // And the old person can be dissolved.
    QSignalSpy removed(PersonManager::instance(), &PersonManager::contactRemovedFromPerson);
    QVERIFY(Amity::unmergeContact(p));
    QTRY_COMPARE(removed.count(), 2);
    QCOMPARE(AmityTest::describeRows(*watched.model),
             QStringList({QStringLiteral("amity://1: c,d"),
                          uri(QStringLiteral("a")) + QLatin1String(": a"),
                          uri(QStringLiteral("b")) + QLatin1String(": b")}));
    QCOMPARE(watched.recorder->protocolError(), QString());
}

QTEST_MAIN(PersonsModelUpdatesTest)
#include "tst_personsmodelupdates.moc"
