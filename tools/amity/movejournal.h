#ifndef AMITY_MOVEJOURNAL_H
#define AMITY_MOVEJOURNAL_H

#include <QString>
#include <QVector>

namespace AmityTool
{

class PersonsSession;

/**
 * The moves of cards between address books that began and have not ended.
 *
 * A move writes the copy first and removes the original after it, so that
 * the card is never lost; a process killed in between, or an original that
 * cannot be removed, would leave one card in two books, as two persons. So
 * each move is recorded (one small file per move in the tool's data folder)
 * before its copy is written, and the record is removed once the move has
 * ended, either way. The process holds a lock on its record while it works:
 * the next run of any command takes the records whose process is gone and
 * finishes those moves, or undoes them where the original cannot be removed.
 */
class MoveJournal
{
public:
    /** What a record holds: enough to find both cards again. */
    struct Move
    {
        /** The original card. */
        QString contactUri;
        /** The UID of the card and its copy (the copy is found by it). */
        QString uid;
        /** The address book the card moves into. */
        QString book;
        /** The person the card belongs to, empty for none. */
        QString person;
    };

    MoveJournal();
    /** Releases the record; without end() it stays, for the next run to recover. */
    ~MoveJournal();

    /** Records @p move and keeps its record locked; false with @p error set when it cannot. */
    bool begin(const Move &move, QString *error);
    /** Removes the record: the move ended, done or undone. */
    void end();

    /**
     * Finishes or undoes every recorded move whose process has ended; one note
     * per move, or one error line for a move that can be neither finished nor
     * undone now (its record is then kept for the next run).
     */
    static void recover(PersonsSession *session);

    /**
     * The recorded moves that no process is working on: those that recover()
     * could not end. A move under way in another process is left out.
     */
    static QVector<Move> unfinished();

    /** The URI of the card with @p uid in @p book among the session's contacts; empty for none. */
    static QString findCard(const PersonsSession &session, const QString &book, const QString &uid);

    /**
     * Deletes the card @p contactUri through the vCard source alone (the other
     * sources are not asked about a card that is none of theirs) and takes it
     * out of its person; false when the source did not delete it.
     */
    static bool removeCard(const QString &contactUri);

    /** The folder of the records. */
    static QString folder();

private:
    MoveJournal(const MoveJournal &) = delete;
    MoveJournal &operator=(const MoveJournal &) = delete;

    int m_fd = -1;
    QString m_path;
};

} // namespace AmityTool

#endif
