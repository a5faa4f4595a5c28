// The list model of Amity People: person rows sorted by name as people read
// them, searched with the shared search, and kept in order through
// insertions, removals, changed names and changed searches with precise
// row signals (never a reset or a re-sort of every row).

#include "personlistproxymodel.h"

#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QtTest>

// Runs a QStandardItemModel of persons through the proxy: each test changes the source or the
// search text, then compares what the proxy shows and how many signals it sent. init() builds a
// fresh source, proxy, tester and set of spies for each data row, and cleanup() takes them down.
// Tests that count signals on a filled list begin with setNames(), which clears the spies so that
// only the change under test is counted. The last test replaces fixed expectations with an order
// it computes itself after each random change.
class PersonListProxyModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sortsAsPeopleReadNames_data();
    void sortsAsPeopleReadNames();
    void insertsBatchesInOrder_data();
    void insertsBatchesInOrder();
    void removesRows_data();
    void removesRows();
    void followsChangedNames_data();
    void followsChangedNames();
    void searches_data();
    void searches();
    void followsResetsAndLayoutChanges();
    void staysInOrderThroughManyChanges();

private:
    // The item has no owner until it is inserted into a model, which then deletes it.
    static QStandardItem *person(const QString &name);
    static QList<QStandardItem *> persons(const QStringList &names);
    QStringList shownNames() const;
    void setNames(const QStringList &names);

    // The proxy reads this model, and the tester and the spies watch the proxy. They are built in
    // that order, and cleanup() releases the watchers first and the source last.
    std::unique_ptr<QStandardItemModel> m_source;
    std::unique_ptr<AmityPeople::PersonListProxyModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QSignalSpy> m_resets;
    std::unique_ptr<QSignalSpy> m_inserted;
    std::unique_ptr<QSignalSpy> m_removed;
    std::unique_ptr<QSignalSpy> m_layouts;
};

void PersonListProxyModelTest::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, so the two argument types of layoutChanged
    // must be known to the meta type system before init() makes that spy.
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    // Collation as in an English locale: the C locale's compares code points.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void PersonListProxyModelTest::init()
{
    // One column from the start, as the persons model has.
    m_source = std::make_unique<QStandardItemModel>(0, 1);
    m_model = std::make_unique<AmityPeople::PersonListProxyModel>();
    // Attached before the source is set, so the signals sent by setSourceModel() are checked too.
    // In Fatal mode a broken model rule aborts the whole test program rather than failing one
    // test.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_model->setSourceModel(m_source.get());
    // The spies come after setSourceModel(), so nothing sent while the source is being set counts
    // in a test.
    m_resets = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::modelReset);
    m_inserted = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsInserted);
    m_removed = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsRemoved);
    m_layouts = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::layoutChanged);
}

void PersonListProxyModelTest::cleanup()
{
    m_resets.reset();
    m_inserted.reset();
    m_removed.reset();
    m_layouts.reset();
    m_tester.reset();
    m_model.reset();
    m_source.reset();
}

// A person row as the persons model has it: the name shown, the URI. The
// text after a '#' in a name is the URI's, for persons of equal names.
QStandardItem *PersonListProxyModelTest::person(const QString &name)
{
    // "Eva#2" gives the shown name "Eva" and the URI "test:Eva#2". "Bea" gives "Bea" and
    // "test:Bea", and an empty name gives the bare "test:".
    const QString shown = name.section(QLatin1Char('#'), 0, 0);
    auto *item = new QStandardItem(shown);
    item->setData(
        QString(QStringLiteral("test:") + (name.contains(QLatin1Char('#')) ? name : shown)),
        Amity::PersonsModel::PersonUriRole);
    return item;
}

QList<QStandardItem *> PersonListProxyModelTest::persons(const QStringList &names)
{
    QList<QStandardItem *> items;
    for (const QString &name : names) {
        items.append(person(name));
    }
    return items;
}

// Reads the rows through the proxy, in its order, in the notation person() takes, so that persons
// of equal names can be told apart in a comparison.
QStringList PersonListProxyModelTest::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const QString uri = index.data(Amity::PersonsModel::PersonUriRole).toString();
        // mid(5) drops the "test:" that person() put in front: "test:Eva#2" becomes "Eva#2".
        // Without a '#' the proxy's own display text is taken, which is how "(no name)" gets into
        // the expected lists.
        names.append(uri.contains(QLatin1Char('#')) ? uri.mid(5) : index.data().toString());
    }
    return names;
}

