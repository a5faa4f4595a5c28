// Drives the person store and a vCard folder through arbitrary sequences of
// changes (merges, bulk merges, unmerges, dissolving, keeping apart and its
// clearing, card edits, additions, deletions and moves), then undoes every
// change newest first and checks that the persons and keep-apart tables and
// every card file are exactly as before. Aborts on the first difference.
//
// Input: pairs of bytes, each one change: the first byte chooses the kind, the
// second the cards it is about.

#include "vcard.h"
#include "vcardfolder.h"
#include "vcardparser.h"
#include "vcardproperty.h"
#include "vcarduri.h"

#include <amity/history.h>
#include <amity/personmanager.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// Set once in LLVMFuzzerInitialize and never deleted, so the directory and the person store are
// shared by every input the process runs.
QTemporaryDir *s_dir = nullptr;
PersonManager *s_store = nullptr;
QString s_folderPath;
// Names a second connection to the store's database file, used only for reading the tables in
// rows().
const QString s_connection = QStringLiteral("fuzz-history");

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

// Renders each row as "first=second" and sorts the list, so that two snapshots compare equal
// whatever order SQLite returns the rows in. Duplicate rows stay, and a query that fails gives an
// empty list.
QStringList rows(const QString &statement)
{
    QStringList found;
    QSqlQuery query(QSqlDatabase::database(s_connection));
    query.exec(statement);
    while (query.next())
        found << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
    found.sort();
    return found;
}

// Snapshots the folder as whole file contents keyed by relative path, so that a file added, lost,
// moved or changed by a single byte makes two snapshots differ. Names starting with a dot are left
// out.
QMap<QString, QByteArray> cardFiles()
{
    QMap<QString, QByteArray> files;
    QDirIterator it(s_folderPath, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QLatin1Char('.')))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(s_folderPath).relativeFilePath(path), file.readAll());
    }
    return files;
}

// Reads the folder from disk on every call. The map iterates in path order, so the same files give
// the same list and an input's bytes choose the same cards when it is replayed.
QStringList cardUris()
{
    QStringList uris;
    const QMap<QString, QByteArray> files = cardFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        for (const QString &key : VCardUri::cardKeys(VCardParser::parse(it.value())))
            uris << VCardUri::contactUri(it.key(), key);
    }
    return uris;
}

// Starts every input from the same six files. An even i gives one card in "work", an odd i two
// cards in "home": f3.vcf holds the UIDs u3-0 and u3-1.
void writeBook()
{
    QDir(s_folderPath).removeRecursively();
    for (int i = 0; i < 6; ++i) {
        const QString path = s_folderPath
            + QStringLiteral("/%1/f%2.vcf")
                  .arg(i % 2 ? QStringLiteral("home") : QStringLiteral("work"))
                  .arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray text;
        for (int j = 0; j <= i % 2; ++j) {
            text += QStringLiteral(
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u%1-%2\r\nFN:P %1 %2\r\nEND:VCARD\r\n")
                        .arg(i)
                        .arg(j)
                        .toUtf8();
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
}

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "history fuzzer: %s\n", what);
        std::abort();
    }
}

