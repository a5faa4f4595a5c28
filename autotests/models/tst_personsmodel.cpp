/*
 * Checks what a persons model shows right after it loads: its rows, the roles it serves, the
 * pictures it resolves and its lookups. A test first merges URIs into the person store where it
 * needs stored persons, then fills fake contact sources and registers them, and only then builds
 * the model, because the model reads both while it is constructed. The store and the source
 * registry are shared by the whole process, so both are emptied before each test. Rows are mostly
 * compared as texts of the form "person URI: name,name", which show the grouping and the order in
 * one go.
 */
#include "fakecontactsource.h"
#include "modeltesthelpers.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSequentialIterable>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>

using Amity::AbstractContact;
using Amity::PersonsModel;
using AmityTest::FakeContactSource;

namespace
{

// The picture shown when a contact has no usable one. photo() compares pixels with it;
// photoFollowsItsFile() recognises it by its size alone.
const QString placeholderPath = QStringLiteral(":/amity/pixmaps/dummy_avatar.png");

// Builds the property map of a fake contact. The name is inserted last, so it replaces a "name"
// that the caller put into the other properties.
QVariantMap named(const QString &name, const QVariantMap &more = {})
{
    QVariantMap properties = more;
    properties.insert(QStringLiteral("name"), name);
    return properties;
}

// Replaces the whole registry instead of adding to it, so an empty list removes the sources of the
// test before. Models built earlier are not touched here; call it before constructing the model
// under test.
void registerSources(const QList<FakeContactSource *> &sources)
{
    // Keyed by source id, so two sources need different ids: with the same id the second would
    // replace the first. Being a hash, it also gives up the order of the list that was passed in.
    QHash<QString, Amity::BasePersonsDataSource *> table;
    for (FakeContactSource *source : sources) {
        table.insert(source->dataSourceId(), source);
    }
    Amity::PersonPluginManager::setDataSourcePlugins(table);
}

// A persons model with a fatal model tester attached for its whole life.
struct TestedModel
{
    // The tester is handed the finished model, which works because members are initialized in the
    // order of their declaration. Fatal mode aborts the run at the first broken model rule, so
    // tests get those checks without asking for them.
    TestedModel()
        : model(new PersonsModel)
        , tester(new QAbstractItemModelTester(
              model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal))
    {
    }
    // Must stay declared before the tester: members are destroyed in reverse order, so the tester
    // goes away while the model it watches still exists.
    std::unique_ptr<PersonsModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// only supplies the table for the slot of the same name, which then runs once for each of its
// rows.
class PersonsModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before everything else, also before the _data slots, so photo_data() can rely on
    // the picture file written there.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noDataSource();
    void initialization_data();
    void initialization();
    void initialLoadOrder();
    void storedContactsMatchedAtLoad_data();
    void storedContactsMatchedAtLoad();
    void absentStoredPersonsAtLoad_data();
    void absentStoredPersonsAtLoad();
    void contactUnderAnAbsentPersonsUri();
    void nullContactsAtLoad_data();
    void nullContactsAtLoad();
    void sameUriInTwoSources();
    void addressing();
    void roles_data();
    void roles();
    void contactRoles();
    void roleNames();
    void photo_data();
    void photo();
    void photoFollowsItsFile();
    void imageProviderUri();
    void lookupByUriAndRow();
    void contactCustomProperty();

private:
    // Lives as long as the test object, since photo_data() writes files that photo() reads later.
    // The directory is removed with it.
    QTemporaryDir m_files;
    // Path of a 16 by 8 picture, set once in initTestCase(). The size differs from that of the
    // other pictures in photo_data(), so a result of 16 by 8 can only come from this file.
    QString m_localImage;
};

void PersonsModelTest::initTestCase()
{
    // Without this, data source plugins installed on the machine could add their contacts to the
    // rows and the exact comparisons would depend on where the test runs.
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    // The placeholder is compiled in and registered when the library loads,
    // before any model exists.
    QVERIFY(QFile::exists(placeholderPath));
    // photoFollowsItsFile() later takes a 300 by 300 picture as the sign of the placeholder, so
    // the size is pinned down here first.
    QCOMPARE(QImage(placeholderPath).size(), QSize(300, 300));

    QVERIFY(m_files.isValid());
    m_localImage = m_files.filePath(QStringLiteral("picture.png"));
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(m_localImage));
}

// Runs before each test function and again before each row of a table. Merges are written to the
// store and would otherwise still group contacts in the next test.
void PersonsModelTest::init()
{
    QVERIFY(AmityTest::clearStore());
    registerSources({});
}

// The last test leaves its source registered, since only init() clears the registry; this does it
// once more at the end.
void PersonsModelTest::cleanupTestCase()
{
    registerSources({});
}

// With an empty registry no source can ever report a finished fetch, so the model stays
// uninitialized instead of announcing success for nothing. The event loop is run once because the
// announcement is a deferred one and would be missed by checking right away.
void PersonsModelTest::noDataSource()
{
    TestedModel tested;
    QSignalSpy initialized(tested.model.get(), &PersonsModel::modelInitialized);
    QCoreApplication::processEvents();
    QCOMPARE(tested.model->rowCount(), 0);
    QVERIFY(!tested.model->isInitialized());
    QCOMPARE(initialized.count(), 0);
}

