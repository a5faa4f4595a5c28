/*
 * Connects applications to the change history: it forwards reads, undo and settings to the
 * HistoryStore of one person store and turns the outcome into translated sentences. Where there is
 * no such HistoryStore, reads come back empty or 0 and changes report failure. Code that writes
 * cards enters through the static recording functions, which use the shared PersonManager and
 * refuse other threads. News of a change comes back over the session bus through a listener
 * object, or from the store itself through its list of histories. A Batch brackets a run of
 * changes so that they share one entry.
 */
#include "history.h"
#include "historycardstore.h"

#include "amitycore_debug.h"
#include "historystore_p.h"
#include "personmanager.h"
#include "personmanager_p.h"

#include <amity/translation.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

namespace Amity
{

namespace
{
// One text for one, another for more: the catalogues hold both.
QString counted(int count, const char *one, const char *many)
{
    // A count of 0 takes the text for many, as in "0 merges". The text for one has its number
    // written into it, so no argument is passed.
    return count == 1 ? translate(one) : translate(many, count);
}

// The summary's words for each kind of operation an entry counts.
QString countText(const QString &kind, int count)
{
    if (kind == QLatin1String("merge")) {
        return counted(count, "1 merge", "%1 merges");
    }
    if (kind == QLatin1String("unmerge")) {
        return counted(count, "1 unmerge", "%1 unmerges");
    }
    if (kind == QLatin1String("dissolve")) {
        return counted(count, "1 person dissolved", "%1 persons dissolved");
    }
    if (kind == QLatin1String("keepApart")) {
        return counted(count, "1 decision to keep apart", "%1 decisions to keep apart");
    }
    if (kind == QLatin1String("clearKeptApart")) {
        return counted(count, "1 decision to keep apart cleared",
                       "%1 decisions to keep apart cleared");
    }
    if (kind == QLatin1String("cardAdded")) {
        return counted(count, "1 card added", "%1 cards added");
    }
    if (kind == QLatin1String("cardChanged")) {
        return counted(count, "1 card changed", "%1 cards changed");
    }
    if (kind == QLatin1String("cardDeleted")) {
        return counted(count, "1 card deleted", "%1 cards deleted");
    }
    // A kind without a text of its own is shown by its stored name: a count of 3 for "import"
    // gives "3 import".
    return QStringLiteral("%1 %2").arg(count).arg(kind);
}
} // namespace

bool HistoryEntry::isValid() const
{
    // A default-constructed entry has the number 0, which is how entry() and lastUndoable() report
    // that they found nothing.
    return id > 0;
}

bool HistoryEntry::isUndone() const
{
    // Undoing the undo clears this number again, so an entry can go back from undone to not
    // undone.
    return undoneBy > 0;
}

bool HistoryEntry::isUndo() const
{
    return !undoes.isEmpty();
}

QString HistoryEntry::summary() const
{
    if (isUndo()) {
        if (undoes.size() == 1) {
            return translate("undo of %1", undoes.constFirst());
        }
        return translate("undo of %1 changes", int(undoes.size()));
    }
    // The main kind first: a bulk merge is "312 merges", whatever else it did.
    QStringList parts;
    // With the operation "merge" and the counts cardChanged=1 and merge=1, the result is "1 merge,
    // 1 card changed". An entry named "card" has no count under that name, so the order of the map
    // decides: "1 card changed, 1 merge".
    const auto mainKind = counts.constFind(operation);
    if (mainKind != counts.cend()) {
        parts << countText(mainKind.key(), mainKind.value());
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() != operation) {
            parts << countText(it.key(), it.value());
        }
    }
    // An entry without counts still needs a line in a list, so its bare operation name is used.
    if (parts.isEmpty()) {
        return operation;
    }
    return parts.join(QStringLiteral(", "));
}

QString HistoryUndoResult::message() const
{
    switch (status) {
    case Done:
        return counted(int(undone.size()), "Undid 1 change", "Undid %1 changes");
    case NothingToUndo:
        return translate("There is nothing to undo");
    case AlreadyUndone:
        return translate("The change was undone already");
    case HasDependents:
        return counted(int(dependents.size()), "1 later change changes the same persons or cards",
                       "%1 later changes change the same persons or cards");
    case CardChanged:
        return translate("Nothing was undone: the card %1 (%2) changed after change %3",
                         changedCardUri, changedCardPath, changedCardEntry);
    case PersonChanged:
        return translate("Nothing was undone: the person of %1 changed outside the history",
                         changedContact);
    case Failed:
        return translate("Nothing was undone: %1", errorString);
    }
    // The switch has no default branch, so a status outside the enumeration ends here with a null
    // string.
    return QString();
}

class HistoryPrivate
{
public:
    PersonManager *store = nullptr;