void apply(VCardFolder *folder, uint8_t kind, uint8_t which, int step)
{
    // Listed afresh for each change, because earlier ones may have added, removed or moved cards.
    const QStringList uris = cardUris();
    if (uris.isEmpty())
        return;
    // One byte picks both cards: with nine URIs, which = 37 gives a = 37 % 9 = 1 and b = (37 / 16)
    // % 9 = 2. Both can be the same card.
    const QString a = uris.at(which % uris.size());
    const QString b = uris.at((which / 16) % uris.size());
    // A contact in no person stands for itself, so the result can be passed to a merge and
    // compared in either case.
    const auto personOf = [](const QString &uri) {
        const QString person = s_store->personUriForContact(uri);
        return person.isEmpty() ? uri : person;
    };
    switch (kind % 10) {
    case 0:
        if (personOf(a) != personOf(b))
            s_store->mergeContacts({personOf(a), personOf(b)});
        break;
    case 1:
        if (personOf(a) != personOf(b))
            s_store->mergeGroups({{personOf(a), personOf(b)}});
        break;
    case 2:
        s_store->unmergeContact(a);
        break;
    // Passes the person's URI where the case before passes the contact's, to dissolve the whole
    // person.
    case 3:
        if (!s_store->personUriForContact(a).isEmpty())
            s_store->unmergeContact(s_store->personUriForContact(a));
        break;
    case 4:
        if (personOf(a) != personOf(b))
            s_store->keepApart({a, b});
        break;
    case 5:
        if (a != b)
            s_store->clearKeptApart({a, b});
        break;
    case 6: {
        VCard updated;
        folder->updateCard(
            a, VCard(),
            [step](VCard *card) {
                // The step differs for each change of an input, so a second edit of the same card
                // still alters its file.
                card->setProperties(QStringLiteral("NOTE"),
                                    {VCardProperty(QStringLiteral("NOTE"), QString::number(step))});
                return true;
            },
            &updated);
        break;
    }
    case 7: {
        VCard added(QStringLiteral("3.0"));
        added.setProperties(QStringLiteral("FN"),
                            {VCardProperty(QStringLiteral("FN"), QStringLiteral("N"))});
        // The prefix n keeps these UIDs apart from the u of writeBook() and the m of moved cards.
        added.setProperties(
            QStringLiteral("UID"),
            {VCardProperty(QStringLiteral("UID"), QStringLiteral("n%1").arg(step))});
        folder->addCard(added, which % 2 ? QStringLiteral("home") : QStringLiteral("work"));
        break;
    }
    case 8:
        folder->removeCard(a);
        break;
    case 9: {
        QString relativePath;
        QString key;
        if (!VCardUri::split(a, &relativePath, &key))
            break;
        const VCardDocument document = VCardParser::parse(cardFiles().value(relativePath));
        // The position of the key among the card keys serves as the card's index in the document;
        // -1 means that the key is not there.
        const int index = int(VCardUri::cardKeys(document).indexOf(key));
        if (index < 0)
            break;
        VCard moved = document.card(index);
        moved.setProperties(
            QStringLiteral("UID"),
            {VCardProperty(QStringLiteral("UID"), QStringLiteral("m%1").arg(step))});
        // Must be alive during both folder calls below, so that the addition and the removal
        // belong to one batch; it ends with this case's block.
        const Amity::History::Batch batch(QStringLiteral("move"));
        // The original goes only once the copy has been added; otherwise a failed addition would
        // lose the card.
        if (!folder->addCard(moved, QStringLiteral("other")).isEmpty())
            folder->removeCard(a);
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Never destroyed: the application lives as long as the fuzzing process.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app)
    s_dir = new QTemporaryDir;
    // Installed before the store is opened, so that its messages pass through the handler too.
    qInstallMessageHandler(quietMessages);
    const QString databasePath = s_dir->filePath(QStringLiteral("persondb"));
    s_store = PersonManager::instance(databasePath);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), s_connection);
    db.setDatabaseName(databasePath);
    db.open();
    s_folderPath = s_dir->filePath(QStringLiteral("vcards"));
    return 0;
}

// The database outlives each input, so the tables are compared with their state at the start of
// this input, not with empty ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeBook();
    VCardFolder folder(s_folderPath);
    folder.ensureExists();
    Amity::History history;
    // Entries with a higher id are the ones this input makes; those up to it belong to earlier
    // inputs and must not be undone here.
    const qint64 baseline = history.entries().value(0).id;
    const QStringList persons = rows(QStringLiteral("SELECT contactID, personID FROM persons"));
    const QStringList keptApart = rows(QStringLiteral("SELECT contactA, contactB FROM keptApart"));
    const QMap<QString, QByteArray> files = cardFiles();

    // A long input is cut: each change costs a few transactions.
    for (size_t i = 0; i + 1 < size && i < 64; i += 2)
        apply(&folder, data[i], data[i + 1], int(i));

    // The list is fetched once, before the first undo, so whatever undoing does to the history
    // cannot alter the loop. The order matters, as a later change may build on an earlier one.
    for (const Amity::HistoryEntry &entry : history.entries()) {
        if (entry.id > baseline)
            check(history.undo(entry.id).isSuccess(), "an undo failed");
    }
    check(rows(QStringLiteral("SELECT contactID, personID FROM persons")) == persons,
          "the persons table differs after undoing everything");
    check(rows(QStringLiteral("SELECT contactA, contactB FROM keptApart")) == keptApart,
          "the keep-apart table differs after undoing everything");
    check(cardFiles() == files, "a card file differs after undoing everything");
    return 0;
}