// One entry in fetches makes one source. lateResults holds one result for each pending source, in
// the same order, and success is what the announcement must carry: true only if no source failed,
// at once or late.
void PersonsModelTest::initialization_data()
{
    QTest::addColumn<QVector<int>>("fetches");
    QTest::addColumn<QVector<bool>>("lateResults");
    QTest::addColumn<bool>("success");

    const int complete = int(FakeContactSource::Fetch::CompleteAtOnce);
    const int fail = int(FakeContactSource::Fetch::FailAtOnce);
    const int pending = int(FakeContactSource::Fetch::Pending);
    QTest::newRow("one source already fetched")
        << QVector<int>{complete} << QVector<bool>{} << true;
    QTest::newRow("one of two sources failed")
        << QVector<int>{complete, fail} << QVector<bool>{} << false;
    QTest::newRow("two sources finishing later")
        << QVector<int>{pending, pending} << QVector<bool>{true, true} << true;
    // Worked through: source 0 is complete from the start, source 1 is the only pending one and
    // later finishes with false, so the single announcement comes after that and says false.
    QTest::newRow("late failure") << QVector<int>{complete, pending} << QVector<bool>{false}
                                  << false;
}

// The model announces its initialization exactly once, after the last source has finished, and
// combines the results of all sources.
void PersonsModelTest::initialization()
{
    QFETCH(QVector<int>, fetches);
    QFETCH(QVector<bool>, lateResults);
    QFETCH(bool, success);

    QList<FakeContactSource *> sources;
    QList<FakeContactSource *> pendingSources;
    for (int i = 0; i < fetches.size(); ++i) {
        const auto fetch = FakeContactSource::Fetch(fetches.at(i));
        auto *source = new FakeContactSource(QStringLiteral("src%1").arg(i), fetch);
        source->insertContact(QStringLiteral("src%1://c").arg(i),
                              named(QStringLiteral("C%1").arg(i)));
        sources.append(source);
        // Only the pending sources are finished by hand later. Keeping them in a list of their own
        // lets lateResults be indexed without gaps for the sources that were done at once.
        if (fetch == FakeContactSource::Fetch::Pending) {
            pendingSources.append(source);
        }
    }
    registerSources(sources);

    TestedModel tested;
    PersonsModel *model = tested.model.get();
    // The rows are there at once, but the announcement waits for the event loop.
    QCOMPARE(model->rowCount(), fetches.size());
    // Holds even if all sources were complete before the model existed. That gives callers time to
    // connect to the signal after construction, which is what the spy below does.
    QVERIFY(!model->isInitialized());
    QSignalSpy initialized(model, &PersonsModel::modelInitialized);

    // The events are processed before each source is finished, so an announcement that was queued
    // too early would arrive here and be counted while a source is still outstanding.
    for (int i = 0; i < lateResults.size(); ++i) {
        QCoreApplication::processEvents();
        QCOMPARE(initialized.count(), 0);
        pendingSources.at(i)->finishInitialFetch(lateResults.at(i));
    }
    // wait() only returns true for a signal that arrives while it waits. If the announcement was
    // already made when the last source finished, calling it would time out, so it is skipped
    // then.
    if (initialized.isEmpty()) {
        QVERIFY(initialized.wait());
    }
    QCOMPARE(initialized.count(), 1);
    QCOMPARE(initialized.first().first().toBool(), success);
    QVERIFY(model->isInitialized());
    // The same state read by property name, the way QML and other users of the property system see
    // it.
    QCOMPARE(model->property("isInitialized").toBool(), true);

    // A source that reports its first fetch again does not announce it twice.
    sources.first()->finishInitialFetch(true);
    // Gives a wrongly queued second announcement the chance to arrive before the count is checked
    // again.
    QCoreApplication::processEvents();
    QCOMPARE(initialized.count(), 1);
}

// Covers three kinds of stored person at once: one with only some of its contacts present, one
// with all of them, and one with none. Only the first two get rows.
void PersonsModelTest::initialLoadOrder()
{
    const QString partial =
        AmityTest::mergeAndWait({QStringLiteral("s://p1"), QStringLiteral("s://p2")});
    // Merged as w2, w1 although the row is expected to read w1,w2: the order of merging must not
    // show in the model.
    const QString whole =
        AmityTest::mergeAndWait({QStringLiteral("s://w2"), QStringLiteral("s://w1")});
    const QString absent =
        AmityTest::mergeAndWait({QStringLiteral("s://gone1"), QStringLiteral("s://gone2")});
    QVERIFY(!partial.isEmpty() && !whole.isEmpty() && !absent.isEmpty());

    // The names are inserted out of order on purpose, "2" before "1" and p1 in front, so that a
    // model which merely kept the order of insertion would fail.
    auto *source = new FakeContactSource(QStringLiteral("s"));
    for (const QString &name : {QStringLiteral("p1"), QStringLiteral("w1"), QStringLiteral("w2"),
                                QStringLiteral("2"), QStringLiteral("1")}) {
        source->insertContact(QStringLiteral("s://") + name, named(name));
    }
    registerSources({source});

    TestedModel tested;
    const QStringList rows = AmityTest::describeRows(*tested.model);
    QCOMPARE(rows.size(), 4);
    // Stored persons first, in no defined order; their contacts in URI order.
    QCOMPARE(QSet<QString>(rows.begin(), rows.begin() + 2),
             QSet<QString>({partial + QStringLiteral(": p1"), whole + QStringLiteral(": w1,w2")}));
    // Then the contacts of no stored person, in URI order, each a person of its own.
    QCOMPARE(rows.mid(2), QStringList({QStringLiteral("s://1: 1"), QStringLiteral("s://2: 2")}));
    // The person is in the store but neither gone1 nor gone2 is listed by the source, so it must
    // have no row, not an empty one.
    QVERIFY(!tested.model->indexForPersonUri(absent).isValid());
}

