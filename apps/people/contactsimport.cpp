/*
 * Turns address book exports into cards of one book, skipping the records the book already holds.
 * Data takes two steps: readFile() parses a file and queues its records, and importRead() empties
 * the queue and writes the new ones through the data source. Between the two, newRecords() can
 * tell how much would be added, before anything is written. The counters and detail lines gather
 * over all files until summary() and details() report them, and finish() comes after the last
 * write.
 */
#include "contactsimport.h"

#include "bookimport.h"
#include "importreader.h"

#include <amity/basepersonsdatasource.h>
#include <amity/personsmodel.h>
#include <amity/translation.h>

#include <QFile>
#include <QFileInfo>

namespace AmityPeople
{

// A file read, waiting for importRead().
struct ContactsImport::ReadFile
{
    QString shown;
    ImportResult result;
};

// The source is only borrowed and may be null; the book import is owned. Its folder is the books
// folder plus the book's name, so "imported" goes to the "imported" folder below it.
ContactsImport::ContactsImport(const Amity::PersonsModel *model,
                               Amity::BasePersonsDataSourceV2 *source, const QString &book)
    : m_source(source)
    , m_book(std::make_unique<BookImport>(model, book,
                                          BookImport::booksFolder() + QLatin1Char('/') + book))
{
}

// Defined here because the header only declares BookImport and ReadFile, and deleting them needs
// their full types.
ContactsImport::~ContactsImport() = default;

QString ContactsImport::defaultBook()
{
    return QStringLiteral("imported");
}

void ContactsImport::setProgressHandler(const std::function<bool(int, int)> &handler)
{
    m_progress = handler;
}

bool ContactsImport::wasStopped() const
{
    return m_stopped;
}

void ContactsImport::importFile(const QString &path)
{
    readFile(path);
    importRead();
}

void ContactsImport::readFile(const QString &path)
{
    const QString shown = QFileInfo(path).fileName();
    QFile file(path);
    const ImportResult result = file.open(QIODevice::ReadOnly)
        ? ImportReader::read(&file, ImportFormat::Unknown, QString())
        : ImportResult();
    // A file that was opened reports the parser's error, one that could not be opened reports the
    // one of QFile. Either way it is not queued, so its records are neither counted nor written.
    const QString error = file.isOpen() ? result.error : file.errorString();
    if (!error.isEmpty()) {
        m_hadFailures = true;
        m_details.append(QStringLiteral("%1: %2").arg(shown, error));
        return;
    }
    m_read.push_back({shown, result});
}

// Nothing is written while counting, so two queued copies of one new card may both count.
int ContactsImport::newRecords() const
{
    int count = 0;
    for (const ReadFile &file : m_read) {
        for (const ImportResult::Card &record : file.result.cards) {
            count += m_book->isInBook(record.card) ? 0 : 1;
        }
    }
    return count;
}

void ContactsImport::importRead()
{
    // The queue is emptied before the first write, so a second call does not import the same files
    // again. After a stop the files left over are dropped with it.
    std::vector<ReadFile> files;
    files.swap(m_read);
    for (const ReadFile &file : files) {
        if (m_stopped) {
            return;
        }
        importRecords(file.shown, file.result);
    }
}

// Lists the file's problems first, then takes each record to one of three ends: skipped, failed or
// added.
void ContactsImport::importRecords(const QString &shown, const ImportResult &result)
{
    for (const ImportResult::Problem &problem : result.problems) {
        m_details.append(
            problem.line > 0
                ? QStringLiteral("%1:%2: %3").arg(shown).arg(problem.line).arg(problem.message)
                : QStringLiteral("%1: %2").arg(shown, problem.message));
        // A problem with a line number stands for one unreadable record and counts as 1; one about
        // the whole file has no line and counts as 0.
        m_unreadable += problem.line > 0;
    }
    const int total = int(result.cards.size());
    for (int i = 0; i < total; ++i) {
        // Asked before record i with i records done: three records give 0, 1 and 2 of 3. A stop
        // leaves record i unwritten, and m_stopped is not reset afterwards.
        if (m_progress && !m_progress(i, total)) {
            m_stopped = true;
            return;
        }
        const ImportResult::Card &record = result.cards.at(i);
        const QString name = record.card.property(QStringLiteral("FN")).text();
        if (m_book->isInBook(record.card)) {
            ++m_skipped;
            continue;
        }
        // Looked up before the write but reported only after it worked, so a card that failed adds
        // no duplicate line.
        const QVector<BookImport::LikelyDuplicate> duplicates =
            m_book->likelyDuplicates(record.card);
        if (!m_source || !m_book->write(record.card, m_source)) {
            ++m_failed;
            m_details.append(Amity::translateWithContext("@info", "%1:%2: %3 could not be written",
                                                         shown, record.line, name));
            continue;
        }
        ++m_added;
        // Counts pairs, not cards: one card that resembles two persons adds 2.
        for (const BookImport::LikelyDuplicate &duplicate : duplicates) {
            ++m_duplicates;
            m_details.append(Amity::translateWithContext(
                "@info", "%1 is likely %2 (%3)", name, duplicate.personName,
                duplicate.reasons.join(QLatin1String(", "))));
        }
    }
}

void ContactsImport::finish()
{
    m_book->finish();
}

int ContactsImport::added() const
{
    return m_added;
}

int ContactsImport::skipped() const
{
    return m_skipped;
}

int ContactsImport::unreadable() const
{
    return m_unreadable;
}

int ContactsImport::likelyDuplicates() const
{
    return m_duplicates;
}

bool ContactsImport::hadFailures() const
{
    return m_hadFailures || m_failed > 0;
}

QString ContactsImport::summary() const
{
    QString summary =
        Amity::translateWithContext("@info", "Imported into \"%1\": %2 added, %3 already there.",
                                    m_book->book(), m_added, m_skipped);
    if (m_unreadable > 0) {
        summary += QLatin1Char(' ')
            + Amity::translateWithContext("@info", "Records that could not be read: %1.",
                                          m_unreadable);
    }
    if (m_failed > 0) {
        summary += QLatin1Char(' ')
            + Amity::translateWithContext("@info", "Cards that could not be written: %1.",
                                          m_failed);
    }
    if (m_stopped) {
        summary += QLatin1Char(' ')
            + Amity::translateWithContext("@info", "The import was stopped before the end.");
    }
    if (m_duplicates > 0) {
        summary += QLatin1Char(' ')
            + Amity::translateWithContext("@info",
                                          "Likely duplicates of persons already there: %1 (review "
                                          "them with Find duplicates).",
                                          m_duplicates);
    }
    return summary;
}

QStringList ContactsImport::details() const
{
    return m_details;
}

} // namespace AmityPeople