void PersonListProxyModelTest::setNames(const QStringList &names)
{
    // The root item inserts the whole list with a single rowsInserted signal, where appendRow() in
    // a loop would send one for each person. An empty list inserts nothing.
    m_source->invisibleRootItem()->appendRows(persons(names));
    m_resets->clear();
    m_inserted->clear();
    m_removed->clear();
    m_layouts->clear();
}

void PersonListProxyModelTest::sortsAsPeopleReadNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("case ignored") << QStringList{QStringLiteral("bert"), QStringLiteral("Anna"),
                                                 QStringLiteral("Carl"), QStringLiteral("anton")}
                                  << QStringList{QStringLiteral("Anna"), QStringLiteral("anton"),
                                                 QStringLiteral("bert"), QStringLiteral("Carl")};
    // Compared character by character, "Room 10" and "Room 100" would come before "Room 9", since
    // '1' is less than '9'.
    QTest::newRow("numbers in numeric order")
        << QStringList{QStringLiteral("Room 10"), QStringLiteral("Room 9"),
                       QStringLiteral("Room 100")}
        << QStringList{QStringLiteral("Room 9"), QStringLiteral("Room 10"),
                       QStringLiteral("Room 100")};
    QTest::newRow("equal names by URI")
        << QStringList{QStringLiteral("Eva#2"), QStringLiteral("Eva#1"), QStringLiteral("Eva#3")}
        << QStringList{QStringLiteral("Eva#1"), QStringLiteral("Eva#2"), QStringLiteral("Eva#3")};
    // The proxy shows and sorts such a person by the placeholder, whose parenthesis comes before
    // the letters.
    QTest::newRow("a person without a name")
        << QStringList{QStringLiteral("Zoe"), QString()}
        << QStringList{QStringLiteral("(no name)"), QStringLiteral("Zoe")};
}

void PersonListProxyModelTest::sortsAsPeopleReadNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, shown);
    // One at a time and all at once give the same order.
    for (const QString &name : qAsConst(names)) {
        m_source->appendRow(person(name));
    }
    QCOMPARE(shownNames(), shown);
    const QStringList oneByOne = shownNames();
    // Clearing resets the source, so the same proxy must start over from nothing before it gets
    // the batch.
    m_source->clear();
    m_source->invisibleRootItem()->appendRows(persons(names));
    QCOMPARE(shownNames(), oneByOne);
    // The proxy is a flat list, so a row has no children.
    QCOMPARE(m_model->hasChildren(m_model->index(0, 0)), false);
}

void PersonListProxyModelTest::insertsBatchesInOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("at");
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<QStringList>("shown");
    // The number of rowsInserted signals expected: one for each unbroken run of new rows as the
    // proxy shows them, however the batch was ordered in the source.
    QTest::addColumn<int>("runs");
    const QStringList three{QStringLiteral("Bea"), QStringLiteral("Dan"), QStringLiteral("Fay")};
    QTest::newRow("into an empty list")
        << QStringList() << 0 << QStringList{QStringLiteral("Cy"), QStringLiteral("Al")}
        << QStringList{QStringLiteral("Al"), QStringLiteral("Cy")} << 1;
    // Last in the source but first in the list: the two new rows sit side by side at proxy rows 0
    // and 1, which makes one run.
    QTest::newRow("before every row")
        << three << 3 << QStringList{QStringLiteral("Ada"), QStringLiteral("Abe")}
        << QStringList{QStringLiteral("Abe"), QStringLiteral("Ada"), QStringLiteral("Bea"),
                       QStringLiteral("Dan"), QStringLiteral("Fay")}
        << 1;
    // Sorted in, the new rows are Ann, then Cal and Cid together, then Eve, then Gil, with Bea,
    // Dan and Fay between them: five rows in four runs.
    QTest::newRow("between rows, appended to the source")
        << three << 3
        << QStringList{QStringLiteral("Gil"), QStringLiteral("Cal"), QStringLiteral("Eve"),
                       QStringLiteral("Ann"), QStringLiteral("Cid")}
        << QStringList{QStringLiteral("Ann"), QStringLiteral("Bea"), QStringLiteral("Cal"),
                       QStringLiteral("Cid"), QStringLiteral("Dan"), QStringLiteral("Eve"),
                       QStringLiteral("Fay"), QStringLiteral("Gil")}
        << 4;
    // Dan and Fay move from source rows 1 and 2 to 3 and 4, so the proxy must shift the source
    // rows it holds for them as well as insert Cal and Eve.
    QTest::newRow("between rows, in the middle of the source")
        << three << 1 << QStringList{QStringLiteral("Eve"), QStringLiteral("Cal")}
        << QStringList{QStringLiteral("Bea"), QStringLiteral("Cal"), QStringLiteral("Dan"),
                       QStringLiteral("Eve"), QStringLiteral("Fay")}
        << 2;
}

