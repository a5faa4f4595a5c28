// The row bookkeeping of the persons model under many removals and additions:
// every row must keep answering for the right person, and every person URI
// must keep finding its row, however the removed rows were spread.
#include "fakecontactsource.h"
#include "modeltesthelpers.h"
#include "storefixture.h"

#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QPair>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <memory>

using Amity::PersonsModel;
using AmityTest::FakeContactSource;

namespace
{

QString uri(int i)
{
    return QStringLiteral("s://%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

class PersonsModelRowsTest : public AmityTest::StoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    void rowsFollowRemovals_data();
    void rowsFollowRemovals();
    void plainContactIndexOfRemovedPerson_data();
    void plainContactIndexOfRemovedPerson();
};

void PersonsModelRowsTest::rowsFollowRemovals_data()
{
    QTest::addColumn<int>("contactCount");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("removals");

    // Few removals leave the free places among the rows; more than half of
    // them make the model drop the free places again.
    for (int removals : {40, 250}) {
        for (const char *pattern : {"front", "back", "middle", "every-other", "random"}) {
            QTest::addRow("%s-%d", pattern, removals)
                << 300 << QString::fromLatin1(pattern) << removals;
        }
    }
    QTest::addRow("all") << 300 << QStringLiteral("front") << 300;
}

void PersonsModelRowsTest::rowsFollowRemovals()
{
    QFETCH(int, contactCount);
    QFETCH(QString, pattern);
    QFETCH(int, removals);

    auto *source = new FakeContactSource(QStringLiteral("s"));
    QStringList expected;
    for (int i = 0; i < contactCount; ++i) {
        source->insertContact(uri(i), {{QStringLiteral("name"), uri(i)}});
        expected.append(uri(i));
    }
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // A saved index on a contact row follows its person or becomes invalid,
    // however many rows above it go; it never names another person.
    QVector<QPair<QPersistentModelIndex, QString>> saved;
    for (int row = 0; row < model.rowCount(); row += 3) {
        saved.append(
            {QPersistentModelIndex(model.index(0, 0, model.index(row, 0))), expected.at(row)});
    }

    QRandomGenerator random(4711);
    int next = contactCount;
    auto add = [&] {
        source->insertContact(uri(next), {{QStringLiteral("name"), uri(next)}});
        expected.append(uri(next++));
    };
    auto remove = [&](int k) {
        int row = 0;
        if (pattern == QLatin1String("back")) {
            row = expected.size() - 1;
        } else if (pattern == QLatin1String("middle")) {
            row = expected.size() / 2;
        } else if (pattern == QLatin1String("every-other")) {
            row = (2 * k) % expected.size();
        } else if (pattern == QLatin1String("random")) {
            row = random.bounded(expected.size());
        }
        source->removeContact(expected.takeAt(row));
    };

    for (int k = 0; k < removals; ++k) {
        remove(k);
        // Now and then a new contact, which always becomes the last row.
        if (k % 7 == 0) {
            add();
        }
    }
    // Rows added after the removals, then removed among.
    for (int k = 0; k < 150; ++k) {
        add();
    }
    for (int k = 0; k < 30; ++k) {
        remove(k);
    }

    QCOMPARE(model.rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        const QModelIndex person = model.index(row, 0);
        QCOMPARE(person.data(PersonsModel::PersonUriRole).toString(), expected.at(row));
        QCOMPARE(person.data(Qt::DisplayRole).toString(), expected.at(row));
        QCOMPARE(model.rowCount(person), 1);
        QCOMPARE(model.index(0, 0, person).data(PersonsModel::PersonUriRole).toString(),
                 expected.at(row));
        QCOMPARE(model.indexForPersonUri(expected.at(row)).row(), row);
    }
    for (int i = 0; i < next; ++i) {
        if (!expected.contains(uri(i))) {
            QVERIFY(!model.indexForPersonUri(uri(i)).isValid());
        }
    }
    for (const auto &entry : qAsConst(saved)) {
        const QPersistentModelIndex &contact = entry.first;
        if (!expected.contains(entry.second)) {
            QVERIFY2(!contact.isValid(), qPrintable(entry.second));
            continue;
        }
        QVERIFY2(contact.isValid(), qPrintable(entry.second));
        QCOMPARE(contact.data(PersonsModel::PersonUriRole).toString(), entry.second);
        QCOMPARE(contact.data(Qt::DisplayRole).toString(), entry.second);
        QCOMPARE(contact.parent(), model.indexForPersonUri(entry.second));
        QCOMPARE(model.contactCustomProperty(contact, QStringLiteral("name")).toString(),
                 entry.second);
    }
}

void PersonsModelRowsTest::plainContactIndexOfRemovedPerson_data()
{
    QTest::addColumn<int>("row");          // of the person whose contact row is kept
    QTest::addColumn<int>("moreRemovals"); // of the rows after it
    // Two hundred persons: the model drops its free places once there are
    // more than 64 and at least as many as the rows left, so 121 removals
    // compact them and one does not.
    for (int row : {0, 100, 199}) {
        QTest::addRow("row %d, freed place kept", row) << row << 0;
        QTest::addRow("row %d, places compacted", row) << row << 120;
    }
}

// An index that is not persistent, on the contact row of a person that goes:
// afterwards it answers nothing, whether the model has compacted its places
// meanwhile or not, and never as the neighbour that now has its place.
void PersonsModelRowsTest::plainContactIndexOfRemovedPerson()
{
    QFETCH(int, row);
    QFETCH(int, moreRemovals);
    auto *source = new FakeContactSource(QStringLiteral("s"));
    QStringList left;
    for (int i = 0; i < 200; ++i) {
        source->insertContact(uri(i), {{QStringLiteral("name"), uri(i)}});
        left.append(uri(i));
    }
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const QModelIndex contact = model.index(0, 0, model.index(row, 0));
    QCOMPARE(contact.data(PersonsModel::PersonUriRole).toString(), uri(row));
    source->removeContact(left.takeAt(row));
    for (int k = 0; k < moreRemovals; ++k) {
        source->removeContact(left.takeAt(qMin(row, int(left.size()) - 1)));
    }
    // A person added afterwards takes a new place, not the freed one.
    source->insertContact(uri(200), {{QStringLiteral("name"), uri(200)}});
    left.append(uri(200));
    QCOMPARE(model.rowCount(), int(left.size()));

    QVERIFY(!model.data(contact, PersonsModel::PersonUriRole).isValid());
    QVERIFY(!model.data(contact, Qt::DisplayRole).isValid());
    QVERIFY(!model.parent(contact).isValid());
    for (int r = 0; r < model.rowCount(); ++r) {
        QCOMPARE(model.index(r, 0).data(PersonsModel::PersonUriRole).toString(), left.at(r));
    }
}

QTEST_GUILESS_MAIN(PersonsModelRowsTest)

#include "tst_personsmodelrows.moc"
