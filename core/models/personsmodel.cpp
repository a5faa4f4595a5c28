#include "personsmodel.h"
#include "personsmodel_p.h"
#include "picturecache_p.h"

#include "amitycore_debug.h"
#include "coreresources_p.h"

#include <amity/basepersonsdatasource.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QImage>
#include <QMap>
#include <QMetaObject>
#include <QPixmap>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace Amity
{

namespace
{

// Top-level indexes carry this internal identifier; child indexes carry the
// key of their person (PersonsModelPrivate::slotKeys).
constexpr quintptr personRowId = quintptr(-1);

QString photoImageProviderUri(const QString &personUri)
{
    return QLatin1String("image://amity-avatar/")
        + QString::fromLatin1(personUri.toUtf8().toBase64()) + QLatin1Char('#')
        + QString::number(QRandomGenerator::system()->generate());
}

// The photo of a contact: its picture as an image, a pixmap or a local image
// file, whichever it converts to first; the placeholder avatar otherwise.
// Files go through the picture cache, which refuses what could block or
// exhaust the reader and reads a file only when it changed.
QVariant pictureForContact(const AbstractContact::Ptr &contact)
{
    const QVariant picture = contact->customProperty(AbstractContact::PictureProperty);
    if (picture.canConvert<QImage>()) {
        const QImage image = picture.value<QImage>();
        if (!image.isNull()) {
            return image;
        }
    } else if (picture.canConvert<QPixmap>()) {
        const QPixmap pixmap = picture.value<QPixmap>();
        if (!pixmap.isNull()) {
            return pixmap;
        }
    } else if (picture.canConvert<QUrl>()) {
        const QPixmap pixmap = PictureCache::pixmap(picture.toUrl());
        if (!pixmap.isNull()) {
            return pixmap;
        }
    }
    return QPixmap(placeholderAvatarPath());
}

// What a freed slot holds until compaction: one shared empty person, so a
// removal allocates nothing.
const MetaContact &freedSlotPerson()
{
    static const MetaContact empty;
    return empty;
}

QMap<QString, AbstractContact::Ptr> singleContactMap(const QString &contactUri,
                                                     const AbstractContact::Ptr &contact)
{
    QMap<QString, AbstractContact::Ptr> map;
    map.insert(contactUri, contact);
    return map;
}

// A contact of a stored person, for the load's ordered walk. The view keeps
// the sort from reading each hash node again: it goes straight to the
// characters.
struct StoredContact
{
    QStringView contactUri;
    // The store's string of the URI, kept only for a contact the source does
    // not list: a listed one keeps the source's string instead.
    const QString *storedUri;
    int person;
    uint code;
    // Characters of the URI behind the prefix that all stored URIs share,
    // packed so that comparing two keys orders them as their URIs, up to ties.
    quint64 key;
};

// The longest prefix that every URI of @p contacts starts with.
qsizetype commonPrefixLength(const QVector<StoredContact> &contacts)
{
    if (contacts.isEmpty()) {
        return 0;
    }
    const QStringView first = contacts.constFirst().contactUri;
    qsizetype length = first.size();
    for (const StoredContact &contact : contacts) {
        const QStringView uri = contact.contactUri;
        qsizetype same = 0;
        const qsizetype end = std::min(length, uri.size());
        while (same < end && uri[same] == first[same]) {
            ++same;
        }
        length = same;
    }
    return length;
}

// The @p count code units of @p uri from @p from on, @p bits each, the first
// one highest; a missing one is 0, so a URI that ends first orders first. A
// real 0 ties with a missing one, and a tie is settled by the URIs themselves,
// so the keys never order two URIs against their order. @p widest gets the
// largest code unit seen.
quint64 packedKey(QStringView uri, qsizetype from, int count, int bits, ushort *widest)
{
    quint64 key = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = from + i;
        const ushort unit = at < uri.size() ? uri[at].unicode() : 0;
        *widest = std::max(*widest, unit);
        key = (key << bits) | unit;
    }
    return key;
}

// Sorts @p contacts by URI, as a QMap orders its keys. The URIs share a long
// prefix (a source's scheme and folder), so comparing two of them reads both
// strings, which at 30,000 stored contacts have left the cache: most
// comparisons are settled by the keys, read from the vector itself. Eight
// characters when all of them are Latin-1 (typical URIs), four otherwise.
void sortByUri(QVector<StoredContact> *contacts)
{
    const qsizetype prefix = commonPrefixLength(*contacts);
    ushort widest = 0;
    for (StoredContact &contact : *contacts) {
        contact.key = packedKey(contact.contactUri, prefix, 8, 8, &widest);
    }
    if (widest > 0xff) {
        for (StoredContact &contact : *contacts) {
            contact.key = packedKey(contact.contactUri, prefix, 4, 16, &widest);
        }
    }
    std::sort(contacts->begin(), contacts->end(),
              [](const StoredContact &a, const StoredContact &b) {
                  if (a.key != b.key) {
                      return a.key < b.key;
                  }
                  return a.contactUri < b.contactUri;
              });
}

// How many stored contacts ahead the load's walk fetches their personOfContact entries.
constexpr int storedLookahead = 2;

// How many contacts of the source's map the load's walk fetches ahead.
constexpr int walkLookahead = 8;

// Starts fetching what the load's walk reads of the contact at @p it: its
// URI's characters and its contact object (whose reference count a copy of
// its pointer changes).
void prefetchContact(QMap<QString, AbstractContact::Ptr>::const_iterator it)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(it.key().constData());
    __builtin_prefetch(it.value().constData());
#else
    Q_UNUSED(it)
#endif
}

