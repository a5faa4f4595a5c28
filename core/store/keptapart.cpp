/*
 * Stores decisions that contacts are different people, as pairs of contact URIs in the table
 * keptApart, which is created when the first pair has to be written. The public methods turn each
 * URI into contacts, a person URI standing for the contacts of that person, and work on pairs of
 * those. A change checks its input, opens a transaction and a history scope, alters the rows,
 * commits through the scope and then announces the contacts whose rows changed. The record and
 * clear helpers rely on the transaction of their caller: when one returns false, rows it already
 * altered are undone only by cancelling that transaction.
 */
#include "personmanager.h"
#include "personmanager_p.h"
#include "personuri_p.h"
#include "transaction.h"
#include "transaction_p.h"

#include "amitycore_debug.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QPair>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace
{
// Decisions are kept as pairs; taking apart a person of more than about two
// hundred contacts at once would need more pairs than are worth keeping.
constexpr qint64 MaxKeptApartPairs = 20000;

// Puts the smaller string first, so that a decision has one form whichever way round it is given:
// ("b", "a") and ("a", "b") both become ("a", "b"). The set of pairs, the UNIQUE constraint and
// the look-up in isKeptApart() depend on this; a row stored the other way round would not be
// found.
QPair<QString, QString> orderedPair(const QString &a, const QString &b)
{
    return a < b ? qMakePair(a, b) : qMakePair(b, a);
}
} // namespace

bool PersonManagerPrivate::hasKeptApartTable() const
{
    // Once seen it stays: nothing in the library drops it. Until then every
    // merge asks, since another process may create it at any time; one
    // prepared look-up costs far less than listing every table.
    if (!keptApartTableSeen && database.isOpen()) {
        QSqlQuery &query = prepared(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'keptApart'"));
        // A failed query counts as a missing table and is not remembered, so the next call asks
        // again.
        keptApartTableSeen = query.exec() && query.next();
        // Resets the statement once its answer is read, so that it does not keep a read open on
        // the database.
        query.finish();
    }
    return keptApartTableSeen;
}

bool PersonManagerPrivate::createKeptApartTable()
{
    if (hasKeptApartTable()) {
        return true;
    }
    QSqlQuery query(database);
    // IF NOT EXISTS covers another process creating the table after the check above. The UNIQUE
    // constraint is what lets INSERT OR IGNORE skip a pair that is already stored, and its index
    // serves the look-up of a single pair.
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS keptApart (contactA VARCHAR NOT NULL, "
                           "contactB VARCHAR NOT NULL, UNIQUE (contactA, contactB))"))) {
        qCWarning(AMITY_LOG) << "Could not create the table of contacts kept apart:"
                             << query.lastError().text();
        return false;
    }
    keptApartTableSeen = true;
    return true;
}

// The contacts an entry stands for; a null list for a malformed person URI.
QStringList PersonManagerPrivate::contactsOf(const QString &uri) const
{
    Q_Q(const PersonManager);
    // A contact URI stands for itself, without a look at whether it is stored. An empty result can
    // mean a malformed URI or a person without contacts, so callers that must tell them apart test
    // the URI again.
    if (!Amity::isPersonUri(uri)) {
        return Amity::isStorableContactUri(uri) ? QStringList{uri} : QStringList();
    }
    if (Amity::personIdentifier(uri).isNull()) {
        return QStringList();
    }
    return q->contactsForPersonUri(uri);
}