void PersonListProxyModelTest::insertsBatchesInOrder()
{
    QFETCH(QStringList, names);
    QFETCH(int, at);
    QFETCH(QStringList, batch);
    QFETCH(QStringList, shown);
    QFETCH(int, runs);
    setNames(names);
    // The row the user chose stays chosen: persistent indexes follow.
    const QPersistentModelIndex chosen = m_model->index(names.size() - 1, 0);
    m_source->invisibleRootItem()->insertRows(at, persons(batch));
    QCOMPARE(shownNames(), shown);
    QCOMPARE(m_inserted->count(), runs);
    QCOMPARE(m_resets->count(), 0);
    QCOMPARE(m_layouts->count(), 0);
    // With no names the row asked for above was -1, so the index was invalid from the start and
    // there is nothing to follow.
    if (!names.isEmpty()) {
        QCOMPARE(chosen.data().toString(), names.last());
    }
    // Mapping each row to the source and back must end at the same row. This catches source rows
    // that were not shifted after an insertion in the middle.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        QCOMPARE(m_model->mapFromSource(m_model->mapToSource(index)), index);
    }
}

void PersonListProxyModelTest::removesRows_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("shown");
    // The number of rowsRemoved signals expected, one for each unbroken run of proxy rows that
    // goes.
    QTest::addColumn<int>("runs");
    // Source order: Eve, Ann, Dan, Bea, Cal, Fay.
    QTest::newRow("one row") << 2 << 1
                             << QStringList{QStringLiteral("Ann"), QStringLiteral("Bea"),
                                            QStringLiteral("Cal"), QStringLiteral("Eve"),
                                            QStringLiteral("Fay")}
                             << 1;
    // Source rows 0 to 2 are Eve, Ann and Dan, which the proxy shows at rows 4, 0 and 3. Row 0 is
    // one run, rows 3 and 4 are the other.
    QTest::newRow("rows apart in the list")
        << 0 << 3
        << QStringList{QStringLiteral("Bea"), QStringLiteral("Cal"), QStringLiteral("Fay")} << 2;
    QTest::newRow("every row") << 0 << 6 << QStringList() << 1;
}

void PersonListProxyModelTest::removesRows()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QStringList, shown);
    QFETCH(int, runs);
    setNames({QStringLiteral("Eve"), QStringLiteral("Ann"), QStringLiteral("Dan"),
              QStringLiteral("Bea"), QStringLiteral("Cal"), QStringLiteral("Fay")});
    // Fay is last both in the source and in the list, so every removal that spares it still
    // changes its row, and the persistent index has to follow. When every row goes, the index must
    // become invalid.
    const QPersistentModelIndex fay = m_model->index(5, 0);
    m_source->removeRows(first, count);
    QCOMPARE(shownNames(), shown);
    QCOMPARE(m_removed->count(), runs);
    QCOMPARE(m_resets->count(), 0);
    QCOMPARE(fay.isValid(), shown.contains(QStringLiteral("Fay")));
    // The rows after the removed ones in the source are still mapped right.
    m_source->appendRow(person(QStringLiteral("Cyd")));
    shown.append(QStringLiteral("Cyd"));
    // Plain string order agrees with the proxy's here only because the names are all a capital
    // followed by lower-case ASCII letters.
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shownNames(), shown);
}