void warnOfNullContact(const QString &contactUri)
{
    qCWarning(AMITY_LOG) << "Source listed a contact without a contact object:" << contactUri;
}

// A source that lists a URI without a contact object has nothing to show for it.
void dropNullContacts(QMap<QString, AbstractContact::Ptr> *contacts)
{
    // Looked for without writing first: erasing detaches the map, which is
    // the source's own and large, and nearly always holds no null contact.
    const QMap<QString, AbstractContact::Ptr> &readOnly = *contacts;
    if (std::none_of(readOnly.cbegin(), readOnly.cend(),
                     [](const AbstractContact::Ptr &c) { return !c; })) {
        return;
    }
    for (auto it = contacts->begin(); it != contacts->end();) {
        if (it.value()) {
            ++it;
            continue;
        }
        warnOfNullContact(it.key());
        it = contacts->erase(it);
    }
}

} // namespace

PersonsModelPrivate::PersonsModelPrivate(PersonsModel *model)
    : q(model)
{
}

PersonsModelPrivate::~PersonsModelPrivate() = default;

PersonsModel::PersonsModel(QObject *parent)
    : QAbstractItemModel(parent)
    , d_ptr(new PersonsModelPrivate(this))
{
    Q_D(PersonsModel);
    const QList<BasePersonsDataSource *> sources = PersonPluginManager::dataSourcePlugins();
    for (BasePersonsDataSource *source : sources) {
        const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
        if (monitor->isInitialFetchComplete()) {
            // Counted from the event loop, so that modelInitialized() never
            // fires before the caller could connect to it.
            const AllContactsMonitor *fetched = monitor.data();
            const bool success = monitor->initialFetchSuccess();
            QMetaObject::invokeMethod(
                d, [d, fetched, success] { d->monitorFetched(fetched, success); },
                Qt::QueuedConnection);
        } else {
            connect(monitor.data(), &AllContactsMonitor::initialFetchComplete, d,
                    &PersonsModelPrivate::onMonitorInitialFetchComplete);
        }
        d->monitors.append(monitor);
    }

    d->onContactsFetched();

    PersonManager *store = PersonManager::instance();
    connect(store, &PersonManager::contactAddedToPerson, d,
            &PersonsModelPrivate::onAddContactToPerson);
    connect(store, &PersonManager::contactRemovedFromPerson, d,
            &PersonsModelPrivate::onRemoveContactsFromPerson);

    registerCoreResources();
}

// The private record goes with the members, before the base class: it holds
// persistent indexes of this model.
PersonsModel::~PersonsModel() = default;

