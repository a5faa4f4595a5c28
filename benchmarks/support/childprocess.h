#ifndef AMITY_CHILDPROCESS_H
#define AMITY_CHILDPROCESS_H

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace AmityBench
{

// A program run to its end as a child process, its output thrown away, and
// what the kernel counted of it.
struct ChildProcess
{
    bool succeeded = false;
    // The largest resident size the process reached, in KiB (wait4()'s
    // ru_maxrss, as amity-peakspawn reports it).
    long peakKiB = 0;

    static ChildProcess run(const QString &program, const QStringList &arguments,
                            const QProcessEnvironment &environment);
};

} // namespace AmityBench

#endif
