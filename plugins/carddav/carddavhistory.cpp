#include "carddavhistory.h"

#include "carddav_debug.h"
#include "carddavcache.h"
#include "carddavstore.h"

#include <amity/history.h>

#include <QCoreApplication>
#include <QMap>

namespace
{

// The card of a "carddav:" key in @p cache: @p book is 0 when its book is not there.
bool findCard(CardDavCache *cache, const QString &key, CardDavCard *card, bool *found,
              QString *error)
{
    QString account;
    QString bookName;
    QString resource;
    if (!CardDavStore::splitUri(key, &account, &bookName, &resource)) {
        *error = QStringLiteral("%1 is not the address of a CardDAV card").arg(key);
        return false;
    }
    *found = false;
    card->book = 0;
    card->resource = resource;
    const QVector<CardDavBook> books = cache->books(account);
    for (const CardDavBook &book : books) {
        if (book.name == bookName) {
            card->book = book.id;
        }
    }
    if (card->book == 0) {
        *error = QStringLiteral("the address book %1/%2 is no longer here").arg(account, bookName);
        return false;
    }
    CardDavCard stored;
    if (cache->card(card->book, resource, &stored)) {
        *card = stored;
        *found = true;
    }
    return true;
}

bool isServed(const CardDavCard &card)
{
    return card.state == CardDavState::Synced || card.state == CardDavState::Added
        || card.state == CardDavState::Edited;
}

CardDavHistory *s_default = nullptr;

void dropDefault()
{
    delete s_default;
    s_default = nullptr;
}

} // namespace

CardDavHistory::CardDavHistory(const QString &cachePath)
    : m_cachePath(cachePath.isEmpty() ? CardDavCache::defaultPath() : cachePath)
{
}

CardDavHistory::~CardDavHistory()
{
    Amity::History::removeCardStore(this);
}

void CardDavHistory::registerDefault()
{
    if (s_default) {
        return;
    }
    s_default = new CardDavHistory;
    Amity::History::addCardStore(s_default);
    // Gone with the application, while its database connection can still be closed.
    qAddPostRoutine(dropDefault);
}

QString CardDavHistory::scheme() const
{
    return CardDavStore::scheme();
}

CardDavCache *CardDavHistory::cache(QString *error) const
{
    if (!m_cache) {
        m_cache = std::make_unique<CardDavCache>(m_cachePath);
    }
    if (!m_cache->open()) {
        *error = QStringLiteral("the local copy %1 cannot be opened").arg(m_cachePath);
        return nullptr;
    }
    return m_cache.get();
}

bool CardDavHistory::readCard(const QString &key, QByteArray *text, bool *exists,
                              QString *error) const
{
    CardDavCache *copy = cache(error);
    CardDavCard card;
    bool found = false;
    if (!copy || !findCard(copy, key, &card, &found, error)) {
        return false;
    }
    *exists = found && isServed(card);
    *text = *exists ? card.text : QByteArray();
    return true;
}

bool CardDavHistory::restoreCards(const QVector<Amity::HistoryCardVersion> &cards, QString *error)
{
    CardDavCache *copy = cache(error);
    if (!copy) {
        return false;
    }
    if (!copy->transaction()) {
        *error = QStringLiteral("the local copy %1 cannot be written").arg(m_cachePath);
        return false;
    }
    const auto fail = [copy](bool) {
        copy->rollback();
        return false;
    };
    for (const Amity::HistoryCardVersion &version : cards) {
        CardDavCard card;
        bool found = false;
        if (!findCard(copy, version.path, &card, &found, error)) {
            return fail(false);
        }
        // Checked again inside the transaction: a sync may have come between.
        const bool served = found && isServed(card);
        if (served != version.existsAfter || (served && card.text != version.after)) {
            *error = QStringLiteral("the card %1 changed meanwhile").arg(version.path);
            return fail(false);
        }
        bool written = true;
        if (version.existedBefore) {
            // Back as a change made here: the next sync sends it, as a new card
            // where the server has none (any more), else over the server's.
            card.text = version.before;
            const bool onServer =
                found && !card.href.isEmpty() && card.state != CardDavState::Added;
            card.state = onServer ? CardDavState::Edited : CardDavState::Added;
            if (!onServer) {
                card.href.clear();
                card.etag.clear();
                card.base.clear();
            }
            card.conflicts.clear();
            written = copy->saveCard(card);
        } else if (found && (card.state == CardDavState::Added || card.href.isEmpty())) {
            written = copy->removeCard(card.book, card.resource);
        } else if (found) {
            // Taken away here; the next sync deletes it on the server.
            card.state = CardDavState::Deleted;
            written = copy->saveCard(card);
        }
        if (!written) {
            *error = QStringLiteral("the local copy %1 cannot be written").arg(m_cachePath);
            return fail(false);
        }
    }
    if (!copy->commit()) {
        *error = QStringLiteral("the local copy %1 cannot be written").arg(m_cachePath);
        return false;
    }
    copy->notifyChanged();
    return true;
}

bool CardDavHistory::recordSyncs(CardDavCache *cache, const QString &request)
{
    const QVector<CardDavCache::JournalEntry> journal = cache->journal();
    if (journal.isEmpty()) {
        return true;
    }
    // One version per card: as the first change found it, as the last left it.
    QMap<QString, Amity::HistoryCardVersion> net;
    QVector<Amity::HistoryCardVersion> changes;
    for (const CardDavCache::JournalEntry &entry : journal) {
        const QString uri = CardDavStore::contactUri(entry.account, entry.book, entry.resource);
        auto it = net.find(uri);
        if (it == net.end()) {
            Amity::HistoryCardVersion version;
            version.path = uri;
            version.contactUri = uri;
            version.existedBefore = entry.servedBefore;
            version.before = entry.servedBefore ? entry.before : QByteArray();
            it = net.insert(uri, version);
        }
        it->existsAfter = entry.servedAfter;
        it->after = entry.servedAfter ? entry.after : QByteArray();
    }
    // Within a batch already open (a command's run) the changes are part of
    // its entry; a request of its own opens one.
    std::unique_ptr<Amity::History::Batch> batch;
    if (!request.isNull()) {
        batch = std::make_unique<Amity::History::Batch>(QStringLiteral("sync"), request);
    }
    for (const Amity::HistoryCardVersion &version : qAsConst(net)) {
        changes << version;
    }
    if (!Amity::History::recordCardChanges(changes, QStringLiteral("sync"))) {
        qCWarning(CARDDAV_LOG) << "The changes of the sync could not be recorded in the history;"
                                  " they are kept for the next try";
        return false;
    }
    // Should the program end right here, the next call records them once more,
    // as an entry of its own; once one of the two is undone, the other's undo
    // finds the cards changed and refuses, so nothing is lost.
    return cache->clearJournal(journal.constLast().seq);
}