void PersonsModelPrivate::onContactsFetched()
{
    // A source's null contacts are dropped before its map meets another
    // source's, so that a null one never hides the other source's contact.
    // With one source the walk below drops them: a walk of its own over a map
    // of 100,000 contacts would wait for every one of its nodes once more.
    const bool oneSource = monitors.size() == 1;
    QMap<QString, AbstractContact::Ptr> contacts;
    for (const QSharedPointer<AllContactsMonitor> &monitor : qAsConst(monitors)) {
        QMap<QString, AbstractContact::Ptr> sourceContacts = monitor->contacts();
        if (!oneSource) {
            dropNullContacts(&sourceContacts);
        }
        if (contacts.isEmpty()) {
            contacts = sourceContacts;
            continue;
        }
        // A URI reported by two sources keeps the later source's contact.
        for (auto it = sourceContacts.constBegin(); it != sourceContacts.constEnd(); ++it) {
            contacts.insert(it.key(), it.value());
        }
    }

    // Every contact is handled once: a stored person takes the contacts it
    // lists, and the contacts that no stored person lists become persons of
    // their own. The map is only read, so with one source it is the source's
    // own map, shared rather than copied. A multi-hash keeps the entries of
    // one key together, so every person is assembled in one run.
    const QMultiHash<QString, QString> stored = PersonManager::instance()->allPersons();
    personOfContact.reserve(stored.size());
    storedContactCodes.resetFor(stored.size());

    // The stored contacts, sorted like the map's keys, are matched with the
    // map in one ordered walk of both. Looking each one up in the map instead
    // descends through nodes whose keys have left the cache, and checking
    // every contact of the map against personOfContact hashes every URI: at
    // 100,000 contacts those look-ups took half of the load.
    QVector<QString> personUris;
    QVector<StoredContact> storedContacts;
    storedContacts.reserve(stored.size());
    for (auto it = stored.constBegin(); it != stored.constEnd();) {
        const QString &personUri = it.key();
        // A stored person's slot, numbered as the model's rows are: an int.
        const auto person = int(personUris.size());
        personUris.append(personUri);
        for (; it != stored.constEnd() && it.key() == personUri; ++it) {
            const uint code = uriHashCode(it.value());
            storedContactCodes.insert(code);
            storedContacts.append({QStringView(it.value()), &it.value(), person, code, 0});
        }
    }
    sortByUri(&storedContacts);

    // Every person is built during the walk, in its final slot, while the
    // map's key and contact are in the cache: at 100,000 contacts the map no
    // longer fits the caches, so a second pass over the contacts would miss
    // again on every one. The stored persons take the first slots, in the
    // hash's order, with their lists sized from the stored contacts; the
    // contacts of no stored person follow in URI order. A stored person none
    // of whose contacts is present frees its slot afterwards.
    Q_ASSERT(persons.isEmpty());
    const auto storedPersonCount = int(personUris.size()); // slots, as the rows: ints
    reserveRows(storedPersonCount + std::max(0, int(contacts.size()) - int(storedContacts.size())));
    QVector<int> storedCounts(storedPersonCount, 0);
    for (const StoredContact &storedContact : qAsConst(storedContacts)) {
        ++storedCounts[storedContact.person];
    }
    for (int person = 0; person < storedPersonCount; ++person) {
        auto *record = new MetaContactData;
        record->personUri = personUris.at(person);
        if (storedCounts.at(person) > 1) {
            record->contactUris.reserve(storedCounts.at(person));
            record->contacts.reserve(storedCounts.at(person));
        }
        persons.append(MetaContact(record));
        personSlots.insert(record->personUri, takeSlot());
    }
    // The insertion of each person's slot waits for the next person, so that
    // the table's entry, nearly always a cache miss at this size, is fetched
    // while the walk reads the map.
    const QString *pendingUri = nullptr;
    uint pendingCode = 0;
    int pendingSlot = -1;
    auto nextStored = storedContacts.cbegin();
    // Every stored contact gets its entry in personOfContact as the walk
    // passes it, in URI order, so that a listed one keeps the source's string.
    const auto keepStoredPerson = [&](const QString &contactUri, const StoredContact &contact) {
        personOfContact.insert(contactUri, contact.code, personUris.at(contact.person));
        const qsizetype ahead = &contact - storedContacts.constData() + storedLookahead;
        if (ahead < storedContacts.size()) {
            personOfContact.prefetch(storedContacts.at(ahead).code);
        }
    };
    // A second iterator runs a few contacts ahead and starts fetching their
    // URIs' characters and contact objects, so that the walk does not wait
    // for each of them in turn.
    auto ahead = contacts.constBegin();
    for (int i = 0; i < walkLookahead && ahead != contacts.constEnd(); ++i) {
        prefetchContact(ahead);
        ++ahead;
    }
    for (auto it = contacts.constBegin(); it != contacts.constEnd(); ++it) {
        if (ahead != contacts.constEnd()) {
            prefetchContact(ahead);
            ++ahead;
        }
        if (!it.value()) {
            warnOfNullContact(it.key());
            continue;
        }
        // One comparison per step: the URIs are long and share their prefix.
        int order = 1;
        while (nextStored != storedContacts.cend()
               && (order = nextStored->contactUri.compare(it.key())) < 0) {
            keepStoredPerson(*nextStored->storedUri, *nextStored);
            ++nextStored;
        }
        if (nextStored != storedContacts.cend() && order == 0) {
            // The source's string, which the model holds anyway, rather than
            // a copy of it that only the store's row made.
            keepStoredPerson(it.key(), *nextStored);
            // A contact URI is stored once (the table's UNIQUE constraint).
            // In URI order, as a person built from a map lists its contacts.
            MetaContactData *record = persons[nextStored->person].d.data();
            if (storedCounts.at(nextStored->person) == 1) {
                record->soleContactUri = it.key();
                record->personAddressee = it.value();
                record->sole = true;
            } else {
                record->contactUris.append(it.key());
                record->contacts.append(it.value());
            }
            ++nextStored;
        } else {
            persons.append(MetaContact(it.key(), it.value()));
            const uint code = UriHash<int>::codeOf(it.key());
            personSlots.prefetch(code);
            if (pendingUri) {
                personSlots.insert(*pendingUri, pendingCode, pendingSlot);
            }
            pendingUri = &it.key();
            pendingCode = code;
            pendingSlot = takeSlot();
        }
    }
    if (pendingUri) {
        personSlots.insert(*pendingUri, pendingCode, pendingSlot);
    }
    for (; nextStored != storedContacts.cend(); ++nextStored) {
        keepStoredPerson(*nextStored->storedUri, *nextStored);
    }
    for (int person = 0; person < storedPersonCount; ++person) {
        if (persons.at(person).isValid()) {
            // Builds the merged view, or packs a person of one present contact.
            persons[person].reload();
        } else {
            // A contact of no stored person whose URI is this person's URI
            // took the entry, as the last insertion does; it keeps it.
            const int *slot = personSlots.find(personUris.at(person));
            if (slot && *slot == person) {
                personSlots.remove(personUris.at(person));
            }
            persons[person] = freedSlotPerson();
            rowSlots.release(person);
        }
    }
    if (rowSlots.compactionDue()) {
        compactSlots();
    }

    // Announced as one insertion: nobody can be connected to a model that is
    // still being constructed, and one insertion costs the views less.
    if (rowSlots.rowCount() > 0) {
        q->beginInsertRows(QModelIndex(), 0, rowSlots.rowCount() - 1);
        q->endInsertRows();
    }

    connectMonitors();
}

