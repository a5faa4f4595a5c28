#ifndef AMITY_CONTACTSIMPORT_H
#define AMITY_CONTACTSIMPORT_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Amity
{
class BasePersonsDataSourceV2;
class PersonsModel;
} // namespace Amity

class BookImport;
class ImportResult;

namespace AmityPeople
{

/**
 * File → Import…: the exports the user picked, read into cards of one
 * address book, as "amity import" does it: records already in the book are
 * skipped, likely duplicates of the persons shown are noted, and the summary
 * says what happened.
 */
class ContactsImport
{
public:
    /**
     * An import into @p book through @p source (the vCard source, which keeps
     * the book), comparing with the persons of @p model, which has finished
     * loading.
     */
    ContactsImport(const Amity::PersonsModel *model, Amity::BasePersonsDataSourceV2 *source,
                   const QString &book);
    ~ContactsImport();

    /**
     * Called after each record of a file with the records done and the file's
     * number of records; returning false stops the import there (the cards
     * written so far stay).
     */
    void setProgressHandler(const std::function<bool(int done, int total)> &handler);
    /** Whether the progress handler stopped the import. */
    bool wasStopped() const;

    /** Reads the export @p path and writes its new records into the book; nothing once stopped. */
    void importFile(const QString &path);
    /**
     * Reads the export @p path for a later importRead(), so that every file
     * is read before the first card is written (and the user can be asked
     * about a large import first).
     */
    void readFile(const QString &path);
    /** How many records of the files read are not in the book yet. */
    int newRecords() const;
    /** Writes the new records of the files read so far into the book, then forgets them. */
    void importRead();
    /** Ends the import once every file has been read (see BookImport::finish()). */
    void finish();

    int added() const;
    int skipped() const;
    int unreadable() const;
    int likelyDuplicates() const;
    /** Whether some file gave no record at all. */
    bool hadFailures() const;

    /** One sentence on what was added, skipped and left unread, and the likely duplicates. */
    QString summary() const;
    /** One line per file or record that could not be read, and per likely duplicate. */
    QStringList details() const;

    /** The name of the book an import goes to when the user names none. */
    static QString defaultBook();

private:
    Amity::BasePersonsDataSourceV2 *m_source;
    std::unique_ptr<BookImport> m_book;
    int m_added = 0;
    int m_skipped = 0;
    int m_unreadable = 0;
    int m_failed = 0;
    int m_duplicates = 0;
    bool m_hadFailures = false;
    bool m_stopped = false;
    std::function<bool(int, int)> m_progress;
    struct ReadFile;
    void importRecords(const QString &shown, const ImportResult &result);
    std::vector<ReadFile> m_read;
    QStringList m_details;

    ContactsImport(const ContactsImport &) = delete;
    ContactsImport &operator=(const ContactsImport &) = delete;
};

} // namespace AmityPeople

#endif
