// The CardDAV data source without a server: served from its local copy at
// once, edited through the data-source interface, changes queued for the sync.
#include "carddavcache.h"
#include "carddavdatasource.h"
#include "carddavstore.h"
#include "warningrecorder.h"

#include <amity/allcontactsmonitor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The N line holds only a given name: "ANN" gives "N:;ANN;;;", five fields with the family name
// empty. The X-UNKNOWN line, with its parameter, lets addEditDelete check that an edit keeps lines
// it does not understand. Nothing is escaped, so uid and name must be free of commas, semicolons
// and line breaks.
QByteArray card(const QByteArray &uid, const QByteArray &name)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:;" + name
        + ";;;\r\nX-UNKNOWN;X-PARAM=1:kept as it is\r\nEND:VCARD\r\n";
}

const QString Ann = CardDavStore::contactUri(QStringLiteral("home"), QStringLiteral("friends"),
                                             QStringLiteral("ann.vcf"));

} // namespace

class CardDavSourceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so every row of
    // badInput starts from a fresh copy.
    void init();
    void servedAtStartUp();
    void addEditDelete();
    void badInput_data();
    void badInput();
    void firstAccountArrives();

private:
    // Reads the card through a cache of its own, so a test sees what reached the file and not what
    // a running source holds in memory.
    CardDavCard stored(const QString &resource) const;

    // init() replaces the directory each time, and the QTemporaryDir given up removes its files as
    // it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void CardDavSourceTest::init()
{
    // A copy as a sync leaves it: one account, one book, two cards.
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("cache.sqlite"));
    CardDavCache cache(m_path);
    QVERIFY(cache.open());
    CardDavAccount account;
    account.name = QStringLiteral("home");
    account.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    QVERIFY(cache.saveAccount(account));
    CardDavBook book;
    book.account = account.name;
    book.name = QStringLiteral("friends");
    book.displayName = QStringLiteral("Friends");
    book.url = QUrl(QStringLiteral("http://127.0.0.1:9/home/friends/"));
    // The book goes in before its cards: they refer to it by book.id, which is not set here and is
    // read only after this call has had the book by pointer.
    QVERIFY(cache.saveBook(&book));
    for (const QByteArray &name : {QByteArray("ann"), QByteArray("bob")}) {
        CardDavCard synced;
        synced.book = book.id;
        synced.resource = QString::fromLatin1(name + ".vcf");
        synced.href = QStringLiteral("/home/friends/") + synced.resource;
        synced.etag = "\"1\"";
        // Base and text are equal, as for a card with no local change; badInput later expects the
        // untouched card to be Synced. The name is the resource in capitals, so ann.vcf holds
        // "ANN".
        synced.base = synced.text = card(name, name.toUpper());
        QVERIFY(cache.saveCard(synced));
    }
}

CardDavCard CardDavSourceTest::stored(const QString &resource) const
{
    CardDavCache cache(m_path);
    cache.open();
    CardDavCard card;
    // The copy holds the single book that init() saved, so the first entry is the right one.
    cache.card(cache.books().value(0).id, resource, &card);
    return card;
}

void CardDavSourceTest::servedAtStartUp()
{
    // No server listens on port 9: the contacts come from the copy alone.
    CardDavDataSource source(nullptr, {m_path});
    QCOMPARE(source.dataSourceId(), QStringLiteral("carddav"));
    const auto monitor = source.allContactsMonitor();
    // No event loop runs between the constructor and this check, so the source has to load the
    // copy before its constructor or allContactsMonitor() returns.
    QVERIFY(monitor->isInitialFetchComplete());
    QVERIFY(monitor->initialFetchSuccess());
    QCOMPARE(monitor->contacts().size(), 2);
    QCOMPARE(monitor->contacts().value(Ann)->customProperty(QStringLiteral("name")).toString(),
             QStringLiteral("ANN"));
}

