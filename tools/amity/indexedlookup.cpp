#include "indexedlookup.h"

#include "addressbooks.h"
#include "movejournal.h"
#include "personuri_p.h"
#include "searchterm.h"

#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>
#include <amity/personpluginmanager.h>

#include <carddavcache.h>
#include <carddavstore.h>
#include <vcardcardindex.h>
#include <vcarduri.h>

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <numeric>

namespace AmityTool
{

namespace
{

// What the search reads, then the birthday: one set of keys for every
// command, so that they all keep the same index.
QStringList indexKeys()
{
    return SearchTerm::keys() + QStringList{QStringLiteral("birthday")};
}

SearchTerm::Fields fieldsOf(const QVariantList &values)
{
    SearchTerm::Fields fields;
    SearchTerm::addFields(values, &fields);
    return fields;
}

// The fields of a card as its stored search text and numbers hold them.
SearchTerm::Fields storedFields(const QString &text, const QString &numbers)
{
    SearchTerm::Fields fields;
    fields.texts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    fields.numbers = numbers.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return fields;
}

VCardCardIndex::SearchText searchText()
{
    VCardCardIndex::SearchText text;
    // Names the way the search folds text; a change there must rebuild the index.
    text.version = QStringLiteral("search 2");
    // One line per text and one blank between numbers: a needle never holds
    // either, so it is found in the joined text exactly when in one of them.
    text.text = [](const QVariantList &values) {
        return fieldsOf(values).texts.join(QLatin1Char('\n'));
    };
    text.numbers = [](const QVariantList &values) {
        return fieldsOf(values).numbers.join(QLatin1Char(' '));
    };
    return text;
}

} // namespace

IndexedLookup::IndexedLookup() = default;

IndexedLookup::~IndexedLookup() = default;

namespace
{

// Whether the CardDAV source serves no card: no local copy at all, or one
// whose books are empty (no account, or none synced yet).
bool cardDavServesNothing()
{
    if (!QFileInfo::exists(CardDavCache::defaultPath())) {
        return true;
    }
    CardDavCache cache;
    if (!cache.open()) {
        return false;
    }
    const QVector<CardDavBook> books = cache.books();
    return std::all_of(books.cbegin(), books.cend(),
                       [&cache](const CardDavBook &book) { return cache.cardCount(book.id) == 0; });
}

} // namespace

bool IndexedLookup::available()
{
    // The vCard source, and no other that has contacts: the persons are then
    // the vCard folder's cards and what the store merged of them.
    // Switched off, every command answers from the persons model: for
    // comparing the two, and a way round a fault of the index.
    if (qEnvironmentVariableIsSet("AMITY_NO_LOOKUP_INDEX")) {
        return false;
    }
    // A lookup reads the sources once: no source watches its files (closing
    // a watch can take a scheduler tick or two of the kernel's time).
    QCoreApplication::instance()->setProperty("amityOneShot", true);
    bool vcard = false;
    for (const Amity::BasePersonsDataSource *source :
         Amity::PersonPluginManager::dataSourcePlugins()) {
        const QString id = source->dataSourceId();
        if (id == VCardUri::scheme()) {
            vcard = true;
        } else if (id != CardDavStore::scheme() || !cardDavServesNothing()) {
            return false;
        }
    }
    if (!vcard) {
        return false;
    }
    const QString folder = AddressBooks::folder();
    // A move that a stopped process left half done is ended by the model's
    // way before anything is read.
    if (!QFileInfo(folder).isDir() || !MoveJournal::unfinished().isEmpty()) {
        return false;
    }
    m_index = std::make_unique<VCardCardIndex>(folder, VCardCardIndex::defaultIndexPath(folder),
                                               indexKeys(), searchText());
    // What was changed just now is read again by the next lookup anyway.
    m_index->setHoldsRecentChanges(true);
    return storedPersons();
}

bool IndexedLookup::answer(const std::function<bool()> &lookup,
                           const std::function<bool(const VCardCardIndex::Card &card)> &matches,
                           Values values, QVector<Person> *found)
{
    // Cards the index holds without having recorded them are known to a
    // mended answer only: another lookup looks at the files again.
    if (m_updated && !m_index->holdsUnwrittenChanges()) {
        return lookup();
    }
    // The lookup runs while the files are looked at, on the index as it
    // was; when files changed, it is mended with their cards, or run again.
    bool answered = false;
    QString error;
    if (!m_index->update(&error, [&] { answered = lookup(); })) {
        return false;
    }
    m_updated = true;
    if (m_index->meanwhileSawUpdate()) {
        return answered;
    }
    // A few changed files are quicker to mend with than to search again;
    // a new index (every file changed) is searched.
    constexpr int fewFiles = 256;
    QStringList changed;
    if (answered && m_index->changedSinceMeanwhile(&changed) && changed.size() <= fewFiles
        && mend(changed, matches, values, found)) {
        return true;
    }
    if (m_index->holdsUnwrittenChanges()) {
        // The lookup reads what the index recorded: every change recorded first.
        m_index->setHoldsRecentChanges(false);
        if (!m_index->update(&error)) {
            return false;
        }
    }
    return lookup();
}

bool IndexedLookup::mend(const QStringList &changedFiles,
                         const std::function<bool(const VCardCardIndex::Card &card)> &matches,
                         Values values, QVector<Person> *found)
{
    const QSet<QString> changed(changedFiles.cbegin(), changedFiles.cend());
    // A card of a stored person is matched with the person's other cards:
    // that takes the whole lookup.
    for (auto contact = m_personOfContact.cbegin(); contact != m_personOfContact.cend();
         ++contact) {
        if (changed.contains(AddressBooks::relativeFileOf(contact.key()))) {
            return false;
        }
    }
    QVector<Person> mended;
    mended.reserve(found->size());
    for (Person &person : *found) {
        if (!changed.contains(AddressBooks::relativeFileOf(person.contactUri))) {
            mended.append(std::move(person));
        }
    }
    for (VCardCardIndex::Card &card : m_index->cardsInFiles(changedFiles)) {
        if (!matches(card)) {
            continue;
        }
        const QString name = card.values.value(0).toString();
        if (name.trimmed().isEmpty()) {
            return false; // named by the model's fallbacks
        }
        mended.append({card.uri, card.uri, name,
                       values == Values::All ? std::move(card.values) : QVariantList()});
    }
    sortByName(&mended);
    *found = mended;
    return true;
}

bool IndexedLookup::storedPersons()
{
    // The store's table read as it is now, without the store's machinery
    // (its bus, its writer): a lookup changes nothing.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity/persondb");
    if (!QFileInfo::exists(path)) {
        return true;
    }
    const QString connection = QStringLiteral("amity-lookup-store");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=30000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            ok = query.exec(QStringLiteral("SELECT contactID, personID FROM persons"));
            while (ok && query.next()) {
                const QString contact = query.value(0).toString();
                const QString person = Amity::personUriFor(query.value(1).toString());
                m_personOfContact.insert(contact, person);
                m_contactsOfPerson[person].append(contact);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool IndexedLookup::toPersons(QVector<QString> &&uris, QVector<QVariantList> &&values, Values kept,
                              QVector<Person> *found) const
{
    found->clear();
    found->reserve(uris.size());
    for (int i = 0; i < uris.size(); ++i) {
        const QString name = values.at(i).value(0).toString();
        if (name.trimmed().isEmpty()) {
            return false; // named by the model's fallbacks
        }
        QString &uri = uris[i];
        const QString person = m_personOfContact.value(uri, uri);
        found->append({person, std::move(uri), name,
                       kept == Values::All ? std::move(values[i]) : QVariantList()});
        values[i] = QVariantList();
    }
    uris = QVector<QString>();
    values = QVector<QVariantList>();
    sortByName(found);
    return true;
}

void IndexedLookup::sortByName(QVector<Person> *found)
{
    // As the listing orders persons: by name, ignoring case, then by URI.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(found->size()));
    for (const Person &person : qAsConst(*found)) {
        keys.push_back(collator.sortKey(person.name));
    }
    std::vector<int> order(size_t(found->size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int byName = keys[size_t(a)].compare(keys[size_t(b)]);
        return byName != 0 ? byName < 0 : found->at(a).uri < found->at(b).uri;
    });
    std::vector<QCollatorSortKey>().swap(keys);
    QVector<Person> sorted;
    sorted.reserve(found->size());
    for (const int i : order) {
        sorted.append(std::move((*found)[i]));
    }
    *found = std::move(sorted);
}

namespace
{

// The contacts found, as the vCard source would give them, and no others.
class FoundContactsMonitor : public Amity::AllContactsMonitor
{
public:
    explicit FoundContactsMonitor(const QMap<QString, Amity::AbstractContact::Ptr> &contacts)
        : m_contacts(contacts)
    {
        emitInitialFetchComplete(true);
    }
    QMap<QString, Amity::AbstractContact::Ptr> contacts() override
    {
        return m_contacts;
    }

private:
    const QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
};

class FoundContactsSource : public Amity::BasePersonsDataSource
{
public:
    explicit FoundContactsSource(const QMap<QString, Amity::AbstractContact::Ptr> &contacts)
        : m_contacts(contacts)
    {
    }
    QString dataSourceId() const override
    {
        return VCardUri::scheme();
    }

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        return new FoundContactsMonitor(m_contacts);
    }

private:
    const QMap<QString, Amity::AbstractContact::Ptr> m_contacts;
};

} // namespace

bool IndexedLookup::keepOnly(const QVector<Person> &persons) const
{
    // Each file read once, for all the persons found in it.
    QHash<QString, QStringList> urisOfFile;
    for (const Person &person : persons) {
        urisOfFile[AddressBooks::relativeFileOf(person.contactUri)].append(person.contactUri);
    }
    QMap<QString, Amity::AbstractContact::Ptr> contacts;
    for (auto file = urisOfFile.cbegin(); file != urisOfFile.cend(); ++file) {
        QHash<QString, Amity::AbstractContact::Ptr> inFile;
        for (const auto &contact : m_index->readFile(file.key())) {
            inFile.insert(contact.first, contact.second);
        }
        for (const QString &uri : file.value()) {
            const Amity::AbstractContact::Ptr contact = inFile.value(uri);
            if (!contact) {
                return false; // changed since the index was brought up to date
            }
            contacts.insert(uri, contact);
        }
    }
    Amity::PersonPluginManager::setDataSourcePlugins(
        {{VCardUri::scheme(), new FoundContactsSource(contacts)}});
    return true;
}

QVector<QPair<QString, Amity::AbstractContact::Ptr>>
IndexedLookup::contactsOfFile(const QString &relativePath) const
{
    return m_index->readFile(relativePath);
}

bool IndexedLookup::persons(const SearchTerm &term, QVector<Person> *found, Values kept)
{
    const auto matches = [&term](const VCardCardIndex::Card &card) {
        return term.matches(fieldsOf(card.values));
    };
    return answer([&] { return searchPersons(term, found, kept); }, matches, kept, found);
}

bool IndexedLookup::personsWith(const QString &key, QVector<Person> *found)
{
    const int column = keyIndex(key);
    const auto matches = [column](const VCardCardIndex::Card &card) {
        return card.values.value(column).isValid();
    };
    return answer([&] { return searchPersonsWith(key, found); }, matches, Values::All, found);
}

bool IndexedLookup::searchPersons(const SearchTerm &term, QVector<Person> *found, Values kept) const
{
    QStringList texts;
    QStringList numbers;
    term.candidateNeedles(&texts, &numbers);
    // Single contacts are matched as they come and only what is kept of them
    // stays; the few in stored persons wait for their persons' other contacts.
    QVector<QString> uris;
    QVector<QVariantList> values;
    QVector<VCardCardIndex::Card> inStoredPersons;
    // The stored search text tells whether a single contact matches; only
    // the matches, and the candidates in stored persons, are read in full.
    const auto wanted = [&](const QString &uri, const QString &text, const QString &numbers) {
        return m_personOfContact.contains(uri) || term.matches(storedFields(text, numbers));
    };
    const bool read = m_index->forEachCard(texts, numbers, wanted, [&](VCardCardIndex::Card &card) {
        if (m_personOfContact.contains(card.uri)) {
            inStoredPersons.append(std::move(card));
            return;
        }
        if (term.isEmpty() || term.matches(fieldsOf(card.values))) {
            uris.append(card.uri);
            values.append(kept == Values::All ? std::move(card.values) : card.values.mid(0, 1));
        }
    });
    if (!read) {
        return false;
    }
    // A candidate in a stored person is matched with all of that person's
    // contacts, as the model's person row is.
    QStringList others;
    for (const VCardCardIndex::Card &card : qAsConst(inStoredPersons)) {
        others += m_contactsOfPerson.value(m_personOfContact.value(card.uri));
    }
    QHash<QString, QVariantList> valuesOf;
    for (const VCardCardIndex::Card &card : m_index->cardsByUri(others)) {
        valuesOf.insert(card.uri, card.values);
    }
    QSet<QString> personsSeen;
    for (const VCardCardIndex::Card &card : qAsConst(inStoredPersons)) {
        const QString person = m_personOfContact.value(card.uri);
        if (personsSeen.contains(person)) {
            continue;
        }
        personsSeen.insert(person);
        SearchTerm::Fields fields;
        int present = 0;
        for (const QString &contact : m_contactsOfPerson.value(person)) {
            const auto known = valuesOf.constFind(contact);
            if (known != valuesOf.cend()) {
                SearchTerm::addFields(*known, &fields);
                ++present;
            }
        }
        if (!term.isEmpty() && !term.matches(fields)) {
            continue;
        }
        if (present != 1) {
            return false; // a merged person: the model merges its values
        }
        uris.append(card.uri);
        values.append(kept == Values::All ? card.values : card.values.mid(0, 1));
    }
    return toPersons(std::move(uris), std::move(values), kept, found);
}

bool IndexedLookup::searchPersonsWith(const QString &key, QVector<Person> *found) const
{
    const QVector<VCardCardIndex::Card> cards = m_index->cardsWith(key);
    QVector<QString> uris;
    QVector<QVariantList> values;
    for (const VCardCardIndex::Card &card : cards) {
        const auto person = m_personOfContact.constFind(card.uri);
        if (person != m_personOfContact.cend()) {
            int present = 0;
            const QStringList contacts = m_contactsOfPerson.value(*person);
            present = int(m_index->cardsByUri(contacts).size());
            if (present != 1) {
                return false;
            }
        }
        uris.append(card.uri);
        values.append(card.values);
    }
    return toPersons(std::move(uris), std::move(values), Values::All, found);
}

int IndexedLookup::keyIndex(const QString &key)
{
    return int(indexKeys().indexOf(key));
}

} // namespace AmityTool
