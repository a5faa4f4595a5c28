/*
 * Runs a program to its end through a helper process and returns its outcome and peak memory. The
 * argument and environment strings are first turned into null-terminated C arrays, then the helper
 * is spawned and waited for, and last the peak is read from a temporary file whose name it was
 * given.
 */
#include "childprocess.h"

#include <QFile>
#include <QTemporaryFile>

#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AmityBench
{

ChildProcess ChildProcess::run(const QString &program, const QStringList &arguments,
                               const QProcessEnvironment &environment)
{
    // Started through amity-peakspawn, which forks it from a small process
    // and writes its peak resident size (wait4()'s ru_maxrss) to a file: a
    // child of this process would count this process's size into its own.
    QTemporaryFile peakFile;
    if (!peakFile.open()) {
        return ChildProcess();
    }
    std::vector<QByteArray> argumentBytes{QByteArrayLiteral(AMITY_PEAKSPAWN_PROGRAM),
                                          QFile::encodeName(peakFile.fileName()),
                                          QFile::encodeName(program)};
    for (const QString &argument : arguments) {
        argumentBytes.push_back(argument.toUtf8());
    }
    // The pointers lead into the buffers of argumentBytes, so that vector must be complete before
    // this loop and outlive the spawn.
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes) {
        argv.push_back(bytes.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    for (const QString &entry : environment.toStringList()) {
        environmentBytes.push_back(entry.toUtf8());
    }
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes) {
        envp.push_back(bytes.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages still reach this process's standard error.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ChildProcess child;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return child;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return child;
    }
    // Death by a signal counts as failure, as does a non-zero exit code.
    child.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile peak(peakFile.fileName());
    if (peak.open(QIODevice::ReadOnly)) {
        // Empty or non-numeric text gives 0.
        child.peakKiB = peak.readAll().trimmed().toLong();
    }
    return child;
}

} // namespace AmityBench
