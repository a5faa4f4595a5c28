// The floor of the amity commands as a process of its own: a Qt program that
// starts, reads every .vcf file of the folder it is given and splits the text
// into cards, as ReadAndSplit does inside the benchmark's process, and then
// exits. Prints the number of cards, so the benchmark can check it.
//
//   amity-readandsplit FOLDER
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: amity-readandsplit FOLDER\n");
        return 2;
    }
    const QByteArray end("END:VCARD");
    qint64 cards = 0;
    qint64 bytes = 0;
    QDirIterator files(arguments.at(1), {QStringLiteral("*.vcf")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "amity-readandsplit: cannot read %s\n",
                         qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray text = file.readAll();
        for (qsizetype from = 0, at; (at = text.indexOf(end, from)) >= 0; from = at + end.size()) {
            // A card of its own, as a reader keeps it.
            const QByteArray card = text.mid(from, at + end.size() - from);
            bytes += card.size();
            ++cards;
        }
    }
    std::printf("%lld cards, %lld bytes\n", static_cast<long long>(cards),
                static_cast<long long>(bytes));
    return 0;
}
