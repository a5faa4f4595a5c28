/*
 * Appends JSON text to one byte array as the calls come in, without building a document first.
 * Objects, arrays, keys, strings and numbers pass through beginValue(), which writes the comma,
 * line break and indentation due before them. Depth, whether the open container has a member, and
 * whether a key was just written are the whole state, so begin and end calls must balance and a
 * key must be followed by its value. Text can be taken out midway or written by a continuation,
 * because layout depends on that state and not on the text already written.
 */
#include "jsonwriter.h"

#include "terminaltext.h"

namespace AmityTool
{

namespace
{

// Takes a value below 16 and gives a lower-case digit: 10 becomes 'a', 15 becomes 'f'.
char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

} // namespace

QByteArray JsonWriter::withControlsEscaped(const QByteArray &json)
{
    QByteArray out;
    out.reserve(json.size());
    const auto escape = [&out](uint code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += hexDigit((code >> shift) & 0xf);
        }
    };
    const char *const end = json.constEnd();
    for (const char *at = json.constBegin(); at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        // The zero used at the last byte fails both range tests below, so a cut-off sequence is
        // copied as it is.
        const auto next = at + 1 != end ? static_cast<unsigned char>(at[1]) : 0u;
        if (byte == 0x7f) {
            escape(byte);
        } else if (byte == 0xc2 && next >= 0x80 && next < 0xa0) {
            escape(next);
            ++at;
        } else if (byte == 0xe2 && end - at >= 3 && (next == 0x80 || next == 0x81)
                   && TerminalText::isBidiControl(
                       char16_t(0x2000 | ((next & 0x3f) << 6)
                                | (static_cast<unsigned char>(at[2]) & 0x3f)))) {
            // The low six bits of both following bytes complete the code point: e2 80 ae gives
            // 0x202e, e2 81 a6 gives 0x2066.
            escape(0x2000 | ((next & 0x3f) << 6) | (static_cast<unsigned char>(at[2]) & 0x3f));
            at += 2;
        } else {
            out += *at;
        }
    }
    return out;
}

void JsonWriter::indent()
{
    m_text.append(4 * m_depth, ' ');
}

void JsonWriter::beginValue()
{
    // The value stays on its key's line. The comma and m_hasMember were already dealt with when
    // key() called this method.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_depth > 0) {
        if (m_hasMember) {
            m_text += ",\n";
        }
        indent();
    }
    m_hasMember = true;
}

void JsonWriter::open(char bracket)
{
    beginValue();
    m_text += bracket;
    m_text += '\n';
    ++m_depth;
    // The new container starts empty, so its first member gets no comma.
    m_hasMember = false;
}

void JsonWriter::close(char bracket)
{
    // Ends the last member's line. An empty container has only the line break from open(), so its
    // bracket still gets a line of its own.
    if (m_hasMember) {
        m_text += '\n';
    }
    --m_depth;
    indent();
    m_text += bracket;
    // The container just closed is itself a member of the one around it, which is why no stack of
    // flags is needed.
    m_hasMember = true;
}

void JsonWriter::beginObject()
{
    open('{');
}

void JsonWriter::endObject()
{
    close('}');
}

void JsonWriter::beginArray()
{
    open('[');
}

void JsonWriter::endArray()
{
    close(']');
}

void JsonWriter::key(const char *key)
{
    // Places the key like any member; the name is then copied unescaped, so it must hold nothing
    // that JSON has to escape.
    beginValue();
    m_text += '"';
    m_text += key;
    m_text += "\": ";
    m_afterKey = true;
}

void JsonWriter::value(const QString &text)
{
    beginValue();
    appendString(text);
}

void JsonWriter::value(qint64 number)
{
    beginValue();
    m_text += QByteArray::number(number);
}

void JsonWriter::value(const QStringList &texts)
{
    beginArray();
    for (const QString &text : texts) {
        value(text);
    }
    endArray();
}

