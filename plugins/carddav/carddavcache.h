#ifndef AMITY_CARDDAVCACHE_H
#define AMITY_CARDDAVCACHE_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QVector>

/** A CardDAV account: where its books are and how to log in. The password is never kept. */
struct CardDavAccount
{
    QString name;
    /** The address given: the server, the home set or a book. */
    QUrl url;
    QString user;
    /** A shell command whose first line of output is the password. */
    QString passwordCommand;
    /** A PEM file of private certificate authorities for this server. */
    QString caFile;
    /** The address-book home set, once discovered. */
    QUrl homeSet;
};

/** A server address book as last seen, and how far its sync got. */
struct CardDavBook
{
    qint64 id = 0;
    QString account;
    /** The last segment of the book's URL: its name in contact URIs. */
    QString name;
    QUrl url;
    QString displayName;
    QString syncToken;
    QString ctag;
    /** When the last sync of the book completed, in UTC ISO format; empty before. */
    QString lastSync;
    QString lastError;
};

/** What happened to a card here since the last sync, or why it is not shown. */
enum class CardDavState {
    Synced = 0,     ///< the text is the server's, as last fetched (or sent)
    Added = 1,      ///< made here, not yet on the server
    Edited = 2,     ///< changed here since the last sync
    Deleted = 3,    ///< deleted here, still on the server
    Unreadable = 4, ///< on the server but not a card this source can read: not shown
};

/** One card of a book in the cache. */
struct CardDavCard
{
    qint64 book = 0;
    /** The last segment of the card's URL (decoded): its key within the book. */
    QString resource;
    /** The card's URL as the server names it. */
    QString href;
    QByteArray etag;
    /** The server's text at the last sync: the common ancestor of a three-way merge. */
    QByteArray base;
    /** The text served: the server's, or the local change not yet sent. */
    QByteArray text;
    CardDavState state = CardDavState::Synced;
    /** The properties whose values clashed in the last merge of this card, comma-separated. */
    QString conflicts;

    bool isPending() const
    {
        return state == CardDavState::Added || state == CardDavState::Edited
            || state == CardDavState::Deleted;
    }
};

/**
 * The local copy of every CardDAV account, book and card: one SQLite file,
 * by default "amity/carddav/cache.sqlite" in the writable generic data
 * location. Contacts are served from it at once, with no network; local
 * changes wait in it, across restarts, for the next sync.
 *
 * One object per thread: each opens its own connection, and SQLite (in WAL
 * mode) lets the sync thread write while the data source reads. Every write
 * that other processes should see ends with notifyChanged(), which rewrites
 * a small stamp file beside the database that data sources watch.
 */
class CardDavCache
{
public:
    explicit CardDavCache(const QString &path = defaultPath());
    ~CardDavCache();
    CardDavCache(const CardDavCache &) = delete;
    CardDavCache &operator=(const CardDavCache &) = delete;

    static QString defaultPath();
    QString path() const;
    /** The stamp file rewritten by notifyChanged(). */
    QString stampPath() const;

    /** Opens (and makes) the database; false, with one warning, when it cannot. */
    bool open();
    bool isOpen() const;

    QVector<CardDavAccount> accounts() const;
    bool account(const QString &name, CardDavAccount *account) const;
    bool saveAccount(const CardDavAccount &account);
    /** Removes the account with its books and cards, sent or not. */
    bool removeAccount(const QString &name);

    QVector<CardDavBook> books(const QString &account = QString()) const;
    bool book(qint64 id, CardDavBook *book) const;
    /** Inserts (id 0, which is then set) or updates the book. */
    bool saveBook(CardDavBook *book);
    bool removeBook(qint64 id);

    QHash<QString, CardDavCard> cards(qint64 book) const;
    bool card(qint64 book, const QString &resource, CardDavCard *card) const;
    bool saveCard(const CardDavCard &card);
    bool removeCard(qint64 book, const QString &resource);
    int pendingCount(qint64 book) const;
    int cardCount(qint64 book) const;

    /** A served card: its contact URI parts and text. */
    struct ServedCard
    {
        QString account;
        QString book;
        QString resource;
        QByteArray text;
    };
    /** Every card that contacts are made of (neither deleted here nor unreadable). */
    QVector<ServedCard> servedCards() const;

    bool transaction();
    bool commit();
    void rollback();

    /** A card as one sync found and left it, for the change history. */
    struct JournalEntry
    {
        qint64 seq = 0;
        QString account;
        QString book;
        QString resource;
        bool servedBefore = false;
        QByteArray before;
        bool servedAfter = false;
        QByteArray after;
    };
    /**
     * From now on every change this connection makes to the text of a served
     * card (or to whether it is served) is written to the journal, by
     * triggers in the same statement as the change, until stopJournal().
     * False, with a warning, when the journal cannot be kept.
     */
    bool startJournal();
    void stopJournal();
    /** What the journal holds (of every connection), oldest first. */
    QVector<JournalEntry> journal() const;
    /** Drops the journal's rows up to @p seq, once they are in the history. */
    bool clearJournal(qint64 seq);

    void notifyChanged() const;

private:
    bool exec(const QString &statement) const;
    bool createSchema();
    bool createJournal();

    QString m_path;
    QString m_connection;
};

#endif
