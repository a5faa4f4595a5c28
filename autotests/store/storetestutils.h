/*
 * Lets the store tests see a PersonManager from two sides: the signals it emits and the rows in
 * its SQLite file. ChangeRecorder writes both signals into one list, so their relative order can
 * be compared too. TestDatabase opens a separate named connection, creates the table if needed,
 * and seeds or reads rows without going through the manager. managerConnection finds the manager's
 * own connection by name prefix and path, for tests that change its settings.
 */
#ifndef AMITY_STORETESTUTILS_H
#define AMITY_STORETESTUTILS_H

#include <amity/personmanager.h>

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>

#include <algorithm>

// Records the signals of one PersonManager in arrival order, as
// "added CONTACT PERSON" and "removed CONTACT".
class ChangeRecorder : public QObject
{
public:
    explicit ChangeRecorder(PersonManager *manager)
    {
        // The recorder is the context object, so its destruction drops both connections and no
        // lambda runs on a dead list.
        connect(manager, &PersonManager::contactAddedToPerson, this,
                [this](const QString &contact, const QString &person) {
                    changes << QStringLiteral("added %1 %2").arg(contact, person);
                });
        connect(manager, &PersonManager::contactRemovedFromPerson, this,
                [this](const QString &contact) {
                    changes << QStringLiteral("removed %1").arg(contact);
                });
    }

    QStringList changes;
};

// A connection of the test's own to a database file, removed again on destruction.
class TestDatabase
{
public:
    // Connection names are process-wide; counting up gives test-1, test-2 and so on, so several
    // instances can open one file at once.
    explicit TestDatabase(const QString &path)
        : m_name(QStringLiteral("test-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
    }
    ~TestDatabase()
    {
        QSqlDatabase::removeDatabase(m_name);
    }

    QSqlDatabase database() const
    {
        return QSqlDatabase::database(m_name, false);
    }

    bool exec(const QString &statement) const
    {
        QSqlQuery query(database());
        return query.exec(statement);
    }

    // Rows given as "contact=personID".
    void insert(const QStringList &rows) const
    {
        for (const QString &row : rows) {
            const QStringList parts = row.split(QLatin1Char('='));
            QSqlQuery query(database());
            query.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
            // Values are bound as text, but the INT column turns numeric text into numbers: "0004"
            // is stored as 4, "abc" stays text.
            query.bindValue(0, parts.value(0));
            query.bindValue(1, parts.value(1));
            query.exec();
        }
    }

    // Every row as "contact=personID", sorted.
    QStringList rows() const
    {
        QStringList result;
        QSqlQuery query(database());
        query.exec(QStringLiteral("SELECT contactID, personID FROM persons"));
        while (query.next())
            result << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
        // Whole strings are compared, so "c1=8" sorts before "c=2", because '1' precedes '='.
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    Q_DISABLE_COPY(TestDatabase)
    static inline int s_count = 0;
    QString m_name;
};

// The SQLite connection that a manager opened on @p path.
inline QSqlDatabase managerConnection(const QString &path)
{
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String("amityPersonsManager")))
            continue;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() == path)
            return db;
    }
    // An invalid connection, whose isOpen() is false, means no match.
    return QSqlDatabase();
}

#endif