void PersonListProxyModelTest::followsChangedNames_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("shown");
    // Whether the new name changes the row's place. Dave still belongs between Bea and Fay, so
    // that rename must not send a layout change.
    QTest::addColumn<bool>("moved");
    QTest::newRow("in place") << QStringLiteral("Dan") << QStringLiteral("Dave")
                              << QStringList{QStringLiteral("Bea"), QStringLiteral("Dave"),
                                             QStringLiteral("Fay")}
                              << false;
    QTest::newRow("to the end") << QStringLiteral("Bea") << QStringLiteral("Gus")
                                << QStringList{QStringLiteral("Dan"), QStringLiteral("Fay"),
                                               QStringLiteral("Gus")}
                                << true;
    QTest::newRow("to the front") << QStringLiteral("Fay") << QStringLiteral("Abe")
                                  << QStringList{QStringLiteral("Abe"), QStringLiteral("Bea"),
                                                 QStringLiteral("Dan")}
                                  << true;
}

void PersonListProxyModelTest::followsChangedNames()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, shown);
    QFETCH(bool, moved);
    setNames({QStringLiteral("Fay"), QStringLiteral("Bea"), QStringLiteral("Dan")});
    // value(0) gives null when no item has the name, and the check below then ends the test before
    // the item is used.
    QStandardItem *item = m_source->findItems(from).value(0);
    QVERIFY(item);
    const QPersistentModelIndex changed = m_model->mapFromSource(item->index());
    QSignalSpy dataChanged(m_model.get(), &QAbstractItemModel::dataChanged);
    item->setText(to);
    QCOMPARE(shownNames(), shown);
    // A move is announced as one layout change, not as a removal and an insertion, so persistent
    // indexes such as the one above stay valid.
    QCOMPARE(m_layouts->count(), moved ? 1 : 0);
    QCOMPARE(m_resets->count(), 0);
    QCOMPARE(dataChanged.count(), 1);
    QCOMPARE(changed.data().toString(), to);
    // The index kept by the spy is a plain one that does not follow moves. Being equal to the
    // persistent index shows that the signal named the row's place after the move.
    QCOMPARE(dataChanged.at(0).at(0).value<QModelIndex>(), QModelIndex(changed));

    // A change of another role is passed on, the row stays where it is.
    m_layouts->clear();
    const int row = changed.row();
    item->setData(QStringLiteral("Aaron"), Qt::ToolTipRole);
    QCOMPARE(dataChanged.count(), 2);
    QCOMPARE(changed.row(), row);
    item->setData(QStringLiteral("Aaron"), Qt::DisplayRole);
    QCOMPARE(changed.row(), 0);
    // Aaron comes before every other name used here. Renamed from Abe, the person is at row 0
    // already and nothing moves; from Dave at row 1 or Gus at row 2 it takes one layout change.
    QCOMPARE(m_layouts->count(), row == 0 ? 0 : 1);
    QCOMPARE(dataChanged.count(), 3);

    // A contact joining the person counts as a change of the person.
    item->appendRow(new QStandardItem(QStringLiteral("contact")));
    QCOMPARE(dataChanged.count(), 4);
    // The contact is a child row in the source, but the proxy shows no children.
    QCOMPARE(m_model->rowCount(changed), 0);
}

void PersonListProxyModelTest::searches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("every person") << QString()
                                  << QStringList{
                                         QStringLiteral("(no name)"), QStringLiteral("Anna Berg"),
                                         QStringLiteral("Anton Roth"), QStringLiteral("Berta Ahn")};
    // Berta Ahn is left out: neither of its words starts with "an".
    QTest::newRow("a word's start")
        << QStringLiteral("an")
        << QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Anton Roth")};
    // Both words must be found, in either order. Anna Berg has "ber" but nothing for "ahn", so it
    // is not shown.
    QTest::newRow("two words") << QStringLiteral("ahn ber")
                               << QStringList{QStringLiteral("Berta Ahn")};
    QTest::newRow("the placeholder of a person without a name")
        << QStringLiteral("no name") << QStringList{QStringLiteral("(no name)")};
    QTest::newRow("nobody") << QStringLiteral("zz") << QStringList();
}

