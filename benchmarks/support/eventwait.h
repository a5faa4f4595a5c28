#ifndef AMITY_EVENTWAIT_H
#define AMITY_EVENTWAIT_H

#include <QEventLoop>
#include <QTimer>

namespace AmityBench
{

// Runs the event loop until done() holds, checking it each time sender emits
// signal; gives up after timeoutMs. Returns whether done() held. Results that
// arrive through the event loop are waited for this way, never slept for.
template<typename Sender, typename Signal, typename Done>
bool waitUntil(const Sender *sender, Signal signal, Done done, int timeoutMs = 10000)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, signal, &loop, [&loop, &done] {
        if (done()) {
            loop.quit();
        }
    });
    timeout.start(timeoutMs);
    loop.exec();
    return done();
}

} // namespace AmityBench

#endif
