#ifndef AMITY_VCARDCARDINDEX_H
#define AMITY_VCARDCARDINDEX_H

#include <amity/abstractcontact.h>

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

class VCardCardIndexPrivate;

/**
 * A cache of what one-shot lookups read of a vCard folder: for every card
 * file its identity (path, size, times of the last change of its contents
 * and of its inode, device and inode)
 * and, for every card in it, its contact URI and the values of the
 * properties that lookups read, as the source's contacts give them
 * (AbstractContact::customProperty()).
 *
 * update() lists the folder once (one directory read per folder, as the
 * source's scan does, and one lstat per file, on a few threads), re-reads
 * only the files whose identity
 * differs from the one recorded, and drops the files that are gone, so the
 * cards read afterwards are those of the files as they are now. A file
 * changed so shortly before it was recorded that a second change within the
 * file system's time resolution could keep its identity is read again by
 * every update until that can no longer happen.
 *
 * The index is an SQLite file of its own and only a cache: deleting it
 * changes no answer; one that cannot be read, or that was made for another
 * folder or in another form, is replaced with one warning. Updates run in
 * one write transaction each, so two processes updating at once take turns
 * and neither loses what the other wrote.
 */
class VCardCardIndex
{
public:
    /** A card as the index holds it. */
    struct Card
    {
        QString uri;
        /** The contact's value of each of the index's keys, in their order (invalid for none). */
        QVariantList values;
    };

    /**
     * What a search looks through, made of a card's values when the card is
     * read, so that a search need not prepare every card anew: a text and a
     * string of digits, which cards() searches. Stored with the cards;
     * another @p version rebuilds the index. The functions run on several
     * threads at once.
     */
    struct SearchText
    {
        QString version;
        std::function<QString(const QVariantList &values)> text;
        std::function<QString(const QVariantList &values)> numbers;
    };

    /**
     * The index of the folder @p folderPath kept in the file @p indexPath,
     * holding the contacts' values of @p keys.
     */
    VCardCardIndex(const QString &folderPath, const QString &indexPath, const QStringList &keys,
                   const SearchText &searchText);
    ~VCardCardIndex();

    /** Where the index of @p folderPath is kept by default: the user's cache folder. */
    static QString defaultIndexPath(const QString &folderPath);

    /**
     * Brings the index up to date with the folder. False, with @p error set,
     * when neither the index nor a new one can be written.
     *
     * @p meanwhile, when given, runs on this thread while other threads look
     * at the files, and reads the index as it was before they were compared
     * (a lookup needs the answer of an index that turns out to be up to date,
     * as most are, without waiting for the files first). It may not run at
     * all; meanwhileSawUpdate() tells whether what it read is the updated
     * index.
     */
    bool update(QString *error, const std::function<void()> &meanwhile = {});
    /**
     * True when the last update() ran its work meanwhile and then found the
     * index up to date, so that what the work read is the answer.
     */
    bool meanwhileSawUpdate() const;
    /**
     * The files whose cards the last update() changed (read again, or gone)
     * since what its work meanwhile read; false when it cannot tell (another
     * process wrote in between, or the index was made anew).
     */
    bool changedSinceMeanwhile(QStringList *relativePaths) const;

    /**
     * How long after its last change a file's identity is trusted, in
     * milliseconds: a file changed more recently is read again by every
     * update, since a second change within the file system's resolution of
     * times could leave its size and times as they were. By default (-1)
     * 100 ms for files whose times have fractions of a second, else three
     * seconds (some file systems keep times to two seconds); 0 trusts every
     * identity at once.
     */
    void setSettleTime(qint64 milliseconds);

    /** Files re-read by the last update(), for diagnostics and tests. */
    int filesRead() const;
    /**
     * Whether the last update() listed the folders, for diagnostics and
     * tests: folders that are as they were recorded, long enough after their
     * last change, hold the names recorded, and only their files are looked at.
     */
    bool listedFolders() const;

    /**
     * The cards whose search text contains one of @p texts or whose numbers
     * contain one of @p numbers (an empty list matches nothing), or every
     * card when both lists are empty; in URI order.
     */
    QVector<Card> cards(const QStringList &texts, const QStringList &numbers) const;
    /**
     * The cards that cards() gives, handed to @p visitor one at a time in no
     * particular order, so that a caller that keeps little of each never
     * holds them all; false when the index cannot be read.
     */
    bool forEachCard(const QStringList &texts, const QStringList &numbers,
                     const std::function<void(Card &card)> &visitor) const;
    /**
     * What forEachCard() asks of each card before it reads the card's
     * values: its URI and its search text and numbers as SearchText made them.
     */
    using Wanted =
        std::function<bool(const QString &uri, const QString &text, const QString &numbers)>;
    /**
     * Like forEachCard(), but only the cards that @p wanted wants are read
     * and handed to @p visitor: a search that can tell from the stored text
     * whether a card matches reads the values of the matches alone.
     */
    bool forEachCard(const QStringList &texts, const QStringList &numbers, const Wanted &wanted,
                     const std::function<void(Card &card)> &visitor) const;
    /**
     * True when the last update() read files changed just now without
     * recording them (their changes are too recent to be trusted, so every
     * update reads them again anyway): cardsInFiles() gives their cards as
     * they are now, the other ways of reading give what was recorded.
     */
    bool holdsUnwrittenChanges() const;
    /**
     * Whether update() may hold a few files changed just now instead of
     * recording them (see holdsUnwrittenChanges()); false by default, so that
     * every way of reading gives the files as they are now.
     */
    void setHoldsRecentChanges(bool holds);
    /** The cards of the files @p relativePaths as the last update() found them, in URI order. */
    QVector<Card> cardsInFiles(const QStringList &relativePaths) const;
    /** The cards of @p uris that the index holds, in URI order. */
    QVector<Card> cardsByUri(const QStringList &uris) const;
    /** The cards that have a value of the key @p key (one of the index's keys), in URI order. */
    QVector<Card> cardsWith(const QString &key) const;

    /**
     * The contacts of the cards of the file @p relativePath as it is now,
     * read and named as the source does, with their URIs; empty when the
     * file cannot be read.
     */
    QVector<QPair<QString, Amity::AbstractContact::Ptr>>
    readFile(const QString &relativePath) const;

private:
    VCardCardIndex(const VCardCardIndex &) = delete;
    VCardCardIndex &operator=(const VCardCardIndex &) = delete;

    std::unique_ptr<VCardCardIndexPrivate> d;
};

#endif
