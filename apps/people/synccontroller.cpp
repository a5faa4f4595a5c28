/*
 * Runs address book syncs on a worker thread and reports them on the controller's thread. A timer
 * tick or a direct call enters syncNow(), which packs copies of what the run needs into a closure
 * and hands it to a new thread. Progress, questions and the end result come back as queued calls,
 * so the worker never writes the state, conflicts or errors that callers read. A non-null thread
 * pointer means that a sync is running, and the queued end step clears it before publishing
 * results. The destructor must raise the closing flag before it joins the thread.
 */
#include "synccontroller.h"

#include "carddavcache.h"
#include "carddavcredentials.h"
#include "carddavhistory.h"
#include "carddavsync.h"
#include "workerthreads_p.h"

#include <amity/translation.h>

#include <QFile>
#include <QPointer>
#include <QTime>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A question from the sync's thread to the controller's, and its answer.
// The sync's thread waits for the answer, but gives up when the controller
// goes, so that its destructor never waits on a thread that waits on it.
struct SyncQuestion
{
    std::mutex mutex;
    std::condition_variable answered;
    // Kept apart from the answer so that a "no" ends the wait just as a "yes" does.
    bool hasAnswer = false;
    bool answer = false;
};

class SyncControllerPrivate
{
public:
    QString cachePath;
    std::function<bool(const QString &, int)> confirm;
    // Shared with the running closure, so the sync's thread can poll it without reaching into this
    // object.
    std::shared_ptr<std::atomic_bool> closing = std::make_shared<std::atomic_bool>(false);
    QTimer timer;
    // Doubles as the running flag: isSyncing() and the guard in syncNow() test only whether it is
    // set.
    std::unique_ptr<Amity::WorkerThreads::Thread> thread;
    QString state;
    QStringList conflicts;
    QStringList errors;
};

namespace
{

// What one run over every account found, handed from the sync thread to the window's.
struct RunResult
{
    int books = 0;
    QStringList conflicts;
    QStringList errors;
};

} // namespace

SyncController::SyncController(const QString &cachePath, QObject *parent)
    : QObject(parent)
    , d_ptr(std::make_unique<SyncControllerPrivate>())
{
    Q_D(SyncController);
    d->cachePath = cachePath.isEmpty() ? CardDavCache::defaultPath() : cachePath;
    d->timer.setInterval(DefaultInterval);
    connect(&d->timer, &QTimer::timeout, this, &SyncController::syncNow);
    d->timer.start();
}

SyncController::~SyncController()
{
    Q_D(SyncController);
    // A sync under way finishes its current request: its steps are all kept,
    // so leaving it unfinished would lose nothing, but its thread must end first.
    // A question it waits on is answered no.
    *d->closing = true;
    // Joins the thread. Without the flag set above, a run waiting for an answer would wait
    // forever, because this blocked thread could no longer deliver one.
    d->thread.reset();
}

bool SyncController::isSyncing() const
{
    Q_D(const SyncController);
    return d->thread != nullptr;
}

QString SyncController::stateText() const
{
    Q_D(const SyncController);
    return d->state;
}

QStringList SyncController::conflicts() const
{
    Q_D(const SyncController);
    return d->conflicts;
}

QStringList SyncController::errors() const
{
    Q_D(const SyncController);
    return d->errors;
}

int SyncController::interval() const
{
    Q_D(const SyncController);
    // A stopped timer still remembers its last interval, so 0 is reported explicitly to match
    // setInterval(0).
    return d->timer.isActive() ? d->timer.interval() : 0;
}

void SyncController::setInterval(int milliseconds)
{
    Q_D(SyncController);
    if (milliseconds <= 0) {
        d->timer.stop();
        return;
    }
    // Also restarts the countdown, so the next sync is a full interval away from this call.
    d->timer.start(milliseconds);
}

void SyncController::setConfirmation(const std::function<bool(const QString &, int)> &confirm)
{
    Q_D(SyncController);
    d->confirm = confirm;
}