void CardDavSourceTest::addEditDelete()
{
    CardDavDataSource source(nullptr, {m_path});
    const auto monitor = source.allContactsMonitor();
    // The spies are in place before the first edit and are never cleared, so each count below is a
    // total for the whole test.
    QSignalSpy added(monitor.data(), &Amity::AllContactsMonitor::contactAdded);
    QSignalSpy changed(monitor.data(), &Amity::AllContactsMonitor::contactChanged);
    QSignalSpy removed(monitor.data(), &Amity::AllContactsMonitor::contactRemoved);

    // The book is given as account/book, the same two names that a contact URI carries.
    QVERIFY(source.addContact({{QStringLiteral("name"), QStringLiteral("Carl")},
                               {QStringLiteral("email"), QStringLiteral("carl@example.org")},
                               {QStringLiteral("book"), QStringLiteral("home/friends")}}));
    QCOMPARE(added.count(), 1);
    // The source picks the new card's resource name, so the URI is taken from the signal and only
    // its account and book part can be checked.
    const QString carl = added.first().first().toString();
    QVERIFY(carl.startsWith(QLatin1String("carddav:/home/friends/")));
    QCOMPARE(monitor->contacts().size(), 3);

    // The monitor hands out plain contacts, and the cast gives null for one that cannot be edited.
    // The raw pointer does not keep the contact alive; the source has to hold it while it is used
    // here.
    auto *ann =
        dynamic_cast<Amity::AbstractEditableContact *>(monitor->contacts().value(Ann).data());
    QVERIFY(ann);
    QVERIFY(ann->setCustomProperty(QStringLiteral("all-email"),
                                   QStringList{QStringLiteral("ann@example.org")}));
    QCOMPARE(changed.count(), 1);
    // The card from init() has no address, so this value can only come from the list just set, and
    // the contact object already held shows it without being fetched again.
    QCOMPARE(ann->customProperty(QStringLiteral("email")).toString(),
             QStringLiteral("ann@example.org"));
    // The same value again is no change: nothing is queued or reported.
    QVERIFY(ann->setCustomProperty(QStringLiteral("all-email"),
                                   QStringList{QStringLiteral("ann@example.org")}));
    QCOMPARE(changed.count(), 1);

    const QString bob = CardDavStore::contactUri(QStringLiteral("home"), QStringLiteral("friends"),
                                                 QStringLiteral("bob.vcf"));
    QVERIFY(source.deleteContact(bob));
    QCOMPARE(removed.count(), 1);
    // Two contacts from init(), plus Carl, minus Bob.
    QCOMPARE(monitor->contacts().size(), 2);
    // A card added and deleted before any sync leaves nothing to send.
    QVERIFY(source.deleteContact(carl));

    // Everything waits in the copy, across a restart, for the next sync.
    QCOMPARE(stored(QStringLiteral("ann.vcf")).state, CardDavState::Edited);
    // The edit rewrote the card's text, yet the unknown line is still there with its parameter and
    // line ending.
    QVERIFY(
        stored(QStringLiteral("ann.vcf")).text.contains("X-UNKNOWN;X-PARAM=1:kept as it is\r\n"));
    // A deleted card keeps its row in this state, since the next sync still has to tell the
    // server.
    QCOMPARE(stored(QStringLiteral("bob.vcf")).state, CardDavState::Deleted);
    CardDavCache cache(m_path);
    QVERIFY(cache.open());
    // Ann's edit and Bob's deletion make two; Carl, added and deleted again, counts for nothing.
    QCOMPARE(cache.pendingCount(cache.books().value(0).id), 2);
    // A second source on the same file stands for the restart. It serves Ann alone, so Bob's
    // remaining row must not show up as a contact.
    CardDavDataSource again(nullptr, {m_path});
    QCOMPARE(again.allContactsMonitor()->contacts().keys(), QStringList{Ann});
}