    // Asked anew at each use instead of being kept. The result may be null, so callers test it
    // first.
    HistoryStore *history() const
    {
        return PersonManagerPrivate::get(store)->historyStore();
    }
};

// Passes the broadcasts of every process on as History::changed().
class HistoryBusListener : public QObject
{
    Q_OBJECT
public:
    // The history is also the QObject parent, so the listener is deleted along with it and
    // m_history needs no null check.
    explicit HistoryBusListener(History *history)
        : QObject(history)
        , m_history(history)
    {
    }

public Q_SLOTS:
    // The argument is a qlonglong because that is how QtDBus delivers a signed 64-bit integer of a
    // message.
    void onHistoryChanged(qlonglong entry)
    {
        Q_EMIT m_history->changed(entry);
    }

private:
    History *const m_history;
};

History::History(PersonManager *store, QObject *parent)
    : QObject(parent)
    , d_ptr(new HistoryPrivate)
{
    Q_D(History);
    // The store is not owned and must outlive this object: the destructor goes back to it to leave
    // the list of histories.
    d->store = store ? store : PersonManager::instance();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // By signature: QtDBus delivers a broadcast only to a slot whose
        // arguments match the message.
        bus.connect(QString(), personManagerBusPath(), personManagerBusInterface(),
                    QStringLiteral("HistoryChanged"), new HistoryBusListener(this),
                    SLOT(onHistoryChanged(qlonglong)));
    }
    // Without a bus the store tells the histories of this process itself.
    PersonManagerPrivate::get(d->store)->histories.append(this);
}

History::~History()
{
    Q_D(History);
    // Without this the store would keep the pointer of a deleted history in its list.
    PersonManagerPrivate::get(d->store)->histories.removeAll(this);
}

QVector<HistoryEntry> History::entries(const QDateTime &since) const
{
    Q_D(const History);
    HistoryStore *history = d->history();
    return history ? history->entries(since) : QVector<HistoryEntry>();
}

HistoryEntry History::entry(qint64 id) const
{
    Q_D(const History);
    HistoryStore *history = d->history();
    // HistoryStore::entries() takes a number of 0 or less as no filter and would return the whole
    // list, so such numbers stop here. Further down, value(0) turns an empty list into an invalid
    // entry.
    if (!history || id <= 0) {
        return HistoryEntry();
    }
    return history->entries(QDateTime(), id).value(0);
}

HistoryEntry History::lastUndoable() const
{
    // The list is newest first, so the first hit is the answer. Undo entries count too: after
    // entry 5 was undone by entry 6 this returns 6, and undoing that puts entry 5 back in effect.
    for (const HistoryEntry &entry : entries()) {
        if (!entry.isUndone()) {
            return entry;
        }
    }
    return HistoryEntry();
}

QVector<qint64> History::dependents(qint64 id) const
{
    Q_D(const History);
    HistoryStore *history = d->history();
    return history ? history->dependents(id) : QVector<qint64>();
}

QVector<HistoryCardVersion> History::cardVersions(qint64 id) const
{
    Q_D(const History);
    QVector<HistoryCardVersion> versions;
    HistoryStore *history = d->history();
    if (!history) {
        return versions;
    }
    // The bytes stay null on a side where there was no file; the two flags tell that apart from an
    // empty file.
    for (const HistoryStore::CardChange &change : history->cardChanges(id)) {
        HistoryCardVersion version;
        version.path = change.path;
        version.contactUri = change.contactUri;
        version.before = change.before;
        version.after = change.after;
        version.existedBefore = change.beforeExists;
        version.existsAfter = change.afterExists;
        versions << version;
    }
    return versions;
}

HistoryUndoResult History::undo(qint64 id, UndoOptions options)
{
    Q_D(History);
    HistoryStore *history = d->history();
    if (!history) {
        HistoryUndoResult result;
        result.status = HistoryUndoResult::Failed;
        result.errorString = QStringLiteral("the persons database cannot be opened");
        return result;
    }
    const HistoryUndoResult result = history->undo(id, options.testFlag(UndoDependents));
    // Having nothing to undo is an ordinary outcome and stays out of the log; the other refusals
    // are logged.
    if (!result.isSuccess() && result.status != HistoryUndoResult::NothingToUndo) {
        qCWarning(AMITY_LOG).noquote() << result.message();
    }
    return result;
}

HistoryUndoResult History::undoTo(const QDateTime &time)
{
    Q_D(History);
    HistoryStore *history = d->history();
    // An invalid time has to stop here. HistoryStore::entries() reads it as no limit, so the undo
    // would reach back over the whole history.
    if (!history || !time.isValid()) {
        HistoryUndoResult result;
        result.status = HistoryUndoResult::Failed;
        result.errorString = history ? QStringLiteral("no valid time was given")
                                     : QStringLiteral("the persons database cannot be opened");
        qCWarning(AMITY_LOG).noquote() << result.message();
        return result;
    }
    const HistoryUndoResult result = history->undoTo(time);
    if (!result.isSuccess() && result.status != HistoryUndoResult::NothingToUndo) {
        qCWarning(AMITY_LOG).noquote() << result.message();
    }
    return result;
}

