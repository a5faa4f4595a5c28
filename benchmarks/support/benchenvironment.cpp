/*
 * Keeps one in-memory source and one database file in step for the whole process, so that both
 * describe the same address book. Set-up must come first, since loading uses the source pointer
 * and the database path it stores. Each load replaces the source's contacts and then the
 * association rows, and a remembered key lets repeated requests for one book skip that work.
 * Failures in these steps end the process with exit code 2.
 */
#include "benchenvironment.h"

#include "addressbook.h"
#include "memorydatasource.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

namespace AmityBench
{

namespace
{

const QString seedConnection = QStringLiteral("amityBenchSeed");

// Null until setUp() has run, so source() returns null and load() must not be called before then.
MemoryDataSource *theSource = nullptr;
QString theDatabasePath;
QString loadedKey;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "benchmark set-up failed: %s\n", qPrintable(what));
    std::exit(2);
}

void exec(QSqlQuery &query, const QString &statement)
{
    if (!query.exec(statement)) {
        fail(statement + QLatin1String(": ") + query.lastError().text());
    }
}

} // namespace

void BenchEnvironment::setUp()
{
    // The runner gives every benchmark process its own data folder.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity-bench");
    if (!QDir().mkpath(dir)) {
        fail(QLatin1String("cannot create ") + dir);
    }
    theDatabasePath = dir + QLatin1String("/persondb");
    // Removes the file left by an earlier run before the store opens it, so no old rows carry
    // over.
    QFile::remove(theDatabasePath);

    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    theSource = new MemoryDataSource;
    Amity::PersonPluginManager::addDataSource(MemoryDataSource::Id, theSource);

    // Created before the table is written, so that the store makes the schema.
    PersonManager::instance(theDatabasePath);
}

MemoryDataSource *BenchEnvironment::source()
{
    return theSource;
}

QString BenchEnvironment::databasePath()
{
    return theDatabasePath;
}

void BenchEnvironment::load(const AddressBook &book)
{
    theSource->setContacts(book.contacts());
    writeAssociationTable(book);
    // A book loaded directly has no key. Without this, loadOnce("a"), load(other), loadOnce("a")
    // would keep the other book in place.
    loadedKey.clear();
}

void BenchEnvironment::loadOnce(const QString &key, const std::function<AddressBook()> &make)
{
    // Only the key is compared and make() is not called on a match, so books that differ need
    // different keys.
    if (loadedKey == key) {
        return;
    }
    load(make());
    loadedKey = key;
}

void BenchEnvironment::writeAssociationTable(const AddressBook &book)
{
    // A connection of its own, so the store's connection reads the table
    // exactly as it reads one written by another process.
    {
        // The named connection stays registered between calls and is reused, as adding the same
        // name again would replace it. The enclosing block ends the query and the handle before
        // the function returns.
        QSqlDatabase db = QSqlDatabase::contains(seedConnection)
            ? QSqlDatabase::database(seedConnection)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), seedConnection);
        db.setDatabaseName(theDatabasePath);
        if (!db.isOpen() && !db.open()) {
            fail(QLatin1String("cannot open ") + theDatabasePath + QLatin1String(": ")
                 + db.lastError().text());
        }
        QSqlQuery query(db);
        exec(
            query,
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
        // Deleting and inserting in one transaction lets other connections see either the old book
        // or the new one, never a half-filled table, and spares a disk sync per row.
        db.transaction();
        exec(query, QStringLiteral("DELETE FROM persons"));
        query.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
        const QVector<QStringList> &persons = book.storedPersons();
        for (int i = 0; i < persons.size(); ++i) {
            // Identifiers start at 1, so entry 0 becomes person 1. The value is bound as text, and
            // the INT column's affinity makes SQLite store it as an integer.
            const QString personId = QString::number(i + 1);
            for (const QString &contactUri : persons.at(i)) {
                query.bindValue(0, contactUri);
                query.bindValue(1, personId);
                if (!query.exec()) {
                    fail(QLatin1String("cannot store a person: ") + query.lastError().text());
                }
            }
        }
        if (!db.commit()) {
            fail(QLatin1String("cannot commit the persons: ") + db.lastError().text());
        }
    }
}

} // namespace AmityBench