// Each row is a set of URIs meant to trip a comparison that takes shortcuts. stored lists the
// persons with their URIs, partly in unsorted order; unstored lists the contacts that belong to
// nobody.
void PersonsModelTest::storedContactsMatchedAtLoad_data()
{
    QTest::addColumn<QList<QStringList>>("stored");
    QTest::addColumn<QStringList>("unstored");

    // Sixteen characters shared by the URIs built from it, so a comparison that looks only at the
    // beginning cannot tell them apart.
    const QString prefix = QStringLiteral("s://folder/card-");
    const auto uris = [&prefix](const QStringList &tails) {
        QStringList list;
        for (const QString &tail : tails) {
            list.append(prefix + tail);
        }
        return list;
    };
    // In sorted order the tails are 1abcdefgh, 1abcdefgh1, 1abcdefgh10, 1abcdefgh11, 1abcdefgh2,
    // 1abcdefgh20, 2. The contacts of both persons and of nobody alternate, and 10 comes before 2
    // because the comparison is by character, not by number.
    QTest::newRow("differing only after the first eight characters")
        << QList<QStringList>{uris({QStringLiteral("1abcdefgh2"), QStringLiteral("1abcdefgh10")}),
                              uris({QStringLiteral("1abcdefgh1"), QStringLiteral("2")})}
        << uris({QStringLiteral("1abcdefgh"), QStringLiteral("1abcdefgh11"),
                 QStringLiteral("1abcdefgh20")});
    // A shorter URI sorts before a longer one that starts with it: a, aa, ab, abc, b. The unstored
    // aa thus falls between the two contacts of the first person and must not be taken for either.
    QTest::newRow("one a prefix of another")
        << QList<QStringList>{uris({QStringLiteral("ab"), QStringLiteral("a")}),
                              uris({QStringLiteral("abc"), QStringLiteral("")})}
        << uris({QStringLiteral("b"), QStringLiteral("aa")});
    // Mixes ASCII, a Latin-1 letter, the euro sign, which needs a full 16-bit unit, and a
    // character that QString holds as two units. Both sides of the match must order all of them
    // alike.
    QTest::newRow("beyond Latin-1")
        << QList<QStringList>{uris({QString::fromUtf8("\u20ac1"), QStringLiteral("z")}),
                              uris({QString::fromUtf8("\xf0\x9f\x98\x80"),
                                    QString::fromUtf8("\u00e4")})}
        << uris({QString::fromUtf8("\u20ac"), QString::fromUtf8("\u00e4\u00e4"),
                 QStringLiteral("y")});
    QTest::newRow("no shared prefix")
        << QList<QStringList>{{QStringLiteral("b://2"), QStringLiteral("a://1")}}
        << QStringList{QStringLiteral("a://0"), QStringLiteral("c://3")};
}

// The load matches the stored contacts with the source's contacts in URI
// order: each stored person gets exactly its contacts, in URI order, and
// every other contact a row of its own, however the URIs compare.
void PersonsModelTest::storedContactsMatchedAtLoad()
{
    QFETCH(QList<QStringList>, stored);
    QFETCH(QStringList, unstored);

    auto *source = new FakeContactSource(QStringLiteral("s"));
    QSet<QString> storedRows;
    // Taken by value because the list is sorted in place below. The merge gets it unsorted, while
    // the expected text needs URI order.
    for (QStringList person : qAsConst(stored)) {
        const QString personUri = AmityTest::mergeAndWait(person);
        QVERIFY(!personUri.isEmpty());
        std::sort(person.begin(), person.end());
        for (const QString &uri : qAsConst(person)) {
            // The name is the URI itself, so the row texts tell exactly which contact ended up
            // under which person.
            source->insertContact(uri, named(uri));
        }
        storedRows.insert(personUri + QLatin1String(": ") + person.join(QLatin1Char(',')));
    }
    std::sort(unstored.begin(), unstored.end());
    QStringList unstoredRows;
    for (const QString &uri : qAsConst(unstored)) {
        source->insertContact(uri, named(uri));
        unstoredRows.append(uri + QLatin1String(": ") + uri);
    }
    registerSources({source});

    TestedModel tested;
    const QStringList rows = AmityTest::describeRows(*tested.model);
    QCOMPARE(rows.size(), stored.size() + unstored.size());
    // The stored persons have no defined order among themselves, so their rows are compared as a
    // set; the rows after them are compared as an ordered list.
    QCOMPARE(QSet<QString>(rows.begin(), rows.begin() + stored.size()), storedRows);
    QCOMPARE(rows.mid(stored.size()), unstoredRows);
}

void PersonsModelTest::absentStoredPersonsAtLoad_data()
{
    QTest::addColumn<int>("absentPersons");
    // One absent person leaves a free slot in front of the rows; seventy leave
    // more free slots than rows, which the load drops at once.
    QTest::newRow("one absent person") << 1;
    QTest::newRow("more absent persons than rows") << 70;
}

// The stored persons none of whose contacts are present get no row, and the
// rows behind them work as in any model: a contact of an absent person founds
// its row, removals move the rows and saved indexes up.
void PersonsModelTest::absentStoredPersonsAtLoad()
{
    QFETCH(int, absentPersons);
    QStringList absent;
    for (int i = 0; i < absentPersons; ++i) {
        // Each absent person is merged from two URIs, such as gone0a and gone0b, that the source
        // does not list at load.
        absent.append(AmityTest::mergeAndWait(
            {QStringLiteral("s://gone%1a").arg(i), QStringLiteral("s://gone%1b").arg(i)}));
    }
    const QString present =
        AmityTest::mergeAndWait({QStringLiteral("s://p1"), QStringLiteral("s://p2")});
    // A failed merge leaves an empty URI in the list, so one look for an empty string checks all
    // the merges.
    QVERIFY(!present.isEmpty() && !absent.contains(QString()));

    auto *source = new FakeContactSource(QStringLiteral("s"));
    for (const QString &name :
         {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("x"), QStringLiteral("y")}) {
        source->insertContact(QStringLiteral("s://") + name, named(name));
    }
    registerSources({source});

    // The model starts with three rows however many persons are absent: the present person at 0, x
    // at 1 and y at 2.
    TestedModel tested;
    PersonsModel *model = tested.model.get();
    QCOMPARE(AmityTest::describeRows(*model),
             QStringList({present + QStringLiteral(": p1,p2"), QStringLiteral("s://x: x"),
                          QStringLiteral("s://y: y")}));
    // Persistent indexes are kept on a contact row and on a top-level row, because each has to
    // survive the row changes below in its own way: the first must stay on p2, the second must
    // move along with y.
    const QPersistentModelIndex secondOfPresent =
        model->index(1, 0, model->indexForPersonUri(present));
    const QPersistentModelIndex y = model->indexForPersonUri(QStringLiteral("s://y"));

    // gone0b belongs to the first absent person, which now gets its row at the end, behind y.
    // Removing x from row 1 then moves y from 2 to 1 and the new row from 3 to 2.
    source->insertContact(QStringLiteral("s://gone0b"), named(QStringLiteral("g")));
    source->removeContact(QStringLiteral("s://x"));
    QCOMPARE(AmityTest::describeRows(*model),
             QStringList({present + QStringLiteral(": p1,p2"), QStringLiteral("s://y: y"),
                          absent.first() + QStringLiteral(": g")}));
    QCOMPARE(y.row(), 1);
    QCOMPARE(AmityTest::nameAt(secondOfPresent), QStringLiteral("p2"));
    // The other absent persons must still be without a row; a contact of one of them must not
    // bring the rest in. With a single absent person this loop has nothing to check.
    for (const QString &person : absent.mid(1)) {
        QVERIFY(!model->indexForPersonUri(person).isValid());
    }
}

