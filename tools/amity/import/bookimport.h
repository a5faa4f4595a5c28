#ifndef AMITY_BOOKIMPORT_H
#define AMITY_BOOKIMPORT_H

#include "vcard.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QAbstractItemModel;

namespace Amity
{
class BasePersonsDataSourceV2;
class MatchRules;
} // namespace Amity

class BookImportPrivate;

/**
 * An import into one address book of the vCard source: which cards the book
 * holds already, which persons an imported card is likely a duplicate of, and
 * the writing of the cards.
 *
 * A card is in the book already when a card of the book has its UID, or its
 * normalised name together with one of its e-mail addresses or phone numbers
 * (MatchRules::normalizedName() and the rules' forms of addresses and
 * numbers); a card written by this import counts too, so that two
 * overlapping exports imported together give each person once. Likely
 * duplicates are found with the everyday match rules among the persons that
 * share a normalised name, an address or a number with the card, so each card
 * costs a few comparisons whatever the number of persons.
 */
class BookImport
{
public:
    /** A person that an imported card is likely a duplicate of. */
    struct LikelyDuplicate
    {
        QString personUri;
        QString personName;
        QStringList reasons;
    };

    /**
     * An import into @p book, the folder @p folder of the vCard source (which
     * need not exist yet), whose cards are read from there; the persons to
     * find duplicates among are read from @p persons, a persons model that has
     * finished loading.
     */
    BookImport(const QAbstractItemModel *persons, const QString &book, const QString &folder);
    ~BookImport();

    QString book() const;

    /** Whether @p card is in the book already (or was written by this import). */
    bool isInBook(const VCard &card) const;
    /** The persons, other than the card itself, that @p card likely duplicates. */
    QVector<LikelyDuplicate> likelyDuplicates(const VCard &card) const;
    /**
     * Writes @p card as a file of its own, named by its UID, into the book
     * through @p source's safe write path; false when the source refused it.
     */
    bool write(const VCard &card, Amity::BasePersonsDataSourceV2 *source);
    /** Counts @p card as in the book from now on (what write() does, for a dry run). */
    void remember(const VCard &card);
    /** The UIDs of the cards write() wrote, in order. */
    QStringList writtenUids() const;
    /**
     * Ends the import once every file has been read: the cards written since
     * the first one are one entry of the history of changes ("import"), so
     * that the import can be shown and undone as one change. The destructor
     * ends it too.
     */
    void finish();

    /** The folder of the vCard source's books, as the source reads it by default. */
    static QString booksFolder();

private:
    std::unique_ptr<BookImportPrivate> d;

    BookImport(const BookImport &) = delete;
    BookImport &operator=(const BookImport &) = delete;
};

#endif
