#ifndef AMITY_CARDDAVHISTORY_H
#define AMITY_CARDDAVHISTORY_H

#include <amity/historycardstore.h>

#include <QString>

#include <memory>

class CardDavCache;

/**
 * The CardDAV cards in the change history.
 *
 * A sync records every change it makes to the cards served from the local
 * copy in the copy's journal, in the same transaction as the change
 * (CardDavCache::startJournal()). recordSyncs() then moves what the journal
 * holds into the history of the persons database as one entry, each card
 * under its contact URI with its text before and after.
 *
 * As the history's store of "carddav:" cards, it puts cards back for an
 * undo: in the local copy, as changes made here, so that the next sync sends
 * the restored state to the server. A card the undo brings back is sent as
 * a new card (or as a change of the server's), a card it takes away is
 * deleted there; the sync's guard against mass deletes holds for those too.
 */
class CardDavHistory : public Amity::HistoryCardStore
{
public:
    /** @p cachePath: the local copy; empty for the default one. */
    explicit CardDavHistory(const QString &cachePath = QString());
    ~CardDavHistory() override;

    /**
     * Moves the changes of the syncs in @p cache's journal into the history
     * as one entry ("sync"; part of the entry of a History::Batch already
     * open, unless @p request is given, which opens one of its own), then
     * clears them from the journal. Call it on the thread of the person
     * store, after the syncs. False, with a warning, when the history could
     * not take them; they stay in the journal for the next call.
     */
    static bool recordSyncs(CardDavCache *cache, const QString &request = QString());

    /** Makes the default local copy's cards restorable by undo in this process, once. */
    static void registerDefault();

    QString scheme() const override;
    bool readCard(const QString &key, QByteArray *text, bool *exists,
                  QString *error) const override;
    bool restoreCards(const QVector<Amity::HistoryCardVersion> &cards, QString *error) override;

private:
    CardDavCache *cache(QString *error) const;

    QString m_cachePath;
    mutable std::unique_ptr<CardDavCache> m_cache;
};

#endif
