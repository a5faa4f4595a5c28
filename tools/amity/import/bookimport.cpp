/*
 * Decides which imported cards an address book already holds, finds persons they may duplicate,
 * and writes cards through a data source under one history entry. The constructor fills two
 * separate indexes: UIDs and name-based keys from the .vcf files of the folder, and the contacts
 * of the persons model by name, address and number. isInBook() asks the first index,
 * likelyDuplicates() the second. write() feeds a stored card back into the first through
 * remember(), so later cards are checked against it, while the second stays as it was built.
 */
#include "bookimport.h"

#include "importedcontact.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <amity/abstractcontact.h>
#include <amity/basepersonsdatasource.h>
#include <amity/history.h>
#include <amity/match.h>
#include <amity/matchrules.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModel>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace
{
const QString s_bookKey = QStringLiteral("book");
// The vCard source reads no larger file; neither is one read here.
const qint64 s_maxCardFileBytes = 64 * 1024 * 1024;
} // namespace

class BookImportPrivate
{
public:
    // One contact of one person. A person with three contacts has three entries, all pointing to
    // the same person row.
    struct Entry
    {
        // Persistent, so that it still points to the same person when the model inserts or removes
        // other rows during the import.
        QPersistentModelIndex person;
        Amity::AbstractContact::Ptr contact;
    };

    // The keys that make a card the same as one in the book: name and address, name and number.
    QStringList sameCardKeys(const VCard &card) const;
    // The keys under which persons are looked up: name, address and number each alone.
    QStringList personKeys(const Amity::AbstractContact::Ptr &contact) const;

    QString book;
    Amity::MatchRules rules = Amity::MatchRules::everyday();
    QSet<QString> uids;
    QSet<QString> cardKeys;
    QVector<Entry> entries;
    // Holds positions in entries, which is only ever appended to, so they stay valid. One contact
    // can stand under several keys, and one key can lead to several contacts.
    QHash<QString, QVector<qsizetype>> entriesByKey;
    QStringList written;
    // Open from the first card written to finish(): the import is one entry of the history.
    std::unique_ptr<Amity::History::Batch> batch;
};

// A card without a usable name gives no keys, so only its UID can show it to be in the book. The
// name is part of every key, so two people sharing one office number are not taken for the same
// card.
QStringList BookImportPrivate::sameCardKeys(const VCard &card) const
{
    const QString name =
        Amity::MatchRules::normalizedName(card.property(QStringLiteral("FN")).text());
    if (name.isEmpty()) {
        return {};
    }
    QStringList keys;
    for (const VCardProperty &email : card.properties(QStringLiteral("EMAIL"))) {
        const QString address = Amity::MatchRules::normalizedEmail(email.text());
        if (!address.isEmpty()) {
            // The tag between the line breaks keeps addresses and numbers apart, since both kinds
            // of key share the set cardKeys.
            keys.append(name + QLatin1String("\nmail\n") + address);
        }
    }
    for (const VCardProperty &phone : card.properties(QStringLiteral("TEL"))) {
        const QString number = rules.normalizedPhoneNumber(phone.text());
        if (!number.isEmpty()) {
            keys.append(name + QLatin1String("\ntel\n") + number);
        }
    }
    return keys;
}

// Here one shared key is enough to bring a contact up for comparison, and the match rules then
// decide. The model's contacts and the imported card both get their keys from this method, so the
// two sides are normalised alike.
QStringList BookImportPrivate::personKeys(const Amity::AbstractContact::Ptr &contact) const
{
    QStringList keys;
    const QString name = Amity::MatchRules::normalizedName(
        contact->customProperty(Amity::AbstractContact::NameProperty).toString());
    if (!name.isEmpty()) {
        keys.append(QLatin1String("name\n") + name);
    }
    for (const QVariant &email :
         contact->customProperty(Amity::AbstractContact::AllEmailsProperty).toList()) {
        const QString address = Amity::MatchRules::normalizedEmail(email.toString());
        if (!address.isEmpty()) {
            keys.append(QLatin1String("mail\n") + address);
        }
    }
    for (const QVariant &phone :
         contact->customProperty(Amity::AbstractContact::AllPhoneNumbersProperty).toList()) {
        const QString number = rules.normalizedPhoneNumber(phone.toString());
        if (!number.isEmpty()) {
            keys.append(QLatin1String("tel\n") + number);
        }
    }
    return keys;
}