// Records every contact of each group as apart from every contact of the
// other groups; the caller holds the transaction.
bool PersonManagerPrivate::recordKeptApart(const QVector<QStringList> &groups, QStringList *changed)
{
    Q_ASSERT(isInTransaction(database));
    QSet<QPair<QString, QString>> pairs;
    qint64 expected = 0;
    qint64 seen = 0;
    // Counts the pairs before any is built, by multiplying each group by the contacts seen before
    // it. Groups of 2, 3 and 4 give 0, then 2 * 3 = 6, then 5 * 4 = 20, so 26 in all. Contacts
    // that occur in several groups make this an upper bound.
    for (const QStringList &group : groups) {
        expected += seen * group.size();
        seen += group.size();
    }
    if (expected > MaxKeptApartPairs) {
        // A person of hundreds of contacts would take millions of rows; the
        // change itself goes ahead, the decision is not kept.
        qCWarning(AMITY_LOG) << "Not recording" << expected
                             << "pairs of contacts as different people,"
                             << "more than" << MaxKeptApartPairs;
        return true;
    }
    for (int i = 0; i < groups.size(); ++i) {
        for (int j = i + 1; j < groups.size(); ++j) {
            for (const QString &a : groups.at(i)) {
                for (const QString &b : groups.at(j)) {
                    // A contact that stands in two groups would otherwise be recorded as apart
                    // from itself.
                    if (a != b) {
                        pairs.insert(orderedPair(a, b));
                    }
                }
            }
        }
    }
    // Leaves before the table is created, so a call without pairs does not alter the schema.
    if (pairs.isEmpty()) {
        return true;
    }
    if (!createKeptApartTable()) {
        return false;
    }
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO keptApart VALUES (?, ?)"));
    QSet<QString> concerned;
    for (const auto &pair : qAsConst(pairs)) {
        insert.bindValue(0, pair.first);
        insert.bindValue(1, pair.second);
        if (!insert.exec()) {
            qCWarning(AMITY_LOG) << "Could not record contacts kept apart:"
                                 << insert.lastError().text();
            return false;
        }
        // An ignored insert affects no row, so contacts whose pairs were all stored before are not
        // reported as changed.
        if (insert.numRowsAffected() > 0) {
            concerned.insert(pair.first);
            concerned.insert(pair.second);
        }
    }
    // The set names a contact once however many of its pairs are new. Its order is arbitrary;
    // announceKeptApart() sorts before it sends.
    for (const QString &contact : qAsConst(concerned)) {
        changed->append(contact);
    }
    return true;
}

// Forgets the decisions among contacts; the caller holds the transaction.
// Reads the decisions once rather than trying every pair of contacts.
bool PersonManagerPrivate::clearKeptApartWithin(const QStringList &contacts, QStringList *changed)
{
    Q_ASSERT(isInTransaction(database));
    // A pair needs two contacts, so a shorter list cannot match a row.
    if (contacts.size() < 2 || !hasKeptApartTable()) {
        return true;
    }
    const QSet<QString> within(contacts.cbegin(), contacts.cend());
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT contactA, contactB FROM keptApart"))) {
        qCWarning(AMITY_LOG) << "Could not read the contacts kept apart:"
                             << query.lastError().text();
        return false;
    }
    // The matching rows are collected first and deleted afterwards, so that the table does not
    // change under the running SELECT.
    QVector<QPair<QString, QString>> pairs;
    while (query.next()) {
        const QString a = query.value(0).toString();
        const QString b = query.value(1).toString();
        // Both sides must be in the list. With contacts a and b, the row (a, b) goes but (a, c)
        // stays.
        if (within.contains(a) && within.contains(b)) {
            pairs.append(qMakePair(a, b));
        }
    }
    QSqlQuery remove(database);
    remove.prepare(QStringLiteral("DELETE FROM keptApart WHERE contactA = ? AND contactB = ?"));
    QSet<QString> concerned;
    for (const auto &pair : qAsConst(pairs)) {
        remove.bindValue(0, pair.first);
        remove.bindValue(1, pair.second);
        if (!remove.exec()) {
            qCWarning(AMITY_LOG) << "Could not clear contacts kept apart:"
                                 << remove.lastError().text();
            return false;
        }
        concerned.insert(pair.first);
        concerned.insert(pair.second);
    }
    for (const QString &contact : qAsConst(concerned)) {
        changed->append(contact);
    }
    return true;
}