// A source may name a contact like a stored person; when that person has no
// row, the contact's own row answers to the URI and follows its updates.
void PersonsModelTest::contactUnderAnAbsentPersonsUri()
{
    const QString absent =
        AmityTest::mergeAndWait({QStringLiteral("s://gone1"), QStringLiteral("s://gone2")});
    QVERIFY(!absent.isEmpty());
    auto *source = new FakeContactSource(QStringLiteral("s"));
    // The contact's own URI equals the URI of the stored person, but it is not one of that
    // person's contacts, gone1 and gone2.
    source->insertContact(absent, named(QStringLiteral("namesake")));
    registerSources({source});

    TestedModel tested;
    PersonsModel *model = tested.model.get();
    QCOMPARE(AmityTest::describeRows(*model), QStringList(absent + QStringLiteral(": namesake")));
    QCOMPARE(model->indexForPersonUri(absent).row(), 0);
    // The removal is addressed by the same URI, so it must find the contact's own row, although
    // the store knows the URI as a person.
    source->removeContact(absent);
    QCOMPARE(model->rowCount(), 0);
}

void PersonsModelTest::nullContactsAtLoad_data()
{
    QTest::addColumn<bool>("secondSource");
    QTest::newRow("one source") << false;
    QTest::newRow("a second source with a contact for the null one") << true;
}

// A source that lists a URI without a contact object gets no row and one
// warning for it; a null contact never hides another source's contact.
void PersonsModelTest::nullContactsAtLoad()
{
    QFETCH(bool, secondSource);
    const QString stored =
        AmityTest::mergeAndWait({QStringLiteral("s://p1"), QStringLiteral("s://p2")});
    QVERIFY(!stored.isEmpty());

    // The null contacts are p1, half of a stored person, and x, which belongs to nobody. The
    // person must keep its row with p2 alone, and x gets a row only if the second source supplies
    // it.
    auto *source = new FakeContactSource(QStringLiteral("s"));
    source->insertContact(QStringLiteral("s://a"), named(QStringLiteral("a")));
    source->insertContact(QStringLiteral("s://p2"), named(QStringLiteral("p2")));
    source->insertContactObject(QStringLiteral("s://p1"), AbstractContact::Ptr());
    source->insertContactObject(QStringLiteral("s://x"), AbstractContact::Ptr());
    QList<FakeContactSource *> sources{source};
    QStringList expected{stored + QStringLiteral(": p2"), QStringLiteral("s://a: a")};
    if (secondSource) {
        auto *other = new FakeContactSource(QStringLiteral("t"));
        other->insertContact(QStringLiteral("s://x"), named(QStringLiteral("x")));
        sources.append(other);
        expected.append(QStringLiteral("s://x: x"));
    }
    registerSources(sources);

    // Matches the message for either URI, as the order of the two warnings does not matter here.
    const QRegularExpression warning(
        QStringLiteral("^Source listed a contact without a contact object: \"s://(p1|x)\"$"));
    // One call swallows one message, hence two of them, and a message that never comes fails the
    // test. They must be set up before the model is built because the load in its constructor
    // prints the warnings.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    TestedModel tested;
    QCOMPARE(AmityTest::describeRows(*tested.model), expected);
}

// A URI listed by two sources makes one row, not two.
void PersonsModelTest::sameUriInTwoSources()
{
    auto *first = new FakeContactSource(QStringLiteral("one"));
    auto *second = new FakeContactSource(QStringLiteral("two"));
    first->insertContact(QStringLiteral("dup://x"), named(QStringLiteral("from one")));
    second->insertContact(QStringLiteral("dup://x"), named(QStringLiteral("from two")));
    registerSources({first, second});

    // The registry's order is unspecified: the source it lists last wins.
    const QList<Amity::BasePersonsDataSource *> order =
        Amity::PersonPluginManager::dataSourcePlugins();
    // The expected name is worked out from the registry after registering, because the hash in
    // registerSources() does not keep the order in which the sources were passed.
    const QString winner =
        order.last() == first ? QStringLiteral("from one") : QStringLiteral("from two");

    TestedModel tested;
    QCOMPARE(AmityTest::describeRows(*tested.model),
             QStringList(QStringLiteral("dup://x: ") + winner));
}

