// Holds the writer lock of an SQLite database from another process: takes it,
// prints "locked", and keeps it until a line (or end of file) arrives on
// standard input.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: amitydblocker DATABASE\n");
        return 2;
    }
    QSqlDatabase database =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    database.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    QSqlQuery begin(database);
    if (!database.open() || !begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        std::fprintf(stderr, "cannot lock: %s\n", qPrintable(begin.lastError().text()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
    return 0;
}