// Forgets the decisions among the contacts of one person, in two statements
// whatever its size; the caller holds the transaction.
bool PersonManagerPrivate::clearKeptApartOfPerson(const QString &identifier, QStringList *changed)
{
    Q_ASSERT(isInTransaction(database));
    if (!hasKeptApartTable()) {
        return true;
    }
    // The SELECT and the DELETE share this condition, so the rows removed are those whose contacts
    // are reported. It reads the person's contacts from persons as they are now, so the call has
    // to come while those rows still carry this identifier.
    const QString within = QStringLiteral(
        " FROM keptApart WHERE contactA IN (SELECT contactID FROM persons WHERE personID = ?)"
        " AND contactB IN (SELECT contactID FROM persons WHERE personID = ?)");
    QSqlQuery select(database);
    select.prepare(QStringLiteral("SELECT contactA, contactB") + within);
    select.bindValue(0, identifier);
    select.bindValue(1, identifier);
    QSet<QString> concerned;
    bool ok = select.exec();
    QString error = ok ? QString() : select.lastError().text();
    while (ok && select.next()) {
        concerned.insert(select.value(0).toString());
        concerned.insert(select.value(1).toString());
    }
    if (ok && !concerned.isEmpty()) {
        QSqlQuery remove(database);
        remove.prepare(QStringLiteral("DELETE") + within);
        remove.bindValue(0, identifier);
        remove.bindValue(1, identifier);
        ok = remove.exec();
        if (!ok) {
            error = remove.lastError().text();
        }
    }
    if (!ok) {
        qCWarning(AMITY_LOG) << "Could not clear contacts kept apart:" << error;
        return false;
    }
    for (const QString &contact : qAsConst(concerned)) {
        changed->append(contact);
    }
    return true;
}

void PersonManagerPrivate::announceKeptApart(const QStringList &contactUris)
{
    if (contactUris.isEmpty()) {
        return;
    }
    // While a list is set here, contacts are only added to it, unsorted and possibly repeated, and
    // nothing is sent.
    if (deferredKeptApart) {
        *deferredKeptApart += contactUris;
        return;
    }
    QStringList sorted = contactUris;
    sorted.sort();
    if (QDBusConnection::sessionBus().isConnected()) {
        busAnnouncer()->announceKeptApart(sorted);
        return;
    }
    warnOnceAboutMissingBus();
    Q_Q(PersonManager);
    // Without a session bus the signal is emitted directly, but queued: it arrives from the event
    // loop after the calling method has returned. With q as the context object, the call is
    // dropped if q is destroyed first.
    QMetaObject::invokeMethod(
        q, [q, sorted] { Q_EMIT q->keptApartChanged(sorted); }, Qt::QueuedConnection);
}

// One stored pair between the two sides is enough. For persons with contacts {a, b} and {c} it
// tries (a, c) and then (b, c). A malformed URI yields no contacts and so gives false, as does a
// query that fails.
bool PersonManager::isKeptApart(const QString &first, const QString &second) const
{
    Q_D(const PersonManager);
    if (!d->hasKeptApartTable()) {
        return false;
    }
    const QStringList firstContacts = d->contactsOf(first);
    const QStringList secondContacts = d->contactsOf(second);
    QSqlQuery query(d->database);
    query.prepare(QStringLiteral("SELECT 1 FROM keptApart WHERE contactA = ? AND contactB = ?"));
    for (const QString &a : firstContacts) {
        for (const QString &b : secondContacts) {
            const auto pair = orderedPair(a, b);
            query.bindValue(0, pair.first);
            query.bindValue(1, pair.second);
            if (query.exec() && query.next()) {
                return true;
            }
        }
    }
    return false;
}

// Gives the stored pairs as they are, sorted by their first and then their second contact. An
// empty list can also mean that reading failed, which is then logged.
QVector<QPair<QString, QString>> PersonManager::keptApartContacts() const
{
    Q_D(const PersonManager);
    QVector<QPair<QString, QString>> pairs;
    if (!d->hasKeptApartTable()) {
        return pairs;
    }
    QSqlQuery query(d->database);
    if (!query.exec(QStringLiteral(
            "SELECT contactA, contactB FROM keptApart ORDER BY contactA, contactB"))) {
        qCWarning(AMITY_LOG) << "Could not read the contacts kept apart:"
                             << query.lastError().text();
        return pairs;
    }
    while (query.next()) {
        pairs.append(qMakePair(query.value(0).toString(), query.value(1).toString()));
    }
    return pairs;
}