void PersonsModelPrivate::connectMonitors()
{
    for (const QSharedPointer<AllContactsMonitor> &monitor : qAsConst(monitors)) {
        connect(monitor.data(), &AllContactsMonitor::contactAdded, this,
                &PersonsModelPrivate::onContactAdded);
        connect(monitor.data(), &AllContactsMonitor::contactChanged, this,
                &PersonsModelPrivate::onContactChanged);
        connect(monitor.data(), &AllContactsMonitor::contactRemoved, this,
                &PersonsModelPrivate::onContactRemoved);
    }
}

void PersonsModelPrivate::onMonitorInitialFetchComplete(bool success)
{
    monitorFetched(qobject_cast<const AllContactsMonitor *>(sender()), success);
}

void PersonsModelPrivate::monitorFetched(const AllContactsMonitor *monitor, bool success)
{
    // Counted per monitor: a source that reports its first fetch again must
    // not stand in for one that has not reported yet.
    if (initialized || fetchedMonitors.contains(monitor)) {
        return;
    }
    fetchedMonitors.insert(monitor);
    if (!success) {
        fetchFailed = true;
    }
    if (fetchedMonitors.size() == monitors.size()) {
        initialized = true;
        Q_EMIT q->modelInitialized(!fetchFailed);
    }
}