// The operation picks the branch in badInput. An edit uses only the first key of its properties
// and a delete only "uri"; an empty warning means that the refusal must be silent.
void CardDavSourceTest::badInput_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("warning");
    QTest::newRow("unknown book") << "add" << QVariantMap{{"name", "X"}, {"book", "home/nowhere"}}
                                  << "no CardDAV address book";
    QTest::newRow("no name") << "add" << QVariantMap{{"note", "nameless"}} << "without a name";
    QTest::newRow("unknown key") << "add" << QVariantMap{{"name", "X"}, {"colour", "red"}}
                                 << "cannot store";
    QTest::newRow("card that does not parse")
        << "add" << QVariantMap{{"vcard", "BEGIN:VCARD\nFN"}} << "does not parse";
    QTest::newRow("edit of a key no card has")
        << "edit" << QVariantMap{{"colour", "red"}} << "cannot store";
    // This card parses and has Ann's name, so the UID, "other" instead of "ann", is the only
    // reason to refuse it.
    QTest::newRow("whole card with another UID")
        << "edit" << QVariantMap{{"vcard", QString::fromLatin1(card("other", "ANN"))}} << "UID";
    QTest::newRow("delete of no card")
        << "delete" << QVariantMap{{"uri", "carddav:/home/friends/none.vcf"}} << "no such card";
    // The registry asks every source to delete every contact: another
    // source's contact is refused without a word.
    QTest::newRow("delete of another source's contact")
        << "delete" << QVariantMap{{"uri", "vcard:/personal/contacts.vcf#ann"}} << QString();
}

void CardDavSourceTest::badInput()
{
    QFETCH(QString, operation);
    QFETCH(QVariantMap, properties);
    QFETCH(QString, warning);
    CardDavDataSource source(nullptr, {m_path});
    const auto monitor = source.allContactsMonitor();
    const CardDavCard before = stored(QStringLiteral("ann.vcf"));
    // Set up once the source has loaded, so the count below covers the operation alone.
    AmityTest::WarningRecorder warnings("amity.carddav");
    bool done = true;
    if (operation == QLatin1String("add")) {
        done = source.addContact(properties);
    } else if (operation == QLatin1String("edit")) {
        auto *ann =
            dynamic_cast<Amity::AbstractEditableContact *>(monitor->contacts().value(Ann).data());
        done = ann->setCustomProperty(properties.firstKey(), properties.first());
    } else {
        done = source.deleteContact(properties.value(QStringLiteral("uri")).toString());
    }
    QVERIFY(!done);
    // Exactly one warning for each refusal, or none where the row expects silence.
    QCOMPARE(warnings.warnings().size(), warning.isEmpty() ? 0 : 1);
    QVERIFY2(warning.isEmpty() || warnings.warnings().first().contains(warning),
             qPrintable(warnings.warnings().value(0)));
    // Nothing changed or was lost.
    QCOMPARE(monitor->contacts().size(), 2);
    QCOMPARE(stored(QStringLiteral("ann.vcf")).text, before.text);
    QCOMPARE(stored(QStringLiteral("ann.vcf")).state, CardDavState::Synced);
}

void CardDavSourceTest::firstAccountArrives()
{
    // No copy yet, not even its folder: nothing is served and nothing is made.
    const QString path = m_dir->filePath(QStringLiteral("later/amity/carddav/cache.sqlite"));
    CardDavDataSource source(nullptr, {path});
    const auto monitor = source.allContactsMonitor();
    QVERIFY(monitor->initialFetchSuccess());
    QVERIFY(monitor->contacts().isEmpty());
    QVERIFY(!QFile::exists(path));

    // An account and its first sync bring the copy (another process may do
    // it): its cards appear.
    QSignalSpy added(monitor.data(), &Amity::AllContactsMonitor::contactAdded);
    // QFile::copy() does not create folders, so the first attempt fails while the folder is
    // missing; then mkpath() makes it and the copy is tried again.
    QVERIFY(QFile::copy(m_path, path)
            || (QDir().mkpath(QFileInfo(path).absolutePath()) && QFile::copy(m_path, path)));
    // Stands for the other process: the notice comes from a separate cache object, and the source
    // hears of it through the event loop, which QTRY_COMPARE keeps running while it waits.
    CardDavCache(path).notifyChanged();
    QTRY_COMPARE(added.count(), 2);
    QCOMPARE(monitor->contacts().size(), 2);
}

QTEST_GUILESS_MAIN(CardDavSourceTest)

#include "tst_carddavsource.moc"
