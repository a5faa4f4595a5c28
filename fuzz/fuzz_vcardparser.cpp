// Feeds arbitrary bytes to the vCard parser, reads every shared key of every
// card, and checks what must hold for any input: an unchanged document writes
// back exactly the bytes it was read from, and a changed card survives a second
// parse of what the writer made of it, with every other card unchanged (the
// check the source makes before it writes a file); read card by card, as a
// folder is loaded, it gives the same cards and problems.

#include "vcarddocument.h"
#include "vcardfields.h"
#include "vcardparser.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
const QStringList &keysToRead()
{
    static const QStringList keys = {
        QStringLiteral("name"),
        QStringLiteral("email"),
        QStringLiteral("all-email"),
        QStringLiteral("phoneNumber"),
        QStringLiteral("all-phoneNumber"),
        QStringLiteral("all-groups"),
        QStringLiteral("vcard"),
        QStringLiteral("nickname"),
        QStringLiteral("organization"),
        QStringLiteral("title"),
        QStringLiteral("birthday"),
        QStringLiteral("note"),
        QStringLiteral("all-address"),
        QStringLiteral("all-url"),
    };
    return keys;
}

void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // QImage decoding of embedded photos wants an application object.
    // Never destroyed: the application lives as long as the fuzzing process.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app)
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    VCardDocument document = VCardParser::parse(bytes);
    if (document.toByteArray() != bytes)
        fail("an unchanged document does not write back its input");

    // Read card by card, as the source reads a folder, the input gives the same
    // cards and problems, each card's text lying in the input's own bytes.
    int outlined = 0;
    const QStringList problems = VCardParser::parseOutline(bytes, [&](const VCard &card) {
        const QByteArray text = card.rawText();
        if (outlined >= document.cardCount() || text != document.card(outlined).rawText()) {
            fail("a card read card by card differs from the same card of the document");
        }
        if (text.constData() < bytes.constData()
            || text.constData() + text.size() > bytes.constData() + bytes.size()) {
            fail("a card read card by card does not lie in its input's bytes");
        }
        if (card.isValid() != document.card(outlined).isValid()
            || card.uid() != document.card(outlined).uid()) {
            fail("a card read card by card is judged or named differently");
        }
        ++outlined;
    });
    if (outlined != document.cardCount() || problems != document.errors()) {
        fail("reading card by card finds other cards or problems than the document");
    }

    for (int i = 0; i < document.cardCount(); ++i) {
        const VCard card = document.card(i);
        for (const QString &key : keysToRead())
            VCardFields::read(card, key);
    }

    if (document.cardCount() > 0 && document.card(0).isValid()) {
        VCard card = document.card(0);
        const QString name = QStringLiteral("Fuzzed \u00e9 Name; with, separators\\");
        if (VCardFields::write(&card, QStringLiteral("name"), name)) {
            document.setCard(0, card);
            QByteArray text;
            QString problem;
            if (!document.hasErrors() && !document.verifiedText(&text, &problem))
                fail("a written name does not read back as the changed card");
            const VCardDocument again = VCardParser::parse(document.toByteArray());
            if (again.cardCount() != document.cardCount())
                fail("rewriting one card changed the number of cards");
            if (VCardFields::read(again.card(0), QStringLiteral("name")).toString() != name)
                fail("a written name does not read back");
        }
    }
    return 0;
}
