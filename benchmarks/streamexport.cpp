// The floor of `amity export`'s memory as a process of its own: a streaming
// exporter that reads the .vcf files of a folder one at a time, parses each
// card with the vCard source's parser, writes it with the source's writer to
// standard output and forgets it, holding no more than one file at a time.
//
//   amity-streamexport FOLDER
#include <vcard.h>
#include <vcarddocument.h>
#include <vcardparser.h>
#include <vcardwriter.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: amity-streamexport FOLDER\n");
        return 2;
    }
    QDirIterator files(arguments.at(1), {QStringLiteral("*.vcf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "amity-streamexport: cannot read %s\n",
                         qPrintable(file.fileName()));
            return 1;
        }
        const VCardDocument document = VCardParser::parse(file.readAll());
        for (const VCard &card : document.cards()) {
            if (card.isValid()) {
                const QByteArray text = VCardWriter::write(card);
                std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            }
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
