#ifndef AMITY_FILESYSTEMCALLS_H
#define AMITY_FILESYSTEMCALLS_H

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AmityBench
{

// The reading threads of the vCard source: as many as the machine has, at most 12.
inline int readingThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 12);
}

// The encoded paths of every *.vcf file below folder.
inline QVector<QByteArray> cardFiles(const QString &folder)
{
    QVector<QByteArray> names;
    QDirIterator files(folder, {QStringLiteral("*.vcf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        names.append(QFile::encodeName(files.next()));
    }
    return names;
}

// The system calls each file costs whoever reads it, and nothing else: open,
// fstat, one read of up to 64 KiB, close, for every file of names, spread over
// threads threads as the vCard source spreads its reading. False when a file
// could not be read.
inline bool openStatReadClose(const QVector<QByteArray> &names, int threads)
{
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    const qsizetype share = (names.size() + threads - 1) / threads;
    for (int worker = 0; worker < threads; ++worker) {
        const qsizetype first = worker * share;
        const qsizetype last = std::min<qsizetype>(names.size(), first + share);
        workers.emplace_back([&names, &failed, first, last] {
            std::vector<char> buffer(64 * 1024);
            for (qsizetype i = first; i < last; ++i) {
                const int fd = ::open(names.at(i).constData(), O_RDONLY | O_CLOEXEC);
                struct stat info;
                if (fd < 0 || ::fstat(fd, &info) != 0
                    || ::read(fd, buffer.data(), buffer.size()) < 0) {
                    failed = true;
                }
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    return !failed;
}

} // namespace AmityBench

#endif