void SyncController::syncNow()
{
    Q_D(SyncController);
    // A tick during a sync is dropped, not queued. Without a cache file there is nothing to sync,
    // and the state text stays as it was.
    if (d->thread || !QFile::exists(d->cachePath)) {
        return;
    }
    d->state = Amity::translateWithContext("@info:status", "Syncing…");
    Q_EMIT stateChanged(d->state);
    const QString path = d->cachePath;
    QPointer<SyncController> self(this);
    // Only whether a callback is set crosses to the sync's thread; the callback itself is called
    // on the controller's. One set during a run is therefore first asked in the next run.
    const bool asks = bool(d->confirm);
    const std::shared_ptr<std::atomic_bool> closing = d->closing;
    const auto run = [path, self, asks, closing] {
        RunResult result;
        CardDavCache cache(path);
        if (!cache.open()) {
            result.errors.append(
                Amity::translate("The local copy of the address books cannot be opened"));
        }
        const QVector<CardDavAccount> accounts = cache.accounts();
        for (const CardDavAccount &account : accounts) {
            QString password;
            QString error;
            if (!CardDavCredentials::password(account, &password, &error)) {
                result.errors.append(error);
                // An account without a usable password costs one error line, and the remaining
                // accounts still sync.
                continue;
            }
            CardDavSync sync(&cache, account, password);
            CardDavSync::Options options;
            options.progress = [self](const CardDavSyncProgress &progress) {
                const QString text =
                    Amity::translateWithContext("@info:status", "Syncing %1: %2 of %3 cards…",
                                                progress.book, progress.fetched, progress.toFetch);
                QMetaObject::invokeMethod(
                    self,
                    [self, text] {
                        // Runs later on the controller's thread, so it checks again that the
                        // controller exists and that the sync has not ended; a late text must not
                        // replace the final state.
                        if (self && self->isSyncing()) {
                            self->d_func()->state = text;
                            Q_EMIT self->stateChanged(text);
                        }
                    },
                    Qt::QueuedConnection);
            };
            if (asks) {
                options.confirmChanges = [self, closing](const QString &book, int changes,
                                                         QString *refusal) {
                    // Shared by both threads: the sync may stop waiting while the queued call is
                    // still pending, and the mutex must outlive whichever finishes last.
                    const auto question = std::make_shared<SyncQuestion>();
                    QMetaObject::invokeMethod(
                        self,
                        [self, question, book, changes] {
                            // The callback runs before the lock is taken. If it held the mutex
                            // while a user thinks, the waiting thread could not wake to look at
                            // the closing flag. A callback cleared meanwhile counts as no.
                            const bool yes = self && self->d_func()->confirm
                                && self->d_func()->confirm(book, changes);
                            const std::lock_guard<std::mutex> lock(question->mutex);
                            question->answer = yes;
                            question->hasAnswer = true;
                            question->answered.notify_all();
                        },
                        Qt::QueuedConnection);
                    std::unique_lock<std::mutex> lock(question->mutex);
                    // The destructor sets the flag without notifying, so the 100 ms timeout is
                    // what lets it be noticed. The loop also absorbs spurious wake-ups.
                    while (!question->hasAnswer && !*closing) {
                        question->answered.wait_for(lock, std::chrono::milliseconds(100));
                    }
                    if (question->hasAnswer && question->answer) {
                        return true;
                    }
                    *refusal = Amity::translate("%1: %2 changes from the server were not applied")
                                   .arg(book)
                                   .arg(changes);
                    return false;
                };
            }
            const CardDavSyncReport report = sync.run(options);
            result.errors += report.errors();
            for (const CardDavBookReport &book : report.books) {
                ++result.books;
                for (const QString &conflict : book.conflicts) {
                    // An account "Home" with a book "Friends" gives a line starting "Home/Friends:
                    // ".
                    result.conflicts.append(account.name + u'/' + book.name + QLatin1String(": ")
                                            + conflict);
                }
            }
        }
        QMetaObject::invokeMethod(
            self,
            [self, result] {
                if (!self) {
                    return;
                }
                SyncControllerPrivate *d = self->d_func();
                // Done first so that isSyncing() is false by the time the signals below go out,
                // and a slot on finished() can start another sync.
                d->thread.reset(); // waits for the thread, which is about to end
                d->errors = result.errors;
                // What the sync changed here becomes one entry of the history,
                // recorded on this thread, the person store's.
                CardDavCache cache(d->cachePath);
                // A failure here is added to the error list only; the state text and finished()
                // are judged by the run's own errors.
                if (cache.open() && !CardDavHistory::recordSyncs(&cache, QStringLiteral("sync"))) {
                    d->errors.append(Amity::translate(
                        "The changes of the sync could not be recorded in the history"));
                }
                d->conflicts = result.conflicts;
                const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm"));
                // Errors take precedence: one error and three conflicts read as a failure naming
                // the first error, while the conflicts stay available from conflicts().
                d->state = !result.errors.isEmpty() ? Amity::translateWithContext(
                               "@info:status", "Sync failed at %1: %2", time, result.errors.first())
                    : result.conflicts.isEmpty()
                    ? Amity::translateWithContext("@info:status", "Synced at %1", time)
                    : Amity::translateWithContext("@info:status",
                                                  "Synced at %1, %2 conflicts kept both values",
                                                  time, result.conflicts.size());
                Q_EMIT self->stateChanged(d->state);
                Q_EMIT self->finished(result.errors.isEmpty());
            },
            Qt::QueuedConnection);
    };
    // The end step is queued to this thread, so it cannot run before this assignment is done,
    // however quickly the run finishes.
    d->thread = std::make_unique<Amity::WorkerThreads::Thread>(QStringLiteral("CardDAV sync"), run);
}