void PersonsModelPrivate::addPerson(MetaContact person)
{
    const uint code = uriHashCode(recordOf(person).personUri);
    addPerson(std::move(person), code);
}

void PersonsModelPrivate::addPerson(MetaContact person, uint code)
{
    const int row = rowSlots.rowCount();
    q->beginInsertRows(QModelIndex(), row, row);
    personSlots.insert(recordOf(person).personUri, code, takeSlot());
    persons.append(std::move(person));
    q->endInsertRows();
}

void PersonsModelPrivate::reserveRows(int count)
{
    persons.reserve(persons.size() + count);
    personSlots.reserve(personSlots.size() + count);
    rowSlots.reserve(rowSlots.slotCount() + count);
    if (!keysAreSlots) {
        slotKeys.reserve(slotKeys.size() + count);
    }
}

int PersonsModelPrivate::rowOfContactsPerson(const QString &contactUri, QString *personUri) const
{
    return rowOfContactsPerson(contactUri, uriHashCode(contactUri), personUri);
}

int PersonsModelPrivate::rowOfContactsPerson(const QString &contactUri, uint code,
                                             QString *personUri) const
{
    personSlots.prefetch(code);
    const QString *stored = storedPersonOf(contactUri, code);
    if (stored) {
        *personUri = *stored;
        return rowOfPerson(*stored);
    }
    *personUri = contactUri;
    return rowOfPerson(contactUri, code);
}

void PersonsModelPrivate::setPersonOfContact(const QString &contactUri, uint code,
                                             const QString &personUri)
{
    personOfContact.insert(contactUri, code, personUri);
    if (!storedContactCodes.isCrowded()) {
        storedContactCodes.insert(code);
        return;
    }
    // Twice the room, so that the codes are inserted again only after as
    // many more stored contacts as there are.
    storedContactCodes.resetFor(personOfContact.size() * 2);
    personOfContact.forEachCode([this](uint stored) { storedContactCodes.insert(stored); });
}

const QString *PersonsModelPrivate::storedPersonOf(const QString &contactUri, uint code) const
{
    return storedContactCodes.mayContain(code) ? personOfContact.find(contactUri, code) : nullptr;
}

int PersonsModelPrivate::rowOfPerson(const QString &personUri) const
{
    return rowOfPerson(personUri, uriHashCode(personUri));
}

int PersonsModelPrivate::rowOfPerson(const QString &personUri, uint code) const
{
    const int *slot = personSlots.find(personUri, code);
    return slot ? rowSlots.rowOfSlot(*slot) : -1;
}

int PersonsModelPrivate::takeSlot()
{
    if (!keysAreSlots) {
        slotKeys.append(nextPersonKey);
    }
    ++nextPersonKey;
    return rowSlots.append();
}

quintptr PersonsModelPrivate::keyOfSlot(int slot) const
{
    return keysAreSlots ? quintptr(slot) : slotKeys.at(slot);
}

quintptr PersonsModelPrivate::keyOfRow(int row) const
{
    Q_ASSERT(row >= 0 && row < personCount());
    return keyOfSlot(rowSlots.slotOfRow(row));
}

int PersonsModelPrivate::rowOfKey(quintptr key) const
{
    int slot = -1;
    if (keysAreSlots) {
        slot = key < quintptr(rowSlots.slotCount()) ? int(key) : -1;
    } else if (key < quintptr(slotKeys.size()) && slotKeys.at(int(key)) == key) {
        // Keys below the first compaction's free slots are still their slots.
        slot = int(key);
    } else {
        const auto it = std::lower_bound(slotKeys.cbegin(), slotKeys.cend(), key);
        if (it != slotKeys.cend() && *it == key) {
            slot = int(it - slotKeys.cbegin());
        }
    }
    return rowSlots.isUsed(slot) ? rowSlots.rowOfSlot(slot) : -1;
}

int PersonsModelPrivate::personCount() const
{
    return rowSlots.rowCount();
}

