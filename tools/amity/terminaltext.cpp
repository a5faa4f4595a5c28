/*
 * Prepares text for a terminal: it turns control and bidirectional characters into visible
 * escapes, and measures, shortens and pads text by screen cells. Escaping exists twice, in
 * escaped() for QString and in printableLinesUtf8() for UTF-8 bytes; printableLines() and the
 * UTF-8 form pick the same characters, so a change to one belongs in the other. The width methods
 * do not escape, and an escape is longer than the character it replaces, so text should be escaped
 * before it is measured.
 */
#include "terminaltext.h"

#include <QVector>

#include <unistd.h>

namespace AmityTool
{

namespace
{

bool isControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

// East Asian wide and fullwidth ranges, and the emoji blocks terminals draw two cells wide.
bool isWide(char32_t code)
{
    return (code >= 0x1100 && code <= 0x115f)
        || (code >= 0x2e80 && code <= 0xa4cf && code != 0x303f)
        || (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff)
        || (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60)
        || (code >= 0xffe0 && code <= 0xffe6) || (code >= 0x1f300 && code <= 0x1f64f)
        || (code >= 0x1f900 && code <= 0x1f9ff) || (code >= 0x20000 && code <= 0x3fffd);
}

int cellsOf(char32_t code)
{
    // Checked before the width, because some marks lie inside the wide ranges. An "e" followed by
    // U+0301 takes one cell, not two.
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        break;
    }
    return isWide(code) ? 2 : 1;
}

} // namespace

bool TerminalText::isBidiControl(char16_t code)
{
    // These characters change the order in which the text around them is drawn, so a line could
    // look different from what it holds.
    return (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

QString TerminalText::escaped(const QString &text, bool keepLineBreaks)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // isControl() does not cover these codes, so they need their own test before the plain
        // copy below. U+202E comes out as a backslash, "u" and "202e".
        if (isBidiControl(code)) {
            result.append(QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0')));
            continue;
        }
        if (!isControl(code) || (keepLineBreaks && (code == u'\n' || code == u'\t'))) {
            result.append(c);
            continue;
        }
        switch (code) {
        case u'\n':
            result.append(QLatin1String("\\n"));
            break;
        case u'\r':
            result.append(QLatin1String("\\r"));
            break;
        case u'\t':
            result.append(QLatin1String("\\t"));
            break;
        case 0x1b:
            result.append(QLatin1String("\\e"));
            break;
        default:
            result.append(QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0')));
            break;
        }
    }
    return result;
}

namespace
{

// The bidirectional control whose UTF-8 form (0xe2 0x80 0xaa to 0xae, 0xe2
// 0x81 0xa6 to 0xa9) starts at @p at, or 0.
char16_t bidiControlAt(const char *at, const char *end)
{
    if (end - at < 3 || static_cast<unsigned char>(at[0]) != 0xe2) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(at[1]);
    const auto third = static_cast<unsigned char>(at[2]);
    if (second < 0x80 || second > 0x81 || third < 0x80 || third > 0xbf) {
        return 0;
    }
    // The lead byte 0xe2 stands for 0x2000 and the other two add six bits each: 0xe2 0x81 0xa6
    // gives 0x2000 | 0x40 | 0x26 = 0x2066.
    const auto code = char16_t(0x2000 | ((second & 0x3f) << 6) | (third & 0x3f));
    return TerminalText::isBidiControl(code) ? code : 0;
}

// The byte that starts an escape in UTF-8 text: a C0 control other than the
// line break and the tab, DEL, or the lead byte of a C1 control (U+0080 to
// U+009F are 0xc2 0x80 to 0xc2 0x9f).
bool startsEscape(const char *at, const char *end)
{
    // char may be signed, and without the cast bytes from 0x80 up would then count as less than
    // 0x20.
    const auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x20) {
        return byte != '\n' && byte != '\t';
    }
    if (byte == 0x7f) {
        return true;
    }
    if (byte == 0xe2) {
        return bidiControlAt(at, end) != 0;
    }
    return byte == 0xc2 && at + 1 != end && static_cast<unsigned char>(at[1]) >= 0x80
        && static_cast<unsigned char>(at[1]) < 0xa0;
}

void appendEscape(QByteArray &out, unsigned char code)
{
    static const char digits[] = "0123456789abcdef";
    switch (code) {
    case '\r':
        out += "\\r";
        break;
    case 0x1b:
        out += "\\e";
        break;
    default:
        out += "\\x";
        out += digits[code >> 4];
        out += digits[code & 0xf];
        break;
    }
}

} // namespace

QByteArray TerminalText::printableLinesUtf8(const QByteArray &utf8)
{
    const char *const begin = utf8.constData();
    const char *const end = begin + utf8.size();
    const char *at = begin;
    while (at != end && !startsEscape(at, end)) {
        ++at;
    }
    if (at == end) {
        return utf8; // the usual case: nothing to escape, nothing copied
    }
    QByteArray out;
    out.reserve(utf8.size() + 16);
    // Marks the start of the bytes not yet dealt with. The plain bytes from here up to at are
    // added in one piece when an escape or the end comes.
    const char *copied = begin;
    for (; at != end; ++at) {
        if (!startsEscape(at, end)) {
            continue;
        }
        out.append(copied, int(at - copied));
        if (const char16_t bidi = bidiControlAt(at, end)) {
            static const char digits[] = "0123456789abcdef";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += digits[(bidi >> shift) & 0xf];
            }
            // Stops on the last of the three bytes; the loop's own step moves past it.
            at += 2;
            copied = at + 1;
            continue;
        }
        if (static_cast<unsigned char>(*at) == 0xc2) {
            ++at; // the C1 control's code is its second byte
        }
        appendEscape(out, static_cast<unsigned char>(*at));
        copied = at + 1;
    }
    out.append(copied, int(end - copied));
    return out;
}

QString TerminalText::printable(const QString &value)
{
    return escaped(value, false);
}

QString TerminalText::printableLines(const QString &text)
{
    return escaped(text, true);
}

int TerminalText::width(const QString &text)
{
    int cells = 0;
    // Whole code points are needed: U+1F600 is two UTF-16 units but one character, two cells wide.
    for (const char32_t code : text.toUcs4()) {
        cells += cellsOf(code);
    }
    return cells;
}

QString TerminalText::elided(const QString &text, int maxWidth)
{
    if (width(text) <= maxWidth) {
        return text;
    }
    const QVector<uint> codes = text.toUcs4();
    QVector<uint> kept;
    int cells = 0;
    for (const uint code : codes) {
        const int next = cellsOf(code);
        // One cell is reserved for the ellipsis. At maxWidth 4, three wide characters (6 cells)
        // keep just the first, as 2 + 2 > 3, and the result is 3 cells wide.
        if (cells + next > maxWidth - 1) {
            break;
        }
        kept.append(code);
        cells += next;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size())
        + QChar(0x2026);
}

QString TerminalText::padded(const QString &text, int width)
{
    // Counts cells, not characters: two wide characters padded to 6 get two spaces. Text already
    // wider comes back whole, so shortening is left to elided().
    const int missing = width - TerminalText::width(text);
    return missing > 0 ? text + QString(missing, QLatin1Char(' ')) : text;
}

bool TerminalText::isTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

bool TerminalText::canAsk()
{
    // Standard output is not looked at, so a question can still be put when the output goes to a
    // file or pipe.
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
}

} // namespace AmityTool