// Escapes as QJsonDocument does: the quote, the backslash and the control
// characters; everything else as UTF-8, except an unpaired surrogate, which
// UTF-8 cannot carry and so is written as an escape. Unlike QJsonDocument it
// also escapes DEL, the C1 controls and the bidirectional embeddings,
// overrides and isolates: the command's terminal filter would otherwise turn
// the first two into "\xNN" inside a string, which is no JSON, and the last
// reorder what a terminal shows. Written through a
// pointer into room made beforehand (at most six bytes per UTF-16 unit):
// appending byte by byte checked the array's room for every byte.
void JsonWriter::appendString(const QString &text)
{
    const auto start = m_text.size();
    m_text.resize(start + 6 * text.size() + 2);
    char *out = m_text.data() + start;
    const auto escape = [&out](char16_t unit, int digits) {
        *out++ = '\\';
        *out++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4) {
            *out++ = shift >= 4 * digits ? '0' : hexDigit((unit >> shift) & 0xf);
        }
    };
    *out++ = '"';
    const QChar *const begin = text.constData();
    const QChar *const end = begin + text.size();
    for (const QChar *c = begin; c != end; ++c) {
        const char16_t unit = c->unicode();
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != 0x7f && unit != '"' && unit != '\\') {
                *out++ = char(unit);
                continue;
            }
            switch (unit) {
            case '"':
            case '\\':
                *out++ = '\\';
                *out++ = char(unit);
                break;
            case '\b':
                *out++ = '\\';
                *out++ = 'b';
                break;
            case '\f':
                *out++ = '\\';
                *out++ = 'f';
                break;
            case '\n':
                *out++ = '\\';
                *out++ = 'n';
                break;
            case '\r':
                *out++ = '\\';
                *out++ = 'r';
                break;
            case '\t':
                *out++ = '\\';
                *out++ = 't';
                break;
            default:
                escape(unit, 2);
                break;
            }
        } else if (unit < 0xa0) {
            // C1 controls must be caught before the two-byte branch, which would write them as
            // plain UTF-8.
            escape(unit, 2);
        } else if (unit < 0x800) {
            *out++ = char(0xc0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3f));
        } else if (TerminalText::isBidiControl(unit)) {
            escape(unit, 4);
        } else if (!QChar::isSurrogate(unit)) {
            *out++ = char(0xe0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3f));
            *out++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && c + 1 != end && c[1].isLowSurrogate()) {
            // Both halves make one four-byte character: d83d de00 is 0x1f600, written f0 9f 98 80.
            // The second half is skipped here.
            const uint code = QChar::surrogateToUcs4(unit, c[1].unicode());
            ++c;
            *out++ = char(0xf0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3f));
            *out++ = char(0x80 | ((code >> 6) & 0x3f));
            *out++ = char(0x80 | (code & 0x3f));
        } else {
            escape(unit, 4);
        }
    }
    *out++ = '"';
    // Cuts off the room that was reserved but not used.
    m_text.resize(int(out - m_text.constData()));
}

JsonWriter JsonWriter::continuation(bool afterMember) const
{
    // Copies the layout state but no text, so the part begins with a comma only if afterMember is
    // true.
    JsonWriter next;
    next.m_depth = m_depth;
    next.m_hasMember = afterMember;
    next.m_afterKey = m_afterKey;
    return next;
}

void JsonWriter::resumeAfter(const JsonWriter &continuation)
{
    // Takes over the state alone; the caller has to put the continuation's text in its place in
    // the output.
    m_depth = continuation.m_depth;
    m_hasMember = continuation.m_hasMember;
    m_afterKey = continuation.m_afterKey;
}

QByteArray JsonWriter::takeWritten()
{
    QByteArray written;
    // Depth and flags stay as they are, so the next member still gets its comma although the text
    // before it is gone.
    written.swap(m_text);
    return written;
}

QByteArray JsonWriter::finish()
{
    // Meant as the last call: the text is kept, and calling again would add another line break.
    m_text += '\n';
    return m_text;
}

} // namespace AmityTool