const MetaContact &PersonsModelPrivate::personAt(int row) const
{
    Q_ASSERT(row >= 0 && row < personCount());
    return persons.at(rowSlots.slotOfRow(row));
}

MetaContact &PersonsModelPrivate::personAt(int row)
{
    Q_ASSERT(row >= 0 && row < personCount());
    return persons[rowSlots.slotOfRow(row)];
}

QVariant PersonsModelPrivate::dataForContact(const QString &personUri,
                                             const AbstractContact::Ptr &contact, int role) const
{
    if (!contact) {
        return QVariant();
    }
    switch (role) {
    case PersonsModel::FormattedNameRole:
        return contact->customProperty(AbstractContact::NameProperty);
    case PersonsModel::PhotoRole:
        return pictureForContact(contact);
    case PersonsModel::PersonUriRole:
        return personUri;
    case PersonsModel::PersonVCardRole:
        return QVariant::fromValue(contact);
    case PersonsModel::ContactsVCardRole: {
        const int row = rowOfPerson(personUri);
        return QVariant::fromValue(row < 0 ? AbstractContact::List() : personAt(row).contacts());
    }
    case PersonsModel::GroupsRole:
        return contact->customProperty(AbstractContact::GroupsProperty);
    case PersonsModel::PhoneNumberRole:
        return contact->customProperty(AbstractContact::PhoneNumberProperty);
    case PersonsModel::PhotoImageProviderUri:
        return photoImageProviderUri(personUri);
    default:
        return QVariant();
    }
}

void PersonsModelPrivate::personChanged(const QString &personUri)
{
    const int row = rowOfPerson(personUri);
    if (row < 0) {
        return;
    }
    const QModelIndex index = q->index(row, 0);
    Q_EMIT q->dataChanged(index, index);
}

void PersonsModelPrivate::removePerson(const QString &personUri)
{
    const int *found = personSlots.find(personUri);
    if (!found) {
        return;
    }
    const int slot = *found;
    const int row = rowSlots.rowOfSlot(slot);
    q->beginRemoveRows(QModelIndex(), row, row);
    personSlots.remove(personUri);
    persons[slot] = freedSlotPerson();
    rowSlots.release(slot);
    q->endRemoveRows();
    if (rowSlots.compactionDue()) {
        compactSlots();
    }
}

void PersonsModelPrivate::compactSlots()
{
    // Rows do not change here, only the slots behind them.
    QVector<MetaContact> compacted;
    QVector<quintptr> compactedKeys;
    compacted.reserve(rowSlots.rowCount());
    compactedKeys.reserve(rowSlots.rowCount());
    for (int row = 0; row < rowSlots.rowCount(); ++row) {
        const int slot = rowSlots.slotOfRow(row);
        const MetaContact &person = persons.at(slot);
        personSlots.insert(person.id(), row); // compacted in row order: the slot is the row
        compacted.append(person);
        compactedKeys.append(keyOfSlot(slot));
    }
    persons = compacted;
    slotKeys = compactedKeys;
    keysAreSlots = false;
    rowSlots.reset(rowSlots.rowCount());
}

void PersonsModelPrivate::takeContactOutOfRow(int row, int position, const QString &contactUri)
{
    Q_ASSERT(position >= 0 && position < recordOf(personAt(row)).contactCount());
    const QString personUri = personAt(row).id();
    q->beginRemoveRows(q->index(row, 0), position, position);
    personAt(row).removeContact(contactUri);
    q->endRemoveRows();

    if (personAt(row).isValid()) {
        personChanged(personUri);
    } else {
        removePerson(personUri);
    }
}

void PersonsModelPrivate::appendContactToRow(int row, const QString &contactUri,
                                             const AbstractContact::Ptr &contact)
{
    const int position = recordOf(personAt(row)).contactCount();
    q->beginInsertRows(q->index(row, 0), position, position);
    personAt(row).insertContact(contactUri, contact);
    q->endInsertRows();
    personChanged(personAt(row).id());
}