// The tree has two levels: persons at the top and their contacts below. Here the person with A and
// B is row 0, and C is row 1 as a person of its own.
void PersonsModelTest::addressing()
{
    const QString person =
        AmityTest::mergeAndWait({QStringLiteral("s://a"), QStringLiteral("s://b")});
    auto *source = new FakeContactSource(QStringLiteral("s"));
    source->insertContact(QStringLiteral("s://a"), named(QStringLiteral("A")));
    source->insertContact(QStringLiteral("s://b"), named(QStringLiteral("B")));
    source->insertContact(QStringLiteral("s://c"), named(QStringLiteral("C")));
    registerSources({source});

    TestedModel tested;
    const PersonsModel &model = *tested.model;
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 1);

    const QModelIndex personIndex = model.indexForPersonUri(person);
    QCOMPARE(personIndex.row(), 0);
    QVERIFY(!model.parent(personIndex).isValid());
    QCOMPARE(model.rowCount(personIndex), 2);
    QVERIFY(model.hasChildren(personIndex));

    // Asking for a contact and then for its parent must lead back to the very index that was
    // started from.
    const QModelIndex contactIndex = model.index(1, 0, personIndex);
    QVERIFY(contactIndex.isValid());
    QCOMPARE(model.parent(contactIndex), personIndex);
    QCOMPARE(model.rowCount(contactIndex), 0);
    QVERIFY(!model.hasChildren(contactIndex));
    // Contacts are leaves, so even row 0 below one does not exist.
    QVERIFY(!model.index(0, 0, contactIndex).isValid());

    // The bounds on each side: negative values, and 2, the first row past the end, both at the top
    // level and below the person, which has the contacts 0 and 1.
    QVERIFY(!model.index(-1, 0).isValid());
    QVERIFY(!model.index(0, -1).isValid());
    QVERIFY(!model.index(2, 0).isValid());
    QVERIFY(!model.index(2, 0, personIndex).isValid());
}

void PersonsModelTest::roles_data()
{
    QTest::addColumn<int>("child"); // -1: the person row
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    const QVariant none;
    QTest::newRow("person name is the first contact's")
        << -1 << int(PersonsModel::FormattedNameRole) << QVariant(QStringLiteral("Ann"));
    QTest::newRow("contact name") << 1 << int(PersonsModel::FormattedNameRole)
                                  << QVariant(QStringLiteral("Ann B"));
    QTest::newRow("person phone number")
        << -1 << int(PersonsModel::PhoneNumberRole) << QVariant(QStringLiteral("123"));
    QTest::newRow("contact without phone number")
        << 1 << int(PersonsModel::PhoneNumberRole) << none;
    // The person's value is put together from its contacts and comes as a QVariantList, while a
    // contact hands out the QStringList it was given.
    QTest::newRow("person groups are concatenated")
        << -1 << int(PersonsModel::GroupsRole)
        << QVariant(QVariantList{QStringLiteral("g1"), QStringLiteral("g2")});
    QTest::newRow("contact groups are its own")
        << 1 << int(PersonsModel::GroupsRole) << QVariant(QStringList{QStringLiteral("g2")});
    // Qt::EditRole has the value 2. 255 is the last number before the model's own roles, which
    // start at 256, and 300 lies between the last named photo role, 261, and UserRole.
    QTest::newRow("role 2 is not served") << -1 << int(Qt::EditRole) << none;
    QTest::newRow("role 255 is not served") << -1 << 255 << none;
    QTest::newRow("negative role") << -1 << -1 << none;
    QTest::newRow("user role is free") << -1 << int(PersonsModel::UserRole) << none;
    QTest::newRow("user role is free on contacts") << 0 << int(PersonsModel::UserRole) << none;
    QTest::newRow("unknown role above 255") << 0 << 300 << none;
}

void PersonsModelTest::roles()
{
    QFETCH(int, child);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    const QString person =
        AmityTest::mergeAndWait({QStringLiteral("s://1"), QStringLiteral("s://2")});
    auto *source = new FakeContactSource(QStringLiteral("s"));
    source->insertContact(
        QStringLiteral("s://1"),
        named(QStringLiteral("Ann"),
              {{QStringLiteral("phoneNumber"), QStringLiteral("123")},
               {QStringLiteral("all-groups"), QStringList{QStringLiteral("g1")}}}));
    source->insertContact(
        QStringLiteral("s://2"),
        named(QStringLiteral("Ann B"),
              {{QStringLiteral("all-groups"), QStringList{QStringLiteral("g2")}}}));
    registerSources({source});

    TestedModel tested;
    const QModelIndex personIndex = tested.model->indexForPersonUri(person);
    QVERIFY(personIndex.isValid());
    const QModelIndex index = child < 0 ? personIndex : tested.model->index(child, 0, personIndex);
    const QVariant value = tested.model->data(index, role);
    // No value and an empty value are different answers, so validity is compared by itself before
    // the contents.
    QCOMPARE(value.isValid(), expected.isValid());
    QCOMPARE(value, expected);
}

