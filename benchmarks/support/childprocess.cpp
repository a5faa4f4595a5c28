#include "childprocess.h"

#include <QFile>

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
    // posix_spawn() and wait4() rather than QProcess: the rusage of exactly
    // this child is what gives its peak memory.
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString &argument : arguments) {
        argumentBytes.push_back(argument.toUtf8());
    }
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
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ChildProcess child;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return child;
    }
    int status = 0;
    struct rusage usage;
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return child;
    }
    child.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.peakKiB = usage.ru_maxrss;
    return child;
}

} // namespace AmityBench