void PersonListProxyModelTest::searches()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    setNames({QStringLiteral("Berta Ahn"), QStringLiteral("Anton Roth"), QString(),
              QStringLiteral("Anna Berg")});
    QSignalSpy textChanged(m_model.get(), &AmityPeople::PersonListProxyModel::filterTextChanged);
    m_model->setFilterText(text);
    // The list starts with an empty search, so setting an empty text changes nothing and must not
    // send the signal.
    QCOMPARE(textChanged.count(), text.isEmpty() ? 0 : 1);
    QCOMPARE(m_model->filterText(), text);
    QCOMPARE(shownNames(), shown);
    QCOMPARE(m_resets->count(), 0);

    // While searching, new and changed persons are shown as the search finds them.
    m_source->appendRow(person(QStringLiteral("Antje Anders")));
    // Source row 0 is Berta Ahn. With "an" the rename brings a hidden person into the list; with
    // "ahn ber" it takes a shown one out, since nothing in Andrea Ahn starts with "ber".
    m_source->item(0)->setText(QStringLiteral("Andrea Ahn"));
    // The proxy's current search is asked directly, so one check serves every data row. An empty
    // search shows everybody and is tested apart from matches().
    const bool findsNew = m_model->search().isEmpty()
        || m_model->search().matches({{QStringLiteral("Antje Anders")}, {}, {}});
    const bool findsChanged = m_model->search().isEmpty()
        || m_model->search().matches({{QStringLiteral("Andrea Ahn")}, {}, {}});
    QCOMPARE(shownNames().contains(QStringLiteral("Antje Anders")), findsNew);
    QCOMPARE(shownNames().contains(QStringLiteral("Andrea Ahn")), findsChanged);
    QVERIFY(!shownNames().contains(QStringLiteral("Berta Ahn")));

    // Back to every person, in order, with rows inserted where they belong.
    m_inserted->clear();
    m_model->setFilterText(QString());
    QCOMPARE(shownNames(),
             (QStringList{QStringLiteral("(no name)"), QStringLiteral("Andrea Ahn"),
                          QStringLiteral("Anna Berg"), QStringLiteral("Antje Anders"),
                          QStringLiteral("Anton Roth")}));
    QCOMPARE(m_resets->count(), 0);
}

void PersonListProxyModelTest::followsResetsAndLayoutChanges()
{
    setNames({QStringLiteral("Cal"), QStringLiteral("Ann"), QStringLiteral("Bea")});
    // Only Ann is shown now, so the source's sort below also has to be followed for two rows that
    // are hidden.
    m_model->setFilterText(QStringLiteral("ann"));
    QCOMPARE(shownNames(), QStringList{QStringLiteral("Ann")});
    // A layout change of the source (it sorts itself) keeps the list.
    m_source->sort(0, Qt::DescendingOrder);
    QCOMPARE(shownNames(), QStringList{QStringLiteral("Ann")});
    m_model->setFilterText(QString());
    QCOMPARE(shownNames(),
             (QStringList{QStringLiteral("Ann"), QStringLiteral("Bea"), QStringLiteral("Cal")}));
    // The descending sort left the source as Cal, Bea, Ann, so Ann, first in the list, must now
    // map to source row 2.
    QCOMPARE(m_model->mapToSource(m_model->index(0, 0)), m_source->index(2, 0));
    // So does a reset.
    m_source->clear();
    QCOMPARE(m_model->rowCount(), 0);
    m_source->appendRow(person(QStringLiteral("Dan")));
    QCOMPARE(shownNames(), QStringList{QStringLiteral("Dan")});
    // And the source going away.
    m_source.reset();
    QCOMPARE(m_model->rowCount(), 0);
}