void PersonsModelTest::contactRoles()
{
    const QString person =
        AmityTest::mergeAndWait({QStringLiteral("s://1"), QStringLiteral("s://2")});
    auto *source = new FakeContactSource(QStringLiteral("s"));
    // The contact objects are kept so that the lists the model hands out can be compared with them
    // afterwards.
    const AbstractContact::Ptr first =
        source->insertContact(QStringLiteral("s://1"), named(QStringLiteral("One")));
    const AbstractContact::Ptr second =
        source->insertContact(QStringLiteral("s://2"), named(QStringLiteral("Two")));
    registerSources({source});

    TestedModel tested;
    const PersonsModel &model = *tested.model;
    const QModelIndex personIndex = model.indexForPersonUri(person);
    const QModelIndex contactIndex = model.index(1, 0, personIndex);

    // The person URI, on the person row and on its contact rows.
    QCOMPARE(personIndex.data(PersonsModel::PersonUriRole), QVariant(person));
    QCOMPARE(contactIndex.data(PersonsModel::PersonUriRole), QVariant(person));

    // The person's merged contact, and the contact itself.
    const QVariant personVCard = personIndex.data(PersonsModel::PersonVCardRole);
    QCOMPARE(personVCard.userType(), qMetaTypeId<AbstractContact::Ptr>());
    QCOMPARE(personVCard.value<AbstractContact::Ptr>()
                 ->customProperty(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("One"));
    QCOMPARE(contactIndex.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>(),
             second);

    // The person's contacts; none for a contact row.
    const QVariant contacts = personIndex.data(PersonsModel::ContactsVCardRole);
    QCOMPARE(contacts.userType(), qMetaTypeId<AbstractContact::List>());
    QCOMPARE(contacts.value<AbstractContact::List>(), AbstractContact::List({first, second}));
    // Counted because a list that cannot be walked would skip the loop body and pass unnoticed.
    int walked = 0;
    for (const QVariant &element : contacts.value<QSequentialIterable>()) {
        QVERIFY(element.value<AbstractContact::Ptr>());
        ++walked;
    }
    QCOMPARE(walked, 2);
    const QVariant noContacts = contactIndex.data(PersonsModel::ContactsVCardRole);
    // A contact row answers with an empty list of the same type, not with an invalid value, so
    // callers can read both kinds of row the same way.
    QCOMPARE(noContacts.userType(), qMetaTypeId<AbstractContact::List>());
    QVERIFY(noContacts.value<AbstractContact::List>().isEmpty());
}

void PersonsModelTest::roleNames()
{
    // Role names do not depend on rows, so a bare model without sources is enough.
    PersonsModel model;
    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(Qt::DisplayRole), QByteArrayLiteral("display"));
    QCOMPARE(names.value(Qt::DecorationRole), QByteArrayLiteral("decoration"));
    QCOMPARE(names.value(PersonsModel::PersonUriRole), QByteArrayLiteral("personUri"));
    QCOMPARE(names.value(PersonsModel::PersonVCardRole), QByteArrayLiteral("personVCard"));
    QCOMPARE(names.value(PersonsModel::ContactsVCardRole), QByteArrayLiteral("contactsVCard"));
    QCOMPARE(names.value(PersonsModel::PhoneNumberRole), QByteArrayLiteral("phoneNumber"));
    QCOMPARE(names.value(PersonsModel::PhotoImageProviderUri),
             QByteArrayLiteral("photoImageProviderUri"));
    // Served by data(), as roles() shows, but left without a name, so it cannot be reached by name
    // from a view.
    QVERIFY(!names.contains(PersonsModel::GroupsRole));
    QVERIFY(!names.contains(PersonsModel::UserRole));

    // The roles can be looked up by name.
    const QMetaEnum roles = QMetaEnum::fromType<PersonsModel::Role>();
    // The numbers are pinned because they are compiled into the code that uses the enum: shifting
    // a role would silently change what such code asks for.
    QCOMPARE(roles.keyToValue("PersonUriRole"), 256);
    QCOMPARE(roles.keyToValue("PhotoImageProviderUri"), 261);
    QCOMPARE(roles.keyToValue("UserRole"), 0x1100);
}

// Two result types are expected: a usable image or pixmap comes back as a QImage, while anything
// loaded from a file, and the placeholder, comes as a QPixmap. An empty expected size asks photo()
// to compare with the placeholder.
void PersonsModelTest::photo_data()
{
    QTest::addColumn<QVariant>("picture");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<QSize>("expectedSize"); // empty: the placeholder

    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const int imageType = QMetaType::QImage;
    const int pixmapType = QMetaType::QPixmap;
    const QUrl localUrl = QUrl::fromLocalFile(m_localImage);

    QTest::newRow("image is given unconverted") << QVariant(image) << imageType << QSize(4, 2);
    QTest::newRow("pixmap converts to an image")
        << QVariant(QPixmap::fromImage(image)) << imageType << QSize(4, 2);
    // A null image counts as no picture, so the type changes as well: the placeholder pixmap, not
    // a null QImage.
    QTest::newRow("null image") << QVariant(QImage()) << pixmapType << QSize();
    QTest::newRow("local file url") << QVariant(localUrl) << pixmapType << QSize(16, 8);
    QTest::newRow("local file url as text")
        << QVariant(localUrl.toString()) << pixmapType << QSize(16, 8);
    // Only local files are read; a web address gives the placeholder.
    QTest::newRow("remote url") << QVariant(QUrl(QStringLiteral("https://example.com/picture.png")))
                                << pixmapType << QSize();
    QTest::newRow("missing local file")
        << QVariant(QUrl::fromLocalFile(m_files.filePath(QStringLiteral("missing.png"))))
        << pixmapType << QSize();
    QTest::newRow("no picture") << QVariant() << pixmapType << QSize();
    // Further pictures that cannot be shown, as pairs of a row name and a value; each must end in
    // the placeholder.
    const auto unusable = AmityTest::unusablePictures(m_files.path());
    for (const auto &picture : unusable) {
        QTest::addRow("%s", qPrintable(picture.first))
            << QVariant(picture.second) << pixmapType << QSize();
    }
    // Large pictures are decoded scaled down, keeping their shape.
    const QString large = m_files.filePath(QStringLiteral("large.png"));
    // One bit for each pixel keeps the picture at 2 MiB in memory although it has 4096 x 4096 =
    // 16777216 pixels.
    QImage largeImage(4096, 4096, QImage::Format_Mono);
    largeImage.fill(0);
    QVERIFY(largeImage.save(large));
    // Half the pixels remain: each side is divided by the square root of two, 4096 / 1.4142 =
    // 2896.3, which is cut to 2896. That makes 2896 x 2896 = 8386816 pixels.
    QTest::newRow("more pixels than allowed")
        << QVariant(QUrl::fromLocalFile(large)) << pixmapType << QSize(2896, 2896);
    // Four times as wide as high: both sides shrink by the same factor.
    const QString wide = m_files.filePath(QStringLiteral("wide.png"));
    QImage wideImage(8192, 2048, QImage::Format_Mono);
    wideImage.fill(0);
    QVERIFY(wideImage.save(wide));
    // 8192 x 2048 is again 16777216 pixels, so the factor is the same: 5792.6 and 1448.2 become
    // 5792 by 1448, still four to one and again 8386816 pixels.
    QTest::newRow("wide picture with more pixels than allowed")
        << QVariant(QUrl::fromLocalFile(wide)) << pixmapType << QSize(5792, 1448);
    // A format that cannot decode scaled would need all of them at first.
    const QString huge = m_files.filePath(QStringLiteral("hugepixels.bmp"));
    QImage hugeImage(8192, 8192, QImage::Format_Mono);
    hugeImage.fill(0);
    QVERIFY(hugeImage.save(huge));
    // 8192 x 8192 is 67108864 pixels, four times as many as in the large PNG. The file itself is
    // valid; its pixel count alone leads to the placeholder.
    QTest::newRow("far too many pixels")
        << QVariant(QUrl::fromLocalFile(huge)) << pixmapType << QSize();
}

