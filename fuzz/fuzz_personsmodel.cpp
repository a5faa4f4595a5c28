// Drives a persons model through arbitrary sequences of data-source reports
// (contact added, changed, removed, added twice) and store reports (contact moved
// into a person, contact taken out of its person), with QAbstractItemModelTester
// attached, and compares the model after every step with a small reference model
// that follows the same rules.
//
// Input: the first byte chooses the contacts the source holds when the model
// loads (bit n: contact n); then pairs of bytes, each one step. An input of
// even length ends in one byte more, which chooses the contacts the table
// holds in stored persons when the model loads (bit n: contact n, in person
// n modulo the number of persons).

#include "fakecontactsource.h"

#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
const int ContactCount = 8;
const int PersonCount = 4;

QString contactUri(int n)
{
    return QStringLiteral("fz:c") + QString::number(n);
}

QString personUri(int n)
{
    return QStringLiteral("amity://") + QString::number(n + 1);
}

// What the model should show: the person rows in order, each with its contacts in order.
struct ReferenceModel
{
    struct Row
    {
        QString uri;
        QStringList contacts;
    };
    QVector<Row> rows;
    QHash<QString, QString> personOfContact;
    QSet<QString> present; // contacts the source currently holds

    QString personOf(const QString &contact) const
    {
        return personOfContact.value(contact, contact);
    }
    int rowOf(const QString &uri) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).uri == uri)
                return i;
        }
        return -1;
    }
    void takeOut(int row, const QString &contact)
    {
        rows[row].contacts.removeOne(contact);
        if (rows.at(row).contacts.isEmpty())
            rows.remove(row);
    }
    void append(const QString &person, const QString &contact)
    {
        const int row = rowOf(person);
        if (row < 0)
            rows.append({person, {contact}});
        else
            rows[row].contacts.append(contact);
    }

    void contactAdded(const QString &contact)
    {
        const int row = rowOf(personOf(contact));
        if (row >= 0 && rows.at(row).contacts.contains(contact))
            return; // handled as a change
        append(personOf(contact), contact);
    }
    void contactRemoved(const QString &contact)
    {
        const int row = rowOf(personOf(contact));
        if (row >= 0 && rows.at(row).contacts.contains(contact))
            takeOut(row, contact);
    }
    void movedInto(const QString &contact, const QString &person)
    {
        const int oldRow = rowOf(personOf(contact));
        personOfContact.insert(contact, person);
        if (oldRow < 0 || !rows.at(oldRow).contacts.contains(contact))
            return;
        takeOut(oldRow, contact);
        append(person, contact);
    }
    void takenOut(const QString &contact)
    {
        const int row = rowOf(personOf(contact));
        if (row < 0 || !rows.at(row).contacts.contains(contact)) {
            personOfContact.remove(contact);
            return;
        }
        takeOut(row, contact);
        personOfContact.remove(contact);
        append(contact, contact);
    }
};

[[noreturn]] void fail(const char *what, int step)
{
    std::fprintf(stderr, "model differs from the reference after step %d: %s\n", step, what);
    std::abort();
}

void compare(const Amity::PersonsModel &model, const ReferenceModel &reference, int step)
{
    if (model.rowCount() != reference.rows.size())
        fail("row count", step);
    for (int row = 0; row < reference.rows.size(); ++row) {
        const QModelIndex person = model.index(row, 0);
        const ReferenceModel::Row &expected = reference.rows.at(row);
        if (person.data(Amity::PersonsModel::PersonUriRole).toString() != expected.uri)
            fail("person URI of a row", step);
        if (model.indexForPersonUri(expected.uri) != person)
            fail("indexForPersonUri", step);
        if (model.rowCount(person) != expected.contacts.size())
            fail("contact count of a person", step);
        for (int child = 0; child < expected.contacts.size(); ++child) {
            const auto contact = model.index(child, 0, person)
                                     .data(Amity::PersonsModel::PersonVCardRole)
                                     .value<Amity::AbstractContact::Ptr>();
            if (!contact
                || contact->customProperty(QStringLiteral("uri")).toString()
                    != expected.contacts.at(child))
                fail("contact of a child row", step);
        }
    }
}

// An index saved on a contact row, with the person and contact it showed.
struct SavedContactRow
{
    QPersistentModelIndex index;
    QString person;
    QString contact;
};

void saveContactRows(const Amity::PersonsModel &model, QVector<SavedContactRow> *saved)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex person = model.index(row, 0);
        for (int child = 0; child < model.rowCount(person); ++child) {
            const QModelIndex contact = model.index(child, 0, person);
            saved->append({QPersistentModelIndex(contact),
                           person.data(Amity::PersonsModel::PersonUriRole).toString(),
                           contact.data(Amity::PersonsModel::PersonVCardRole)
                               .value<Amity::AbstractContact::Ptr>()
                               ->customProperty(QStringLiteral("uri"))
                               .toString()});
        }
    }
    // The latest ones are enough to see every kind of change go by.
    if (saved->size() > 64)
        saved->remove(0, saved->size() - 64);
}