// Every URI is resolved and checked before the transaction starts, so one bad URI refuses the
// whole call with nothing written.
bool PersonManager::keepApart(const QStringList &uris)
{
    Q_D(PersonManager);
    if (uris.size() < 2) {
        qCWarning(AMITY_LOG) << "Keeping apart needs two URIs or more, not" << uris.size();
        return false;
    }
    if (d->refusesChanges()) {
        return false;
    }
    QVector<QStringList> groups;
    for (const QString &uri : uris) {
        const QStringList contacts = d->contactsOf(uri);
        if (contacts.isEmpty()
            && (!Amity::isPersonUri(uri) || Amity::personIdentifier(uri).isNull())) {
            qCWarning(AMITY_LOG) << "Not keeping apart - malformed URI" << uri.left(200);
            return false;
        }
        // A person without contacts has nothing to record; saying it was recorded would mislead.
        if (contacts.isEmpty()) {
            qCWarning(AMITY_LOG) << "Not keeping apart - no person has the URI" << uri;
            return false;
        }
        groups.append(contacts);
    }
    // Contacts of one person cannot be different people while they stay
    // merged: such a decision would hold nothing true, and nothing would show it.
    QHash<QString, QString> uriOfPerson;
    // Maps each person to the URI that named it. Given person P and then a contact stored under P,
    // the second look-up finds P already named by a different URI, and the call is refused.
    for (const QString &uri : uris) {
        QString person = Amity::isPersonUri(uri) ? uri : d->storedPersonOf(uri);
        // A contact without a stored person is its own key; under a shared empty key, two such
        // contacts would look like one person.
        if (person.isEmpty()) {
            person = uri;
        }
        const auto earlier = uriOfPerson.constFind(person);
        if (earlier != uriOfPerson.cend() && earlier.value() != uri) {
            qCWarning(AMITY_LOG) << "Not keeping apart" << earlier.value() << "and" << uri
                                 << "- they are one person," << person;
            return false;
        }
        uriOfPerson.insert(person, uri);
    }
    Transaction transaction(d->database);
    if (!transaction.isActive()) {
        return false;
    }
    // Opened inside the transaction, so that the history entry is committed or rolled back
    // together with the rows it describes.
    HistoryStore::Scope record(d->history.get(), QStringLiteral("keepApart"));
    record.count(QStringLiteral("keepApart"));
    QStringList decided;
    if (!d->recordKeptApart(groups, &decided)) {
        transaction.cancel();
        return false;
    }
    if (!record.commit(transaction)) {
        return false;
    }
    // Sent only after the commit, so that a listener who reads the database on this news finds the
    // decisions there.
    d->announceKeptApart(decided);
    return true;
}

// The contacts of all URIs go into one list, so decisions inside one given person are cleared as
// well as those between them: persons {a, b} and {c} clear (a, b), (a, c) and (b, c). Finding
// nothing to clear is a success.
bool PersonManager::clearKeptApart(const QStringList &uris)
{
    Q_D(PersonManager);
    if (uris.size() < 2) {
        qCWarning(AMITY_LOG) << "Clearing a decision needs two URIs or more, not" << uris.size();
        return false;
    }
    if (d->refusesChanges()) {
        return false;
    }
    QStringList contacts;
    for (const QString &uri : uris) {
        const QStringList found = d->contactsOf(uri);
        // Only a malformed URI is refused here. A person without contacts adds nothing to the
        // list, and the call goes on with the others.
        if (found.isEmpty()
            && (!Amity::isPersonUri(uri) || Amity::personIdentifier(uri).isNull())) {
            qCWarning(AMITY_LOG) << "Not clearing a decision - malformed URI" << uri.left(200);
            return false;
        }
        contacts += found;
    }
    contacts.removeDuplicates();
    Transaction transaction(d->database);
    if (!transaction.isActive()) {
        return false;
    }
    HistoryStore::Scope record(d->history.get(), QStringLiteral("clearKeptApart"));
    record.count(QStringLiteral("clearKeptApart"));
    QStringList cleared;
    if (!d->clearKeptApartWithin(contacts, &cleared)) {
        transaction.cancel();
        return false;
    }
    if (!record.commit(transaction)) {
        return false;
    }
    d->announceKeptApart(cleared);
    return true;
}