BookImport::BookImport(const QAbstractItemModel *persons, const QString &book,
                       const QString &folder)
    : d(std::make_unique<BookImportPrivate>())
{
    d->book = book;
    // The book's cards as they are on disk, whichever of them the source shows.
    QDirIterator files(folder, {QStringLiteral("*.vcf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that is too large or cannot be opened is passed over and the rest are still read;
        // its cards then do not count as in the book.
        if (file.size() > s_maxCardFileBytes || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const VCard &card : VCardParser::parse(file.readAll()).cards()) {
            if (card.isValid()) {
                remember(card);
            }
        }
    }
    // The model is read on two levels: top rows are persons, their child rows the contacts. A
    // person row without children adds no entry.
    for (int row = 0, rows = persons->rowCount(); row < rows; ++row) {
        const QModelIndex person = persons->index(row, 0);
        for (int c = 0, contacts = persons->rowCount(person); c < contacts; ++c) {
            const QModelIndex index = persons->index(c, 0, person);
            const auto contact = index.data(Amity::PersonsModel::PersonVCardRole)
                                     .value<Amity::AbstractContact::Ptr>();
            if (!contact) {
                continue;
            }
            // Taken before the append, so it is the position the new entry gets.
            const qsizetype entry = d->entries.size();
            d->entries.append({QPersistentModelIndex(person), contact});
            for (const QString &key : d->personKeys(contact)) {
                d->entriesByKey[key].append(entry);
            }
        }
    }
}

BookImport::~BookImport()
{
    finish();
}

QString BookImport::book() const
{
    return d->book;
}

QString BookImport::booksFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/vcards");
}

// The UID is asked first because it settles the matter alone. A card with another UID, or none, is
// still in the book when its name and one address or number agree with a known card.
bool BookImport::isInBook(const VCard &card) const
{
    if (!card.uid().isEmpty() && d->uids.contains(card.uid())) {
        return true;
    }
    const QStringList keys = d->sameCardKeys(card);
    return std::any_of(keys.cbegin(), keys.cend(),
                       [this](const QString &key) { return d->cardKeys.contains(key); });
}

// Touches only the two lookup sets, so adding a card twice changes nothing. Entries are not
// extended: a card remembered here is found by isInBook() but not by likelyDuplicates().
void BookImport::remember(const VCard &card)
{
    if (!card.uid().isEmpty()) {
        d->uids.insert(card.uid());
    }
    for (const QString &key : d->sameCardKeys(card)) {
        d->cardKeys.insert(key);
    }
}

QVector<BookImport::LikelyDuplicate> BookImport::likelyDuplicates(const VCard &card) const
{
    const Amity::AbstractContact::Ptr imported(new ImportedContact(card));
    QVector<LikelyDuplicate> found;
    QSet<QString> seen;
    // A contact sharing both name and number with the card comes up under two keys; this set has
    // it compared once.
    QSet<qsizetype> compared;
    for (const QString &key : d->personKeys(imported)) {
        for (const qsizetype entry : d->entriesByKey.value(key)) {
            if (compared.contains(entry)) {
                continue;
            }
            compared.insert(entry);
            const BookImportPrivate::Entry &existing = d->entries.at(entry);
            const Amity::Match match = d->rules.compare(imported, existing.contact);
            const QString uri = existing.person.data(Amity::PersonsModel::PersonUriRole).toString();
            // A URI enters seen only after a match, so a contact that does not match leaves the
            // person's other contacts their turn. Each person is reported once, with the reasons
            // of the first contact that matched.
            if (match.reasons.isEmpty() || seen.contains(uri)) {
                continue;
            }
            seen.insert(uri);
            found.append(
                {uri, existing.person.data(Qt::DisplayRole).toString(), match.matchReasons()});
        }
    }
    return found;
}

bool BookImport::write(const VCard &card, Amity::BasePersonsDataSourceV2 *source)
{
    // Opened before the first addContact(), so that the first card belongs to the entry too. An
    // import that never calls write() opens no batch.
    if (!d->batch) {
        d->batch = std::make_unique<Amity::History::Batch>(QStringLiteral("import"));
    }
    const QVariantMap properties{
        {Amity::AbstractContact::VCardProperty, QString::fromUtf8(VCardWriter::write(card))},
        {s_bookKey, d->book}};
    // A refused card is neither remembered nor listed as written, so a later try is not mistaken
    // for a duplicate.
    if (!source->addContact(properties)) {
        return false;
    }
    remember(card);
    d->written.append(card.uid());
    return true;
}

QStringList BookImport::writtenUids() const
{
    return d->written;
}

// Calling this again without a write() in between does nothing. A write() after it opens a new
// batch, so a call between two cards splits the import into two entries.
void BookImport::finish()
{
    // Every card written since the first is one entry of the history, "import",
    // which "amity undo" (or the history's undo) takes back as a whole.
    d->batch.reset();
}