// A saved index either became invalid or still shows its contact under its
// person: moving a contact removes its row, so it never changes person.
void compareSaved(const QVector<SavedContactRow> &saved, int step)
{
    for (const SavedContactRow &entry : saved) {
        if (!entry.index.isValid())
            continue;
        if (entry.index.parent().data(Amity::PersonsModel::PersonUriRole).toString() != entry.person
            || entry.index.data(Amity::PersonsModel::PersonUriRole).toString() != entry.person)
            fail("saved contact row moved to another person", step);
        const auto contact = entry.index.data(Amity::PersonsModel::PersonVCardRole)
                                 .value<Amity::AbstractContact::Ptr>();
        if (!contact || contact->customProperty(QStringLiteral("uri")).toString() != entry.contact)
            fail("saved contact row shows another contact", step);
    }
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

AmityTest::FakeContactSource *source = nullptr;
PersonManager *store = nullptr;
QString databasePath;

// Rewrites the table through a connection of its own, as another process
// would have left it, with the contacts of the bits of storedBits.
void writeStoredPersons(uint8_t storedBits)
{
    const QString name = QStringLiteral("fuzzTable");
    {
        QSqlDatabase db = QSqlDatabase::contains(name)
            ? QSqlDatabase::database(name)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        if (!db.isOpen() && !db.open()) {
            std::fprintf(stderr, "cannot open the fuzzer's table\n");
            std::abort();
        }
        QSqlQuery query(db);
        db.transaction();
        query.exec(QStringLiteral("DELETE FROM persons"));
        query.prepare(QStringLiteral("INSERT INTO persons VALUES (?, ?)"));
        for (int n = 0; n < ContactCount; ++n) {
            if (storedBits & (1u << n)) {
                query.bindValue(0, contactUri(n));
                query.bindValue(1, personUri(n % PersonCount).mid(8));
                query.exec();
            }
        }
        db.commit();
    }
}

// What the model loads: the stored persons in the order of the store's hash,
// each with the contacts present, in URI order; then every present contact of
// no stored person, in URI order.
void loadReference(ReferenceModel &reference)
{
    const QMultiHash<QString, QString> stored = store->allPersons();
    for (auto it = stored.constBegin(); it != stored.constEnd();) {
        const QString person = it.key();
        QStringList contacts;
        for (; it != stored.constEnd() && it.key() == person; ++it) {
            reference.personOfContact.insert(it.value(), person);
            if (reference.present.contains(it.value()))
                contacts.append(it.value());
        }
        std::sort(contacts.begin(), contacts.end());
        if (!contacts.isEmpty())
            reference.rows.append({person, contacts});
    }
    // All contact URIs sort like their numbers.
    for (int n = 0; n < ContactCount; ++n) {
        const QString uri = contactUri(n);
        if (reference.present.contains(uri) && !reference.personOfContact.contains(uri))
            reference.rows.append({uri, {uri}});
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Never destroyed: the application lives as long as the fuzzing process.
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app)
    static QTemporaryDir *dir = new QTemporaryDir;
    qInstallMessageHandler(quietMessages);
    databasePath = dir->filePath(QStringLiteral("persondb"));
    store = PersonManager::instance(databasePath);
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    source = new AmityTest::FakeContactSource(QStringLiteral("fz"));
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReferenceModel reference;
    // The first byte chooses which contacts the source holds before the model loads.
    const uint8_t initial = size > 0 ? data[0] : 0;
    for (int n = 0; n < ContactCount; ++n) {
        const QString uri = contactUri(n);
        source->removeContact(uri);
        if (initial & (1u << n)) {
            source->insertContact(uri,
                                  {{QStringLiteral("uri"), uri}, {QStringLiteral("name"), uri}});
            reference.present.insert(uri);
        }
    }
    writeStoredPersons(size >= 2 && size % 2 == 0 ? data[size - 1] : 0);
    loadReference(reference);

    Amity::PersonsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    compare(model, reference, 0);
    QVector<SavedContactRow> saved;
    saveContactRows(model, &saved);

    for (size_t i = 1; i + 1 < size; i += 2) {
        const int op = data[i] % 6;
        const QString contact = contactUri(data[i + 1] % ContactCount);
        const QString person = personUri((data[i + 1] / ContactCount) % PersonCount);
        switch (op) {
        case 0: // a new contact, or the same one reported again
            if (reference.present.contains(contact)) {
                source->reportAddedAgain(contact);
            } else {
                source->insertContact(
                    contact, {{QStringLiteral("uri"), contact}, {QStringLiteral("name"), contact}});
                reference.present.insert(contact);
            }
            reference.contactAdded(contact);
            break;
        case 1:
            if (reference.present.contains(contact))
                source->setContactProperty(contact, QStringLiteral("name"), QString::number(i));
            else
                source->reportChanged(contact); // a change for a contact the source never had
            break;
        case 2:
            source->removeContact(contact);
            reference.present.remove(contact);
            reference.contactRemoved(contact);
            break;
        case 3:
            Q_EMIT store->contactAddedToPerson(contact, person);
            reference.movedInto(contact, person);
            break;
        case 4:
            Q_EMIT store->contactRemovedFromPerson(contact);
            reference.takenOut(contact);
            break;
        case 5: // a removal the source reports for a contact it does not hold
            if (!reference.present.contains(contact))
                source->removeContact(contact);
            break;
        }
        compare(model, reference, int(i));
        compareSaved(saved, int(i));
        saveContactRows(model, &saved);
    }
    return 0;
}
