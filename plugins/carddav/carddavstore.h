#ifndef AMITY_CARDDAVSTORE_H
#define AMITY_CARDDAVSTORE_H

#include "carddavcache.h"
#include "carddavcontact.h"

#include <amity/abstractcontact.h>

#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QFileSystemWatcher;
class VCard;

/**
 * The contacts of every CardDAV book, served from the local copy
 * (CardDavCache) on the thread that made the store, and the local changes to
 * them: edits, new cards and deletions are written to the copy at once and
 * sent by the next sync.
 *
 * Contact URIs are "carddav:/ACCOUNT/BOOK/CARD", each part percent-encoded:
 * the account's name, the last segment of the book's URL and that of the
 * card's. They stay the same across syncs and restarts.
 *
 * The store follows the copy: when a sync (in this process or another)
 * changes it, the changed cards are updated in their contact objects and
 * reported. A process that sets the application property "amityOneShot"
 * does not watch.
 */
class CardDavStore : public QObject
{
    Q_OBJECT
public:
    explicit CardDavStore(const QString &cachePath, QObject *parent = nullptr);
    ~CardDavStore() override;

    static QString scheme();
    static QString contactUri(const QString &account, const QString &book, const QString &resource);
    /** Splits a contact URI of this source; false for anything else. */
    static bool splitUri(const QString &contactUri, QString *account, QString *book,
                         QString *resource);

    /** Whether the local copy could be opened. */
    bool isValid() const;
    CardDavCache *cache() const;
    QMap<QString, Amity::AbstractContact::Ptr> contacts() const;

    /** Changes one property (a key of VCardFields, or "vcard" for the whole card). */
    bool editContact(const QString &contactUri, const QString &key, const QVariant &value);
    /**
     * Adds @p card to @p book, "ACCOUNT/BOOK" or just the book's name when
     * one account has it; empty for the only book there is. Returns the new
     * contact's URI, or an empty string (with a warning) when it cannot.
     */
    QString addCard(const VCard &card, const QString &book);
    bool deleteContact(const QString &contactUri);

    /** Reads the local copy again and reports what changed in it. */
    void reload();

Q_SIGNALS:
    void contactAdded(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    void contactChanged(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    void contactRemoved(const QString &contactUri);

private:
    bool findCard(const QString &contactUri, CardDavCard *card);
    bool writeCard(const CardDavCard &card);
    CardDavContact *contact(const QString &contactUri) const;
    void watch();
    void waitForCache();

    std::unique_ptr<CardDavCache> m_cache;
    QHash<QString, QExplicitlySharedDataPointer<CardDavContact>> m_contacts;
    QFileSystemWatcher *m_watcher = nullptr;
    QFileSystemWatcher *m_folderWatcher = nullptr;
    bool m_valid = false;
};

#endif
