// A data source that misbehaves: its monitor reports changes and removals of
// contacts it never announced, null contact handles, the same contact twice and
// its first fetch twice. The persons model must stay consistent, say what was
// wrong in the core category, and go on following the source.

#include "fakecontactsource.h"
#include "reliabilitytestutils.h"
#include "warningrecorder.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace AmityTest;

// Each test gets its own source, model and tester from init(), so faults reported in one test do
// not carry over to the next. Nothing is merged here, so each contact stands as a person of its
// own and row counts equal contact counts.
class SourceFaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void unknownUris();
    void nullHandles();
    void sameContactAddedTwice();
    void firstFetchTwice();
    void firstFetchTwiceWhileAnotherSourceLoads();

private:
    QTemporaryDir m_dir;
    FakeContactSource *m_source = nullptr;
    std::unique_ptr<Amity::PersonsModel> m_model;
    // Declared after m_model, so it is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    FakeContactsMonitor *monitor() const
    {
        return m_source->liveMonitor();
    }
    // personsOf() reads the "uri" property back, and nullHandles() needs a non-empty name for its
    // display role check.
    void addContact(const QString &uri)
    {
        m_source->insertContact(uri, {{QStringLiteral("uri"), uri}, {QStringLiteral("name"), uri}});
    }
};

void SourceFaultsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
}

void SourceFaultsTest::init()
{
    // Tester first, then model, and both before the registry changes, so the old model is gone
    // when its source is replaced.
    m_tester.reset();
    m_model.reset();
    // The fetch stays pending until finishInitialFetch(), which lets the spy below be in place
    // before the model can announce itself.
    m_source = new FakeContactSource(QStringLiteral("bad"), FakeContactSource::Fetch::Pending);
    Amity::PersonPluginManager::setDataSourcePlugins({{m_source->dataSourceId(), m_source}});
    addContact(QStringLiteral("bad:one"));
    addContact(QStringLiteral("bad:two"));
    m_model = std::make_unique<Amity::PersonsModel>();
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // nullHandles() emits signals on this monitor directly, so it must exist once the model has
    // been built.
    QVERIFY(monitor());
    QSignalSpy initialized(m_model.get(), &Amity::PersonsModel::modelInitialized);
    m_source->finishInitialFetch(true);
    QTRY_COMPARE(initialized.count(), 1);
    QCOMPARE(m_model->rowCount(), 2);
}

void SourceFaultsTest::unknownUris()
{
    const QMap<QString, QSet<QString>> before = personsOf(*m_model);
    // personsOf() compares only the grouping; the spy also catches a report for the unknown URI
    // that touches some existing row.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_source->reportChanged(QStringLiteral("bad:never"));
    m_source->removeContact(QStringLiteral("bad:never"));
    // Now with a valid handle, so the unknown URI is the only thing wrong.
    m_source->reportChangedWith(QStringLiteral("bad:never"),
                                Amity::AbstractContact::Ptr(new FakeContact));
    QCOMPARE(personsOf(*m_model), before);
    QCOMPARE(changed.count(), 0);

    // The model still follows the source.
    addContact(QStringLiteral("bad:three"));
    QCOMPARE(m_model->rowCount(), 3);
}

void SourceFaultsTest::nullHandles()
{
    const QMap<QString, QSet<QString>> before = personsOf(*m_model);
    {
        WarningRecorder warnings("amity.core");
        // Emitted on the monitor itself, past the source's own contact list: one null for a new
        // URI, one for a contact already shown.
        Q_EMIT monitor()->contactAdded(QStringLiteral("bad:null"), Amity::AbstractContact::Ptr());
        Q_EMIT monitor()->contactChanged(QStringLiteral("bad:one"), Amity::AbstractContact::Ptr());
        QCOMPARE(personsOf(*m_model), before);
        QVERIFY(!warnings.warnings().isEmpty());
    }
    // Every row still answers its roles.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex person = m_model->index(row, 0);
        QVERIFY(!person.data(Qt::DisplayRole).toString().isEmpty());
        // "bad:one" must have kept its earlier handle; had the null replaced it, this check would
        // fail on its row.
        QVERIFY(
            person.data(Amity::PersonsModel::PersonVCardRole).value<Amity::AbstractContact::Ptr>());
    }
    addContact(QStringLiteral("bad:three"));
    QCOMPARE(m_model->rowCount(), 3);
}

void SourceFaultsTest::sameContactAddedTwice()
{
    // Has to be set up before the report; the test also fails if this warning never comes.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "^Source emitted contactAdded for a contact we already know about +\"bad:one\"$")));
    m_source->reportAddedAgain(QStringLiteral("bad:one"));
    QCOMPARE(m_model->rowCount(), 2);
    // Both counts are needed: a duplicate could show up as a third row or as a second child
    // beneath the existing one.
    QCOMPARE(m_model->rowCount(m_model->indexForPersonUri(QStringLiteral("bad:one"))), 1);
}

void SourceFaultsTest::firstFetchTwice()
{
    // Created after init() has already seen the one announcement, so the expected count is zero.
    QSignalSpy initialized(m_model.get(), &Amity::PersonsModel::modelInitialized);
    m_source->finishInitialFetch(false);
    m_source->finishInitialFetch(true);
    // Announced once only: a queued announcement would have arrived by now.
    addContact(QStringLiteral("bad:three"));
    QCoreApplication::processEvents();
    QCOMPARE(initialized.count(), 0);
    QCOMPARE(m_model->rowCount(), 3);
}

void SourceFaultsTest::firstFetchTwiceWhileAnotherSourceLoads()
{
    // The model from init() follows another set of sources, so it is dropped and a local one is
    // built over the two registered here.
    m_tester.reset();
    m_model.reset();
    auto *twice = new FakeContactSource(QStringLiteral("twice"), FakeContactSource::Fetch::Pending);
    auto *slow = new FakeContactSource(QStringLiteral("slow"), FakeContactSource::Fetch::Pending);
    Amity::PersonPluginManager::setDataSourcePlugins(
        {{twice->dataSourceId(), twice}, {slow->dataSourceId(), slow}});
    Amity::PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy initialized(&model, &Amity::PersonsModel::modelInitialized);

    // Two reports from one source must not pass for two loaded sources. A plain countdown from 2
    // would reach 0 here and announce the model while "slow" is still pending.
    twice->finishInitialFetch(true);
    twice->finishInitialFetch(true);
    QCoreApplication::processEvents();
    QCOMPARE(initialized.count(), 0); // the slow source has not loaded yet

    slow->insertContact(QStringLiteral("slow:late"),
                        {{QStringLiteral("uri"), QStringLiteral("slow:late")}});
    slow->finishInitialFetch(true);
    QTRY_COMPARE(initialized.count(), 1);
    QCOMPARE(initialized.constFirst().constFirst().toBool(), true);
    // "twice" holds no contacts, so the only row is "slow:late".
    QCOMPARE(model.rowCount(), 1);
}

QTEST_MAIN(SourceFaultsTest)

#include "tst_sourcefaults.moc"