void PersonsModelTest::photo()
{
    QFETCH(QVariant, picture);
    QFETCH(int, expectedType);
    QFETCH(QSize, expectedSize);

    auto *source = new FakeContactSource(QStringLiteral("s"));
    source->insertContact(QStringLiteral("s://1"),
                          named(QStringLiteral("One"), {{QStringLiteral("picture"), picture}}));
    registerSources({source});

    TestedModel tested;
    const QModelIndex personIndex = tested.model->index(0, 0);
    const QVariant photo = personIndex.data(PersonsModel::PhotoRole);
    QCOMPARE(photo.userType(), expectedType);
    // The value is fetched as the type it was checked to have, then brought to a QImage so that
    // both kinds can be compared below.
    const QImage shown = expectedType == QMetaType::QImage ? photo.value<QImage>()
                                                           : photo.value<QPixmap>().toImage();
    // QSize() is -1 by -1 and thus empty. The placeholder is converted to the format of the shown
    // picture first, because images in different formats never compare equal, and the way through
    // a pixmap may change the format.
    if (expectedSize.isEmpty()) {
        QCOMPARE(shown, QImage(placeholderPath).convertToFormat(shown.format()));
    } else {
        QCOMPARE(shown.size(), expectedSize);
    }
    // The contact row resolves its picture the same way.
    QCOMPARE(tested.model->index(0, 0, personIndex).data(PersonsModel::PhotoRole).userType(),
             expectedType);
}

// A picture file is read again only when its modification time, size or identity changes. Each
// step below changes the file in one particular way and checks whether the model notices.
void PersonsModelTest::photoFollowsItsFile()
{
    const QString path = m_files.filePath(QStringLiteral("changing.png"));
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(path));
    // Whole seconds, which setFileTime() can restore exactly.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1700000000);
    auto setModified = [&path](const QDateTime &time) {
        QFile file(path);
        // ReadWrite leaves the contents alone, where WriteOnly alone would empty the file. It has
        // to be open because setFileTime() works on an open file.
        return file.open(QIODevice::ReadWrite)
            && file.setFileTime(time, QFileDevice::FileModificationTime);
    };
    QVERIFY(setModified(modified));
    auto *source = new FakeContactSource(QStringLiteral("s"));
    source->insertContact(
        QStringLiteral("s://1"),
        named(QStringLiteral("One"), {{QStringLiteral("picture"), QUrl::fromLocalFile(path)}}));
    registerSources({source});
    TestedModel tested;
    const QModelIndex person = tested.model->index(0, 0);
    // Asks the model anew on each call, so every use shows what the model makes of the file at
    // that moment.
    auto shownSize = [&] { return person.data(PersonsModel::PhotoRole).value<QPixmap>().size(); };
    QCOMPARE(shownSize(), QSize(10, 10));

    // Read once: the same version of the file is not read again, even when
    // its bytes changed behind a kept modification time.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Exactly as long as the file, and written in place, so neither the size nor the inode
    // changes. It is no picture at all: if the model read the file again, the size of 10 by 10
    // could not come out.
    const QByteArray garbage(int(file.size()), 'x');
    QCOMPARE(file.write(garbage), qint64(garbage.size()));
    // Writes the buffered bytes out before the time is set back. Left to close(), the write would
    // come afterwards and give the file a new modification time.
    file.flush();
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(shownSize(), QSize(10, 10));

    // A new version is read again.
    image = QImage(20, 5, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));
    // Set explicitly, ten seconds later than before, so the step does not depend on the clock or
    // on how finely the file system keeps times.
    QVERIFY(setModified(modified.addSecs(10)));
    QCOMPARE(shownSize(), QSize(20, 5));

    // Another file put in its place, of the same size and time: only the
    // file itself (its inode) tells that it is another picture. BMP files of
    // one size and format have the same length whatever their pixels.
    const auto saveBmp = [&modified](const QString &file, Qt::GlobalColor color) {
        // A fixed size and format, so that two files made here differ in their pixels but not in
        // length.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(color);
        QFile out(file);
        // Saved first and stamped afterwards, since saving sets the time to now. The format is
        // named because the file names used here, ending in .png and .new, do not stand for BMP.
        return picture.save(file, "BMP") && out.open(QIODevice::ReadWrite)
            && out.setFileTime(modified, QFileDevice::FileModificationTime);
    };
    auto shownColor = [&] {
        return person.data(PersonsModel::PhotoRole).value<QPixmap>().toImage().pixelColor(0, 0);
    };
    // Sets the starting point: the model has read the green picture with this size and time, so
    // that only the file's identity can give away the blue one.
    QVERIFY(saveBmp(path, Qt::green));
    QCOMPARE(shownColor(), QColor(Qt::green));
    const QString replacement = path + QLatin1String(".new");
    QVERIFY(saveBmp(replacement, Qt::blue));
    // Makes sure of the premise: were the sizes different, the change would be noticed by size and
    // the step would prove nothing about the inode.
    QCOMPARE(QFileInfo(replacement).size(), QFileInfo(path).size());
    // QFile::rename() refuses to overwrite an existing file, while the plain rename puts the new
    // file in its place and keeps its modification time, which the next check confirms.
    QVERIFY(
        std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData())
        == 0);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(shownColor(), QColor(Qt::blue));

    // And a file that is gone shows the placeholder.
    QVERIFY(QFile::remove(path));
    QCOMPARE(shownSize(), QSize(300, 300));
}

