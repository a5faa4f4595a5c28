#ifndef AMITY_ADDRESSBOOKS_H
#define AMITY_ADDRESSBOOKS_H

#include <QMap>
#include <QString>
#include <QStringList>

namespace AmityTool
{

/**
 * The address books of the vCard source: the folders right below its folder
 * (the layout that sync tools such as vdirsyncer write: one folder per
 * collection, one .vcf file per card).
 *
 * A card directly in the vCard folder belongs to no book.
 */
class AddressBooks
{
public:
    /** The folder the vCard source reads, without a trailing slash. */
    static QString folder();
    /** The names of the book folders, sorted; hidden folders are left out. */
    static QStringList names();
    /**
     * The book a new card goes to when none is named: the default book chosen
     * in Amity People while it exists, else the first that names() lists, as
     * "amity books" shows them; empty when there is none.
     */
    static QString defaultBook();
    /** The book new cards go to when there is no book at all. */
    static QString firstBookName();
    /**
     * The error for the book @p name that does not exist: the books there are,
     * and how to create it instead.
     */
    static QString missingBookError(const QString &name);
    /** The book of the contact @p contactUri: its first folder, empty for none or for another
     * source. */
    static QString bookOf(const QString &contactUri);
    /** The path of the contact's file relative to folder(), empty for another source. */
    static QString relativeFileOf(const QString &contactUri);
    /** True when @p name can be a book: one plain folder name, not hidden. */
    static bool isValidName(const QString &name);
    /** The books of @p contactUris, sorted, without repeats, joined by commas. */
    static QString bookList(const QStringList &contactUris);
    /** The number of contacts per book among @p contactUris; books without cards count 0. */
    static QMap<QString, int> cardCounts(const QStringList &contactUris);

    /**
     * Remembers which folder, by device and inode, holds the file of each of
     * @p contactUris now: a folder that is later moved away, replaced by an
     * empty mount or by a link is then told apart from the one the stored
     * persons were made from. Kept in a small file beside the person
     * database, written only when it changes.
     */
    static void rememberFolders(const QStringList &contactUris);
    /**
     * True when the folder @p relativeFolder (relative to folder(), empty for
     * folder() itself) exists, can be listed in full, and is the folder that
     * rememberFolders() saw under that name.
     */
    static bool isRememberedFolder(const QString &relativeFolder);
};

} // namespace AmityTool

#endif