void PersonsModelPrivate::onContactAdded(const QString &contactUri,
                                         const AbstractContact::Ptr &contact)
{
    if (!contact) {
        qCWarning(AMITY_LOG) << "Source emitted contactAdded without a contact for" << contactUri;
        return;
    }
    const uint code = uriHashCode(contactUri);
    personSlots.prefetch(code);
    const QString *stored = storedPersonOf(contactUri, code);
    int row = -1;
    if (!stored) {
        // A contact of no stored person, nearly every contact a source adds,
        // is a person of its own under its own URI. Its record is built while
        // the slot table's entry is on its way (a cache miss at 100,000
        // persons), and dropped again in the rare case that the URI has a row.
        MetaContact person(contactUri, contact);
        row = rowOfPerson(contactUri, code);
        if (row < 0) {
            addPerson(std::move(person), code);
            return;
        }
    } else {
        row = rowOfPerson(*stored);
        if (row < 0) {
            // The first present contact of a stored person founds its row.
            addPerson(MetaContact(*stored, singleContactMap(contactUri, contact)));
            return;
        }
    }
    if (recordOf(personAt(row)).positionOf(contactUri) >= 0) {
        qCWarning(AMITY_LOG) << "Source emitted contactAdded for a contact we already know about "
                             << contactUri;
        onContactChanged(contactUri, contact);
        return;
    }
    appendContactToRow(row, contactUri, contact);
}

void PersonsModelPrivate::onContactChanged(const QString &contactUri,
                                           const AbstractContact::Ptr &contact)
{
    QString personUri;
    const int row = rowOfContactsPerson(contactUri, &personUri);
    if (row < 0) {
        return;
    }
    // The person keeps the contact object it holds; the change shows through
    // that object, which the data source changed in place.
    const int position = personAt(row).updateContact(contactUri, contact);
    if (position >= 0) {
        const QModelIndex contactIndex = q->index(position, 0, q->index(row, 0));
        Q_EMIT q->dataChanged(contactIndex, contactIndex);
    }
    personChanged(personUri);
}

void PersonsModelPrivate::onContactRemoved(const QString &contactUri)
{
    QString personUri;
    const int row = rowOfContactsPerson(contactUri, &personUri);
    if (row < 0) {
        return;
    }
    const int position = recordOf(personAt(row)).positionOf(contactUri);
    if (position < 0) {
        return;
    }
    // personOfContact keeps its entry: the stored association outlives the
    // contact, which rejoins its person when it comes back.
    takeContactOutOfRow(row, position, contactUri);
}

void PersonsModelPrivate::onAddContactToPerson(const QString &contactUri,
                                               const QString &newPersonUri)
{
    QString oldPersonUri;
    const uint code = uriHashCode(contactUri);
    const int oldRow = rowOfContactsPerson(contactUri, code, &oldPersonUri);
    setPersonOfContact(contactUri, code, newPersonUri);
    if (oldRow < 0) {
        return;
    }
    const int position = recordOf(personAt(oldRow)).positionOf(contactUri);
    if (position < 0) {
        return;
    }
    const AbstractContact::Ptr contact = recordOf(personAt(oldRow)).contactAt(position);
    takeContactOutOfRow(oldRow, position, contactUri);

    const int newRow = rowOfPerson(newPersonUri);
    if (newRow >= 0) {
        appendContactToRow(newRow, contactUri, contact);
    } else {
        addPerson(MetaContact(newPersonUri, singleContactMap(contactUri, contact)));
    }
}

void PersonsModelPrivate::onRemoveContactsFromPerson(const QString &contactUri)
{
    QString personUri;
    const int row = rowOfContactsPerson(contactUri, &personUri);
    const int position = row < 0 ? -1 : recordOf(personAt(row)).positionOf(contactUri);
    if (position < 0) {
        personOfContact.remove(contactUri);
        return;
    }
    const AbstractContact::Ptr contact = recordOf(personAt(row)).contactAt(position);
    personOfContact.remove(contactUri);
    takeContactOutOfRow(row, position, contactUri);
    addPerson(MetaContact(contactUri, contact));
}

// Indexes that outlived their rows (a QML delegate or a queued call may hold
// one after the rows went) are answered with nothing, as documented; so the
// overrides assert only what no index of this model can be: an index of
// another model or one with a negative row or column.
QModelIndex PersonsModel::index(int row, int column, const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent, CheckIndexOption::DoNotUseParent));
    if (row < 0 || column < 0 || row >= rowCount(parent)) {
        return QModelIndex();
    }
    if (!parent.isValid()) {
        return createIndex(row, column, personRowId);
    }
    Q_D(const PersonsModel);
    return createIndex(row, column, d->keyOfRow(parent.row()));
}

