// Runs a program and writes its peak resident size, in KiB, to a file:
//
//   amity-peakspawn OUTFILE PROGRAM [ARGUMENT...]
//
// The benchmarks start their processes through this small program rather
// than directly: the kernel counts into a process's peak the memory of the
// one it was started from, up to its exec(), so a child of a large benchmark
// process would report at least that process's size. Forked from this one,
// it starts from a few hundred KiB. Exits with the program's exit status.
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: amity-peakspawn OUTFILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return 127;
    }
    if (pid == 0) {
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return 127;
    }
    if (FILE *out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
