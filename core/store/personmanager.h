#ifndef AMITY_PERSONMANAGER_H
#define AMITY_PERSONMANAGER_H

#include <amity/amitycore_export.h>

#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class PersonManagerPrivate;

/**
 * The store of which contact belongs to which merged person.
 *
 * The association lives in one SQLite table. Every change is broadcast on the
 * session bus, and the manager re-emits the broadcasts it receives, its own
 * included, as contactAddedToPerson() and contactRemovedFromPerson(); so every
 * process learns of a change the same way, from its event loop, after the call
 * that made it has returned.
 *
 * A person URI is "amity://" followed by the person's identifier, a decimal
 * number without sign or leading zeros. Every other string is a contact URI.
 * Rows whose identifier is no such number (left by an older or a foreign
 * writer, such as "abc" or an empty one) are persons too: listed, looked up,
 * unmerged and dissolved under "amity://" and the stored text, but never the
 * target of a merge, and never counted when a new identifier is chosen.
 *
 * Broadcasts received from the bus are passed on only when they name a
 * contact URI and, for an addition, a well-formed person URI; others are
 * ignored with a warning.
 *
 * Threads: used on the thread it was made on (for instance(), the first caller's),
 * to which its database and bus connections belong.
 */
class AMITYCORE_EXPORT PersonManager : public QObject
{
    Q_OBJECT
public:
    /**
     * The process-wide manager, created on the first call on the database file
     * @p databasePath, or on the user's default file when it is empty. Later
     * calls return the same manager and ignore their argument.
     */
    static PersonManager *instance(const QString &databasePath = QString());

    /**
     * Opens (and if needed creates) the database file @p databasePath and
     * subscribes to the bus broadcasts. A file that cannot be opened leaves a
     * manager whose lookups are empty and whose changes fail.
     */
    explicit PersonManager(const QString &databasePath, QObject *parent = nullptr);
    ~PersonManager() override;

    /** Every stored row: person URI to contact URI, several entries per person. */
    QMultiHash<QString, QString> allPersons() const;

    /**
     * The contact URIs of the person @p personUri; empty for anything but a
     * person URI, with a warning for a malformed one that no stored row has.
     */
    QStringList contactsForPersonUri(const QString &personUri) const;

    /**
     * Why the database cannot be used, or a null string: the file given is no
     * SQLite database, is shorter than its header says, or a read of its rows
     * failed. While it is set, nothing is written to the file: every change is
     * refused, so that what the file still holds is never overwritten.
     */
    QString databaseError() const;

    /** The person URI that @p contactUri belongs to, or a null string. */
    QString personUriForContact(const QString &contactUri) const;

    /**
     * Whether the user said that @p first and @p second are different people:
     * whether any contact of the one (a contact URI, or a person URI standing
     * for its contacts) is recorded as kept apart from any contact of the other.
     */
    bool isKeptApart(const QString &first, const QString &second) const;

    /**
     * Every recorded pair of contacts that are different people, each pair
     * once and with the lesser URI first. Empty for a database that never
     * recorded one.
     */
    QVector<QPair<QString, QString>> keptApartContacts() const;

    /**
     * Merges each list of @p groups into one person, as mergeContacts() would
     * merge it, in one database transaction: many merges cost one commit to
     * the disk instead of one each.
     *
     * Returns one entry per group, in order: the URI of the person the group
     * became, or a null string for a group that was not merged. A group that
     * fails changes nothing and does not keep the other groups from merging;
     * groups see the changes of the groups before them, so a later group may
     * name a person that an earlier one created. When the transaction cannot
     * begin or commit, no group is merged and every entry is null.
     *
     * The changes are broadcast once everything is stored, group by group in
     * order, exactly as the same mergeContacts() calls would broadcast them.
     */
    QStringList mergeGroups(const QList<QStringList> &groups);

    /**
     * Returns once every change this manager has announced so far is handed
     * to the session bus.
     *
     * The broadcasts leave from a thread of the manager's own, in order, so
     * that a caller is not held up by them (a merge of a thousand groups
     * announces two thousand changes). A caller that sends messages of its
     * own on the bus that must come after them (a call to the bus daemon
     * answered only once everything sent before it has been routed, say)
     * calls this first. The manager also does so itself before it is
     * destroyed and when the application is destroyed, so no broadcast is
     * lost when a program exits right after a change.
     */
    void flushAnnouncements();

Q_SIGNALS:
    /** The contact @p contactUri left its person, announced by this or another process. */
    void contactRemovedFromPerson(const QString &contactUri);
    /** The contact @p contactUri joined the person @p newPersonUri, announced by this or another
     * process. */
    void contactAddedToPerson(const QString &contactUri, const QString &newPersonUri);
    /**
     * The decisions about which contacts are different people changed for
     * pairs among @p contactUris. Broadcast like the merges, so it arrives
     * from the event loop in every process, this one included.
     */
    void keptApartChanged(const QStringList &contactUris);

public Q_SLOTS:
    /**
     * Joins the contacts and persons in @p ids into one person and returns its
     * URI: the first person URI in the list, or a new person when there is none.
     * Returns a null string, and changes nothing, when @p ids has fewer than two
     * entries, holds a malformed person URI, names a contact that already
     * belongs to a person, or the database cannot be written.
     */
    QString mergeContacts(const QStringList &ids);

    /**
     * Dissolves the person @p id, or takes the contact @p id out of its person.
     * Returns false when the database could not be changed or @p id is a
     * malformed person URI that no stored row has; true otherwise, also when
     * there was nothing to remove.
     */
    bool unmergeContact(const QString &id);

    /**
     * Records that the entries of @p uris are different people: every contact
     * of one entry (a contact URI, or a person URI for its contacts) is kept
     * apart from every contact of each other entry, and the duplicate search
     * no longer suggests merging them, whatever merges and unmerges follow.
     * Returns false, and records nothing, when fewer than two entries are
     * given, an entry is malformed, or the database cannot be written.
     */
    bool keepApart(const QStringList &uris);

    /**
     * Forgets that the entries of @p uris are different people (see
     * keepApart()). Returns false when fewer than two entries are given, an
     * entry is malformed, or the database cannot be written; true otherwise,
     * also when nothing was recorded.
     */
    bool clearKeptApart(const QStringList &uris);

private:
    Q_DISABLE_COPY(PersonManager)
    Q_DECLARE_PRIVATE(PersonManager)
    const std::unique_ptr<PersonManagerPrivate> d_ptr;
};

namespace Amity
{
/** Merges @p uris through PersonManager::instance(); see PersonManager::mergeContacts(). */
AMITYCORE_EXPORT QString mergeContacts(const QStringList &uris);
/** Unmerges @p uri through PersonManager::instance(); see PersonManager::unmergeContact(). */
AMITYCORE_EXPORT bool unmergeContact(const QString &uri);
/** Records through PersonManager::instance() that @p uris are different people; see
 * PersonManager::keepApart(). */
AMITYCORE_EXPORT bool keepApart(const QStringList &uris);
} // namespace Amity

#endif