QModelIndex PersonsModel::parent(const QModelIndex &child) const
{
    // Checking the parent here would call this function again.
    Q_ASSERT(checkIndex(child, CheckIndexOption::DoNotUseParent));
    Q_D(const PersonsModel);
    if (!child.isValid() || child.internalId() == personRowId) {
        return QModelIndex();
    }
    const int row = d->rowOfKey(child.internalId());
    return row < 0 ? QModelIndex() : createIndex(row, 0, personRowId);
}

int PersonsModel::rowCount(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent, CheckIndexOption::DoNotUseParent));
    Q_D(const PersonsModel);
    if (!parent.isValid()) {
        return d->personCount();
    }
    if (parent.internalId() != personRowId) {
        return 0;
    }
    if (parent.row() >= d->personCount()) {
        return 0;
    }
    return PersonsModelPrivate::recordOf(d->personAt(parent.row())).contactCount();
}

int PersonsModel::columnCount(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent, CheckIndexOption::DoNotUseParent));
    Q_UNUSED(parent)
    return 1;
}

QVariant PersonsModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::DoNotUseParent));
    Q_D(const PersonsModel);
    if (role < 0 || (role > Qt::DecorationRole && role < Qt::UserRole)) {
        return QVariant();
    }
    if (!index.isValid() || index.model() != this || index.row() < 0) {
        return QVariant();
    }
    if (index.internalId() == personRowId) {
        if (index.row() >= d->personCount()) {
            return QVariant();
        }
        const MetaContact &person = d->personAt(index.row());
        return d->dataForContact(person.id(), person.personAddressee(), role);
    }
    // A contact row; its internal identifier is the key of its person.
    const int personRow = d->rowOfKey(index.internalId());
    if (personRow < 0) {
        return QVariant();
    }
    const MetaContact &person = d->personAt(personRow);
    const MetaContactData &record = PersonsModelPrivate::recordOf(person);
    if (index.row() >= record.contactCount()) {
        return QVariant();
    }
    if (role == ContactsVCardRole) {
        return QVariant::fromValue(AbstractContact::List());
    }
    return d->dataForContact(record.personUri, record.contactAt(index.row()), role);
}

QHash<int, QByteArray> PersonsModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(PersonUriRole, QByteArrayLiteral("personUri"));
    names.insert(PersonVCardRole, QByteArrayLiteral("personVCard"));
    names.insert(ContactsVCardRole, QByteArrayLiteral("contactsVCard"));
    names.insert(PhoneNumberRole, QByteArrayLiteral("phoneNumber"));
    names.insert(PhotoImageProviderUri, QByteArrayLiteral("photoImageProviderUri"));
    return names;
}

QModelIndex PersonsModel::indexForPersonUri(const QString &personUri) const
{
    Q_D(const PersonsModel);
    const int row = d->rowOfPerson(personUri);
    return row < 0 ? QModelIndex() : index(row, 0);
}

QVariant PersonsModel::get(int row, int role) const
{
    return data(index(row, 0), role);
}

QVariant PersonsModel::contactCustomProperty(const QModelIndex &index, const QString &key) const
{
    Q_D(const PersonsModel);
    const bool personRow = index.internalId() == personRowId;
    const int personRowNumber = personRow ? index.row() : d->rowOfKey(index.internalId());
    const bool isRow = index.isValid() && index.model() == this && personRowNumber >= 0
        && personRowNumber < d->personCount()
        && (personRow || index.row() < rowCount(index.parent()));
    if (!isRow) {
        qCWarning(AMITY_LOG)
            << "contactCustomProperty called with an index that is no row of this model" << index;
        return QVariant();
    }
    const MetaContact &person = d->personAt(personRowNumber);
    const AbstractContact::Ptr contact = personRow
        ? person.personAddressee()
        : PersonsModelPrivate::recordOf(person).contactAt(index.row());
    return contact ? contact->customProperty(key) : QVariant();
}

bool PersonsModel::isInitialized() const
{
    Q_D(const PersonsModel);
    return d->initialized;
}

} // namespace Amity
