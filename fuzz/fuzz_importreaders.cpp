// Feeds arbitrary bytes to the readers of other address books' exports, in
// every format and as recognised, and checks what must hold for any input:
// every card read is a vCard 4.0 card with an FN and one UID that parses back
// from its own text; what a writer makes of the cards is read again as that
// format, card for card, and written as vCard they read back as the same cards.

#include "googlecsvwriter.h"
#include "importreader.h"
#include "ldifwriter.h"
#include "outlookcsvwriter.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_importreaders: %s\n", what);
    std::abort();
}

// FN properties that are no version of the name in another language: a card has one.
int plainNames(const VCard &card)
{
    int count = 0;
    for (const VCardProperty &fn : card.properties(QStringLiteral("FN"))) {
        count += !fn.hasParameter(QStringLiteral("LANGUAGE"))
            && !fn.hasParameter(QStringLiteral("ALTID"));
    }
    return count;
}

void checkCards(const ImportResult &result)
{
    for (const ImportResult::Card &card : result.cards) {
        if (card.card.version() != QLatin1String("4.0")
            || card.card.properties(QStringLiteral("FN")).isEmpty() || plainNames(card.card) > 1
            || card.card.properties(QStringLiteral("UID")).size() != 1
            || card.card.properties(QStringLiteral("VERSION")).size() != 1) {
            fail("a card without one version, a formatted name and one UID");
        }
        VCard again;
        QString error;
        if (!VCardParser::parseSingleCard(VCardWriter::write(card.card), &again, &error)) {
            fail("a card that does not parse back from its own text");
        }
    }
}

// The card's content lines, unfolded and sorted, so that cards compare whatever
// their properties' order.
QStringList linesOf(const VCard &card)
{
    QStringList lines;
    for (const VCardProperty &property : card.properties()) {
        QByteArray line = VCardWriter::writeProperty(property, QStringLiteral("4.0"), "\r\n");
        line.replace("\r\n ", "");
        lines.append(QString::fromUtf8(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

void compareCards(const ImportResult &first, const ImportResult &again, const char *what)
{
    if (again.cards.size() != first.cards.size()) {
        std::fprintf(stderr, "%d cards, read back %d%s\n", int(first.cards.size()),
                     int(again.cards.size()), qPrintable(again.error));
        for (const ImportResult::Problem &problem : again.problems) {
            std::fprintf(stderr, "line %d: %s\n", problem.line, qPrintable(problem.message));
        }
        fail(what);
    }
    for (int i = 0; i < first.cards.size(); ++i) {
        const QStringList before = linesOf(first.cards.at(i).card);
        const QStringList after = linesOf(again.cards.at(i).card);
        if (before != after) {
            std::fprintf(stderr, "card %d read as:\n%s\nread back as:\n%s\n", i,
                         qPrintable(before.join(QString())), qPrintable(after.join(QString())));
            fail(what);
        }
    }
}

QVector<VCard> cardsOf(const ImportResult &result)
{
    QVector<VCard> cards;
    for (const ImportResult::Card &card : result.cards) {
        cards.append(card.card);
    }
    return cards;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app)
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const ImportResult recognised = ImportReader::read(bytes, ImportFormat::Unknown, QString());
    checkCards(recognised);
    for (const ImportFormat::Kind kind : {ImportFormat::VCard, ImportFormat::GoogleCsv,
                                          ImportFormat::OutlookCsv, ImportFormat::Ldif}) {
        const ImportResult result = ImportReader::read(bytes, kind, QString());
        checkCards(result);
        if (result.cards.isEmpty()) {
            continue;
        }
        const QByteArray written = kind == ImportFormat::GoogleCsv
            ? GoogleCsvWriter::write(cardsOf(result))
            : kind == ImportFormat::OutlookCsv ? OutlookCsvWriter::write(cardsOf(result))
                                               : LdifWriter::write(cardsOf(result));
        const ImportResult again = ImportReader::read(
            written, kind == ImportFormat::VCard ? ImportFormat::Ldif : kind, QString());
        checkCards(again);
        if (again.cards.size() != result.cards.size()) {
            fail("an export that does not read back card for card");
        }
        // A vCard export keeps everything: it reads back as the very same cards.
        QByteArray vcf;
        for (const ImportResult::Card &card : result.cards) {
            vcf += VCardWriter::write(card.card);
        }
        compareCards(result, ImportReader::read(vcf, ImportFormat::VCard, QString()),
                     "a vCard export that does not read back as the same cards");
    }
    return 0;
}
