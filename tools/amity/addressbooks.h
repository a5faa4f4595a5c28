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
};

} // namespace AmityTool

#endif