// Many changes of every kind, drawn with a fixed seed, each checked against
// the source sorted and searched afresh, with the model tester watching
// every signal on the way.
void PersonListProxyModelTest::staysInOrderThroughManyChanges()
{
    // The fixed seed gives the same steps on each run, so a failure can be repeated. Adding or
    // dropping a draw anywhere below changes all the steps after it.
    QRandomGenerator random(20270104);
    // So few words make equal names common, which puts the order by URI to the test. They also
    // cover mixed case, numbers and persons without a name.
    const QStringList words{QStringLiteral("Ann"),   QStringLiteral("anna"),
                            QStringLiteral("Bo"),    QStringLiteral("Cy 2"),
                            QStringLiteral("Cy 10"), QStringLiteral("Dee"),
                            QStringLiteral("Ed"),    QString()};
    const QStringList searches{QString(), QStringLiteral("an"), QStringLiteral("cy"),
                               QStringLiteral("e")};
    int serial = 0;
    const auto newPerson = [&] {
        auto *item = new QStandardItem(words.at(int(random.bounded(words.size()))));
        // The serial number makes each URI unique, so persons of equal names have exactly one
        // right order. At most 300 batches of 12 are made, 3600 persons, so four digits are enough
        // and text order is the order of creation.
        item->setData(QStringLiteral("test:%1").arg(serial++, 4, 10, QLatin1Char('0')),
                      Amity::PersonsModel::PersonUriRole);
        return item;
    };
    // Takes the default locale set in initTestCase(). Numeric mode puts "Cy 2" before "Cy 10".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Works out the right list from the source alone, without any of the proxy's row mapping. Only
    // the display name and the search are shared with the proxy, so a mistake in either of those
    // would not show up here.
    const auto expected = [&] {
        struct Row
        {
            QString name;
            QString uri;
        };
        QVector<Row> rows;
        for (int row = 0; row < m_source->rowCount(); ++row) {
            const QModelIndex index = m_source->index(row, 0);
            const QString name = AmityPeople::PersonListProxyModel::displayName(index);
            if (m_model->search().isEmpty() || m_model->search().matches({{name}, {}, {}})) {
                rows.append({name, index.data(Amity::PersonsModel::PersonUriRole).toString()});
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [&collator](const Row &a, const Row &b) {
            // Names are case-folded before they are collated, and the URI decides between equal
            // ones: of two persons named Ann, "test:0003" comes before "test:0012".
            const int byName = collator.compare(a.name.toCaseFolded(), b.name.toCaseFolded());
            return byName != 0 ? byName < 0 : a.uri < b.uri;
        });
        QStringList uris;
        for (const Row &row : qAsConst(rows)) {
            uris.append(row.uri);
        }
        return uris;
    };
    // Compares by URI because the names repeat: two persons named Ann in the wrong order would
    // look right by name.
    const auto shownUris = [this] {
        QStringList uris;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            uris.append(m_model->index(row, 0).data(Amity::PersonsModel::PersonUriRole).toString());
        }
        return uris;
    };
    for (int step = 0; step < 300; ++step) {
        // Taken before the change, as the limit for the draws below.
        const int rows = m_source->rowCount();
        // Two of the five draws insert 1 to 12 rows and only one removes, at most 6, so the list
        // tends to grow over the run.
        switch (random.bounded(5)) {
        case 0:
        case 1: { // a batch anywhere
            QList<QStandardItem *> items;
            for (int i = 0, count = 1 + int(random.bounded(12)); i < count; ++i) {
                items.append(newPerson());
            }
            // The bound is one more than the row count, so a batch can also go to the very end,
            // and it is still 1 when the source is empty.
            m_source->invisibleRootItem()->insertRows(int(random.bounded(rows + 1)), items);
            break;
        }
        case 2: // a range of rows goes
            if (rows > 0) {
                const int first = int(random.bounded(rows));
                // Keeps the range inside the source: with 10 rows and first at 8, min(2, 6) is 2,
                // so one or two rows go. As first is less than rows, the bound is at least 1.
                m_source->removeRows(first, 1 + int(random.bounded(std::min(rows - first, 6))));
            }
            break;
        case 3: // a rename
            if (rows > 0) {
                m_source->item(int(random.bounded(rows)))
                    ->setText(words.at(int(random.bounded(words.size()))));
            }
            break;
        case 4:
            m_model->setFilterText(searches.at(int(random.bounded(searches.size()))));
            break;
        }
        // Checked after every step, because QCOMPARE leaves the function at the first difference,
        // and the step that caused it is then the last one run.
        QCOMPARE(shownUris(), expected());
    }
    QCOMPARE(m_resets->count(), 0);
}

// The class is declared in a .cpp file, so its moc output has to be included here for Q_OBJECT to
// link.
QTEST_MAIN(PersonListProxyModelTest)
#include "tst_personlistproxymodel.moc"