void PersonsModelTest::imageProviderUri()
{
    const QString person =
        AmityTest::mergeAndWait({QStringLiteral("s://1"), QStringLiteral("s://2")});
    auto *source = new FakeContactSource(QStringLiteral("s"));
    // The URI "abc" is chosen for its short Base64 form, YWJj, which can be written out in the
    // pattern below.
    source->insertContact(QStringLiteral("abc"), named(QStringLiteral("Abc")));
    source->insertContact(QStringLiteral("s://1"), named(QStringLiteral("One")));
    registerSources({source});

    TestedModel tested;
    const QModelIndex abc = tested.model->indexForPersonUri(QStringLiteral("abc"));
    const QRegularExpression form(QStringLiteral("^image://amity-avatar/YWJj#\\d+$"));
    // Kept in a variable because the next request for the role gives another number.
    const QString uri = abc.data(PersonsModel::PhotoImageProviderUri).toString();
    QVERIFY2(form.match(uri).hasMatch(), qPrintable(uri));
    // A fresh number every time, so that views reload the picture.
    QVERIFY(abc.data(PersonsModel::PhotoImageProviderUri).toString() != uri);

    // A contact row names its person.
    const QModelIndex contact = tested.model->index(0, 0, tested.model->indexForPersonUri(person));
    const QString expectedPrefix = QLatin1String("image://amity-avatar/")
        + QString::fromLatin1(person.toUtf8().toBase64()) + QLatin1Char('#');
    QVERIFY(
        contact.data(PersonsModel::PhotoImageProviderUri).toString().startsWith(expectedPrefix));
}

void PersonsModelTest::lookupByUriAndRow()
{
    auto *source = new FakeContactSource(QStringLiteral("s"));
    source->insertContact(QStringLiteral("s://a"), named(QStringLiteral("A")));
    source->insertContact(QStringLiteral("s://b"), named(QStringLiteral("B")));
    registerSources({source});

    TestedModel tested;
    PersonsModel *model = tested.model.get();
    QCOMPARE(model->indexForPersonUri(QStringLiteral("s://b")), model->index(1, 0));
    QVERIFY(!model->indexForPersonUri(QStringLiteral("s://none")).isValid());
    QVERIFY(!model->indexForPersonUri(QString()).isValid());

    QCOMPARE(model->get(1, PersonsModel::FormattedNameRole), QVariant(QStringLiteral("B")));
    // Row 2 is the first past the end. Like a negative row it gives an invalid value.
    QVERIFY(!model->get(2, PersonsModel::FormattedNameRole).isValid());
    QVERIFY(!model->get(-1, PersonsModel::FormattedNameRole).isValid());

    QVariant byName;
    // Calls get() by name through the meta-object, as QML does. This fails if the method is no
    // longer invokable or its argument types change, which the direct calls above would not show.
    QVERIFY(QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QVariant, byName), Q_ARG(int, 0),
                                      Q_ARG(int, PersonsModel::PersonUriRole)));
    QCOMPARE(byName, QVariant(QStringLiteral("s://a")));
}

void PersonsModelTest::contactCustomProperty()
{
    const QString person =
        AmityTest::mergeAndWait({QStringLiteral("s://1"), QStringLiteral("s://2")});
    auto *source = new FakeContactSource(QStringLiteral("s"));
    const QString emails = QStringLiteral("all-email");
    // These contacts have no name, only the property that is asked for.
    source->insertContact(QStringLiteral("s://1"), {{emails, QStringList{QStringLiteral("a@x")}}});
    source->insertContact(QStringLiteral("s://2"), {{emails, QStringList{QStringLiteral("b@x")}}});
    registerSources({source});

    TestedModel tested;
    const QModelIndex personIndex = tested.model->indexForPersonUri(person);
    // For a person the lists of its contacts are joined in contact order; for a single contact its
    // own list comes back unchanged, as a QStringList.
    QCOMPARE(tested.model->contactCustomProperty(personIndex, emails),
             QVariant(QVariantList{QStringLiteral("a@x"), QStringLiteral("b@x")}));
    QCOMPARE(tested.model->contactCustomProperty(tested.model->index(1, 0, personIndex), emails),
             QVariant(QStringList{QStringLiteral("b@x")}));
    QVERIFY(!tested.model->contactCustomProperty(personIndex, QStringLiteral("nothing")).isValid());

    // An index that is no row of this model gets a clear answer, not a crash.
    const QRegularExpression warning(
        QStringLiteral("^contactCustomProperty called with an index that is no row of this model"));
    // Set anew before each of the three calls, because one call swallows only one message and each
    // misuse must print its own.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QVERIFY(!tested.model->contactCustomProperty(QModelIndex(), emails).isValid());
    // Built from the same store and source, so its rows look just like those of the tested model.
    // An index is still only good for the model that made it, which is checked in both directions.
    PersonsModel other;
    QTest::ignoreMessage(QtWarningMsg, warning);
    QVERIFY(!tested.model->contactCustomProperty(other.index(0, 0), emails).isValid());
    QTest::ignoreMessage(QtWarningMsg, warning);
    QVERIFY(!other.contactCustomProperty(personIndex, emails).isValid());
}

// Provides the main function with an application object, which pixmaps and the event loop need.
// The moc file is included below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(PersonsModelTest)
#include "tst_personsmodel.moc"