int History::maximumAgeDays() const
{
    Q_D(const History);
    HistoryStore *history = d->history();
    return history ? history->maximumAgeDays() : 0;
}

bool History::setMaximumAgeDays(int days)
{
    Q_D(History);
    HistoryStore *history = d->history();
    return history && history->setMaximumAgeDays(days);
}

qint64 History::maximumCardBytes() const
{
    Q_D(const History);
    HistoryStore *history = d->history();
    return history ? history->maximumCardBytes() : 0;
}

bool History::setMaximumCardBytes(qint64 bytes)
{
    Q_D(History);
    HistoryStore *history = d->history();
    return history && history->setMaximumCardBytes(bytes);
}

bool History::recordCardChange(const QString &path, const QString &contactUri,
                               const QByteArray *before, const QByteArray *after)
{
    PersonManager *store = PersonManager::instance();
    // Qt's SQL classes expect a connection to be used on the thread that made it, so a call from
    // elsewhere is refused rather than passed over to that thread.
    if (QThread::currentThread() != store->thread()) {
        qCWarning(AMITY_LOG) << "Not recording the change of the card" << path
                             << "- recorded on the thread of the person store only";
        return false;
    }
    HistoryStore *history = PersonManagerPrivate::get(store)->historyStore();
    if (!history) {
        return false;
    }
    HistoryStore::CardChange change;
    change.path = path;
    change.contactUri = contactUri;
    // The pointers carry the existence and the arrays the text: a pointer to an empty array is an
    // empty file, a null pointer is no file.
    change.beforeExists = before != nullptr;
    change.afterExists = after != nullptr;
    if (before) {
        change.before = *before;
    }
    if (after) {
        change.after = *after;
    }
    return history->recordCard(change);
}

bool History::recordCardChanges(const QVector<HistoryCardVersion> &changes,
                                const QString &operation)
{
    PersonManager *store = PersonManager::instance();
    if (QThread::currentThread() != store->thread()) {
        qCWarning(AMITY_LOG) << "Not recording the change of" << changes.size()
                             << "cards - recorded on the thread of the person store only";
        return false;
    }
    HistoryStore *history = PersonManagerPrivate::get(store)->historyStore();
    if (!history) {
        return false;
    }
    QVector<HistoryStore::CardChange> cards;
    cards.reserve(changes.size());
    for (const HistoryCardVersion &version : changes) {
        HistoryStore::CardChange change;
        change.path = version.path;
        change.contactUri = version.contactUri;
        change.beforeExists = version.existedBefore;
        change.afterExists = version.existsAfter;
        // Bytes given for a side that does not exist are dropped, so that leftovers cannot affect
        // the comparison in recordCards() or the stored row.
        change.before = version.existedBefore ? version.before : QByteArray();
        change.after = version.existsAfter ? version.after : QByteArray();
        cards << change;
    }
    return history->recordCards(cards, operation);
}

void History::addCardStore(HistoryCardStore *store)
{
    HistoryStore::addCardStore(store);
}

void History::removeCardStore(HistoryCardStore *store)
{
    HistoryStore::removeCardStore(store);
}

HistoryCardStore::HistoryCardStore() = default;

HistoryCardStore::~HistoryCardStore()
{
    // A store that is still registered when it is destroyed leaves the list here; if it was
    // removed before, this does nothing. The list is searched by pointer, which matters because
    // the derived part with scheme() is already gone.
    HistoryStore::removeCardStore(this);
}

bool History::isLargeChange(int changedPersons, int totalPersons)
{
    // Multiplying instead of dividing keeps the tenth exact, and 64 bits keep the product from
    // overflowing. 21 of 209 persons is large (210 > 209), 21 of 210 is not, and 20 of 30 fails
    // the first test.
    return changedPersons > 20 && qint64(changedPersons) * 10 > qint64(totalPersons);
}

History::Batch::Batch(const QString &operation, const QString &request, PersonManager *store)
    : m_store(store ? store : PersonManager::instance())
{
    // No entry is written yet. The first recorded change opens it, so a batch without changes
    // leaves nothing in the history.
    if (HistoryStore *history = PersonManagerPrivate::get(m_store)->historyStore()) {
        history->beginBatch(operation, request);
    }
}

History::Batch::~Batch()
{
    if (HistoryStore *history = PersonManagerPrivate::get(m_store)->historyStore()) {
        history->endBatch();
    }
}

} // namespace Amity

#include "history.moc"
