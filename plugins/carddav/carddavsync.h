#ifndef AMITY_CARDDAVSYNC_H
#define AMITY_CARDDAVSYNC_H

#include "carddavcache.h"
#include "davclient.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>

struct DavResource;

/** What one sync did to one book. */
struct CardDavBookReport
{
    QString name;
    QString displayName;
    /** Cards fetched from the server. */
    int fetched = 0;
    /** Cards sent to the server (new and changed). */
    int sent = 0;
    /** Cards removed here because the server removed them. */
    int removedHere = 0;
    /** Cards removed from the server because they were deleted here. */
    int removedThere = 0;
    /** Cards changed on both sides and merged. */
    int merged = 0;
    /** One line per clash or kept change: "resource: what happened". */
    QStringList conflicts;
    /** Why the book's sync stopped; empty when it completed. */
    QString error;
};

/** What one sync of an account did. */
struct CardDavSyncReport
{
    QVector<CardDavBookReport> books;
    /** Why the account could not be synced at all (discovery, log-in); empty otherwise. */
    QString error;
    int requests = 0;

    /** True when the account and every book synced completely. */
    bool isComplete() const;
    /** Every error, the account's and the books', one per line. */
    QStringList errors() const;
};

/** How far a sync is, for a progress line. */
struct CardDavSyncProgress
{
    QString book;
    qsizetype books = 0;
    qsizetype bookIndex = 0;
    int fetched = 0;
    qsizetype toFetch = 0;
    int sent = 0;
    int merged = 0;
};

/**
 * Brings one account's books in the cache and on the server in step.
 *
 * For each book the server's changes are fetched first: with a sync-collection
 * report from the last sync token where the server offers it, else with the
 * book's ctag and a listing of its ETags; only cards whose ETag changed are
 * fetched: with the sync report itself where the server sends their texts
 * along, else a few by name (addressbook-multiget) and more with one
 * addressbook-query of the whole book. A card changed here too is
 * merged property by property (CardMerge) against the last synced text. Then
 * the local changes are sent: new cards with If-None-Match: *, changed and
 * deleted ones with If-Match on the ETag they were based on. A 412 answer
 * means the server's card changed meanwhile: it is fetched, merged and sent
 * again, a few times at most before it waits for the next sync.
 *
 * A card deleted on one side and changed on the other is kept, changed. A sync
 * that would delete more than a tenth of a book and more than
 * MassDeleteMinimum cards stops before deleting unless deletes are allowed.
 *
 * Every step is committed to the cache as it completes and the sync token only
 * once the book is in step, so a sync that is cut off loses nothing and the
 * next one picks up where it ended. run() blocks (DavClient waits in a local
 * event loop): call it on a thread of its own or from a command.
 */
class CardDavSync
{
public:
    struct Options
    {
        bool allowDeletes = false;
        std::function<void(const CardDavSyncProgress &)> progress;
        /**
         * Whether the errors of the report are logged too; a caller that shows
         * the report's errors itself turns it off, so that each is said once.
         * Warnings that are in no report (a card that does not parse) are
         * logged either way.
         */
        bool warnErrors = true;
        /**
         * Asked before the server's changes to a book are applied here when
         * they are more than MassDeleteMinimum cards (and the book holds cards
         * here already; a first download is not asked about): @p changes cards
         * would be added, changed or removed. Returning false leaves the book
         * as it is, with @p refusal as the book's error. Unset: always applied.
         */
        std::function<bool(const QString &book, int changes, QString *refusal)> confirmChanges;
    };

    CardDavSync(CardDavCache *cache, const CardDavAccount &account, const QString &password);
    ~CardDavSync();
    CardDavSync(const CardDavSync &) = delete;
    CardDavSync &operator=(const CardDavSync &) = delete;

    CardDavSyncReport run(const Options &options);

    /** A server book as a listing shows it. */
    struct RemoteBook
    {
        QUrl url;
        QString name;
        QString displayName;
        QString syncToken;
        QString ctag;
        bool hasSyncToken = false;
    };
    /**
     * Finds the account's address-book home set (the address given, its
     * /.well-known/carddav, the current user's principal) and lists the books
     * there. False with @p error saying why.
     */
    bool discover(QUrl *homeSet, QVector<RemoteBook> *books, QString *error);

    /** A card as a listing of the server names it, with its text when the listing had it. */
    struct RemoteCard
    {
        QString href;
        QByteArray etag;
        QByteArray text;
        bool hasText = false;
    };
    typedef QHash<QString, RemoteCard> RemoteCards;

    /** The lock file that keeps a second sync of @p account from starting while one runs. */
    static QString syncLockPath(const QString &cachePath, const QString &account);

    static const int MassDeleteMinimum = 20;
    static const int MultigetBatch = 100;
    /** More cards to fetch than this are fetched with one query of the whole book. */
    static const int WholeBookQueryMinimum = 20;
    static const int MaxConflictRetries = 5;

private:
    bool findHomeSet(QUrl *homeSet, QString *error);
    bool listBooks(const QUrl &homeSet, QVector<RemoteBook> *books, QString *error);
    void syncBook(const RemoteBook &remote, CardDavBook *book, CardDavBookReport *report);
    bool pull(const RemoteBook &remote, CardDavBook *book, CardDavBookReport *report);
    bool push(CardDavBook *book, CardDavBookReport *report);
    bool listChanges(const RemoteBook &remote, const CardDavBook &book, RemoteCards *present,
                     QStringList *removed, bool *complete, QString *newToken, QString *error);
    bool fetchCards(const CardDavBook &book, const QStringList &hrefs, bool wholeBook,
                    RemoteCards *fetched, QString *error);
    void applyFetched(const CardDavBook &book, const RemoteCards &fetched,
                      QHash<QString, CardDavCard> *cached, CardDavBookReport *report);
    bool fetchOne(const CardDavCard &card, const CardDavBook &book, QByteArray *text,
                  QByteArray *etag, bool *gone, QString *error);
    void applyRemote(const CardDavBook &book, CardDavCard *cached, bool known, const QString &href,
                     const QByteArray &etag, const QByteArray &text, CardDavBookReport *report);
    bool sendCard(CardDavBook *book, CardDavCard card, CardDavBookReport *report);
    QUrl cardUrl(const CardDavBook &book, const CardDavCard &card) const;
    void notifyProgress(const CardDavBookReport &book);
    void warnError(const QString &error) const;
    bool tooManyDeletes(qsizetype deletes, qsizetype total) const;

    CardDavCache *m_cache;
    CardDavAccount m_account;
    DavClient m_client;
    Options m_options;
    CardDavSyncProgress m_progress;
};

#endif
