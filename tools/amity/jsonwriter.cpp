#include "jsonwriter.h"

namespace AmityTool
{

namespace
{

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendEscape(QByteArray &text, char16_t unit)
{
    text += "\\u00";
    text += hexDigit((unit >> 4) & 0xf);
    text += hexDigit(unit & 0xf);
}

} // namespace

void JsonWriter::indent()
{
    m_text.append(4 * m_depth, ' ');
}

void JsonWriter::beginValue()
{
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
    m_hasMember = false;
}

void JsonWriter::close(char bracket)
{
    if (m_hasMember) {
        m_text += '\n';
    }
    --m_depth;
    indent();
    m_text += bracket;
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
// UTF-8 cannot carry and so is written as an escape.
void JsonWriter::appendString(const QString &text)
{
    m_text += '"';
    const QChar *const begin = text.constData();
    const QChar *const end = begin + text.size();
    for (const QChar *c = begin; c != end; ++c) {
        const char16_t unit = c->unicode();
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != '"' && unit != '\\') {
                m_text += char(unit);
                continue;
            }
            m_text += '\\';
            switch (unit) {
            case '"':
                m_text += '"';
                break;
            case '\\':
                m_text += '\\';
                break;
            case '\b':
                m_text += 'b';
                break;
            case '\f':
                m_text += 'f';
                break;
            case '\n':
                m_text += 'n';
                break;
            case '\r':
                m_text += 'r';
                break;
            case '\t':
                m_text += 't';
                break;
            default:
                m_text.chop(1);
                appendEscape(m_text, unit);
                break;
            }
        } else if (unit < 0x800) {
            m_text += char(0xc0 | (unit >> 6));
            m_text += char(0x80 | (unit & 0x3f));
        } else if (!QChar::isSurrogate(unit)) {
            m_text += char(0xe0 | (unit >> 12));
            m_text += char(0x80 | ((unit >> 6) & 0x3f));
            m_text += char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && c + 1 != end && c[1].isLowSurrogate()) {
            const uint code = QChar::surrogateToUcs4(unit, c[1].unicode());
            ++c;
            m_text += char(0xf0 | (code >> 18));
            m_text += char(0x80 | ((code >> 12) & 0x3f));
            m_text += char(0x80 | ((code >> 6) & 0x3f));
            m_text += char(0x80 | (code & 0x3f));
        } else {
            m_text += "\\u";
            m_text += hexDigit((unit >> 12) & 0xf);
            m_text += hexDigit((unit >> 8) & 0xf);
            m_text += hexDigit((unit >> 4) & 0xf);
            m_text += hexDigit(unit & 0xf);
        }
    }
    m_text += '"';
}

QByteArray JsonWriter::finish()
{
    m_text += '\n';
    return m_text;
}

} // namespace AmityTool
