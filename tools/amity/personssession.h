#ifndef AMITY_PERSONSSESSION_H
#define AMITY_PERSONSSESSION_H

#include <amity/abstractcontact.h>

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Amity
{
class PersonsModel;
}

namespace AmityTool
{

class PersonsSessionPrivate;

/**
 * The tool's view of the persons: a persons model over every installed data
 * source, plus the waiting that a command-line program needs, since the model
 * and the store report through the event loop.
 */
class PersonsSession
{
public:
    PersonsSession();
    ~PersonsSession();

    /**
     * Creates the model and waits until every data source has reported its
     * first fetch. False, with @p error set, when there is no data source or
     * the sources do not finish in time.
     */
    bool load(QString *error);

    Amity::PersonsModel *model() const;

    /** The top-level row of the person @p uri, or of the person that holds the contact @p uri. */
    QModelIndex personIndex(const QString &uri) const;
    /** The child row of the contact @p contactUri; invalid when no person shows it. */
    QModelIndex contactIndex(const QString &contactUri) const;
    /** The contact URIs of the person row @p person, in row order; empty for an invalid index. */
    QStringList contactUris(const QModelIndex &person) const;
    /** The same URIs, and the contacts of the rows in the same order in @p contacts. */
    QStringList contactUris(const QModelIndex &person,
                            Amity::AbstractContact::List *contacts) const;
    /** The contact of the row @p index (a person row gives the merged view). */
    static Amity::AbstractContact::Ptr contactAt(const QModelIndex &index);
    /** Every contact URI shown by the model. */
    QStringList allContactUris() const;
    /** The number of contacts over all persons. */
    int contactCount() const;

    /**
     * Runs the event loop until @p condition holds; the condition is checked
     * now and after every change of the model. False when @p timeoutMs passed first.
     */
    bool waitFor(const std::function<bool()> &condition, int timeoutMs) const;

    /**
     * Returns once every broadcast that this process sent on the session bus
     * has come back and been handled: a round trip to the bus daemon is
     * answered only after the daemon has routed everything sent before it.
     */
    bool flushSessionBus(QString *error) const;

    /**
     * Leaves the model and what the session read of the sources to the end of
     * the process instead of freeing them with the session: freeing a model of
     * a hundred thousand persons and their contacts takes a good part of a
     * read-only command's time, and the process ends right after. For commands
     * that have written everything they change: nothing of the model is
     * written when it ends, and the store and the bus are closed at exit as
     * always. The session has no model afterwards.
     */
    void keepUntilExit();

    /** True when a session bus is reachable. */
    static bool hasSessionBus();

    /** How long a command waits for data sources and announcements, in milliseconds. */
    static int defaultTimeout();

private:
    PersonsSession(const PersonsSession &) = delete;
    PersonsSession &operator=(const PersonsSession &) = delete;

    std::unique_ptr<PersonsSessionPrivate> d;
};

} // namespace AmityTool

#endif
