#include "vcardwriter.h"

#include "vcard.h"

static const int MaxLineLength = 75;

static bool needsQuoting(const QString &parameterValue)
{
    return parameterValue.contains(QLatin1Char(';')) || parameterValue.contains(QLatin1Char(':'));
}

static bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t'))) {
            return false;
        }
    }
    return true;
}

// The number of bytes of the UTF-8 sequence starting at @p index (1 for a stray byte).
static int utf8SequenceLength(const QByteArray &data, int index)
{
    const auto lead = static_cast<unsigned char>(data.at(index));
    int length = 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
    }
    for (int k = 1; k < length; ++k) {
        if (index + k >= data.size()
            || (static_cast<unsigned char>(data.at(index + k)) & 0xC0) != 0x80) {
            return k;
        }
    }
    return length;
}

// vCard 2.1 has no \n escape in text: line breaks travel as CR LF, quoted-printable encoded.
static QString escapedBreaksToCrLf(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
                result += QLatin1String("\r\n");
            } else {
                result += c;
                result += next;
            }
        } else {
            result += c;
        }
    }
    return result;
}

// The characters of @p name that a parameter name may have.
static QString cleanParameterName(const QString &name)
{
    QString clean;
    for (const QChar c : name) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_')) {
            clean += c;
        }
    }
    return clean;
}

static QString parameterText(const VCardProperty::Parameter &parameter, const QString &version)
{
    QString value = parameter.second;
    if (version == QLatin1String("4.0")) {
        // 4.0 can carry any character in a parameter value through its ^ escapes.
        value.replace(QLatin1Char('^'), QLatin1String("^^"));
        value.replace(QLatin1Char('\r'), QString());
        value.replace(QLatin1Char('\n'), QLatin1String("^n"));
        value.replace(QLatin1Char('"'), QLatin1String("^'"));
    } else {
        // Older versions have no way to carry these; dropping them keeps the line intact.
        value.remove(QLatin1Char('"'));
        value.replace(QLatin1Char('\r'), QLatin1Char(' '));
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (version == QLatin1String("2.1")) {
            value.remove(QLatin1Char(';'));
            value.remove(QLatin1Char(':'));
        }
    }
    if (version != QLatin1String("2.1") && needsQuoting(value)) {
        value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    return parameter.first + QLatin1Char('=') + value;
}

QByteArray VCardWriter::write(const VCard &card)
{
    if (!card.isModified()) {
        return card.rawText();
    }
    const QByteArray eol = card.lineEnding();
    const QString version = card.version();
    QByteArray out =
        card.m_header.isEmpty() ? QByteArrayLiteral("BEGIN:VCARD") + eol : card.m_header;
    for (const VCardProperty &property : card.m_properties) {
        out += property.isModified() ? writeProperty(property, version, eol) : property.rawText();
    }
    if (!out.endsWith('\n') && !out.endsWith('\r')) {
        out += eol;
    }
    // A footer read from a line that starts with a blank (END:VCARD folded
    // onto the line before it) would continue the last property once one is
    // written before it, leaving the card unclosed; it is written plainly then.
    const bool plainFooter =
        card.m_footer.isEmpty() || card.m_footer.startsWith(' ') || card.m_footer.startsWith('\t');
    out += plainFooter ? QByteArrayLiteral("END:VCARD") + eol : card.m_footer;
    return out;
}

QByteArray VCardWriter::writeProperty(const VCardProperty &property, const QString &version,
                                      const QByteArray &lineEnding)
{
    const bool v21 = version == QLatin1String("2.1");
    const bool inlineData = property.isInlineData();
    QString value = property.value();
    bool quotedPrintable = false;
    if (v21 && !inlineData) {
        value = escapedBreaksToCrLf(value);
        quotedPrintable = !isPlainAscii(value);
    }

    QString head;
    if (!property.group().isEmpty()) {
        head += property.group() + QLatin1Char('.');
    }
    head += property.name();
    for (const VCardProperty::Parameter &parameter : property.parameters()) {
        // The transfer encoding is chosen anew for the value as it is now.
        if (!inlineData
            && (parameter.first == QLatin1String("ENCODING")
                || parameter.first == QLatin1String("CHARSET"))) {
            continue;
        }
        if (parameter.first.isEmpty() || cleanParameterName(parameter.first) != parameter.first) {
            continue; // a malformed name read leniently is not written back
        }
        head += QLatin1Char(';') + parameterText(parameter, version);
    }
    if (quotedPrintable) {
        head += QLatin1String(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE");
    }
    head += QLatin1Char(':');

    const QByteArray headBytes = head.toUtf8();
    QByteArray out;
    if (quotedPrintable) {
        out = headBytes + encodeQuotedPrintable(value.toUtf8(), headBytes.size(), lineEnding)
            + lineEnding;
    } else {
        out = fold(headBytes + value.toUtf8(), lineEnding) + lineEnding;
    }
    if (v21 && inlineData) {
        // A 2.1 base64 value ends with an empty line.
        out += lineEnding;
    }
    return out;
}

QByteArray VCardWriter::fold(const QByteArray &line, const QByteArray &lineEnding)
{
    QByteArray out;
    out.reserve(line.size() + line.size() / MaxLineLength * 3);
    int lineLength = 0;
    int i = 0;
    while (i < line.size()) {
        const int length = utf8SequenceLength(line, i);
        if (lineLength + length > MaxLineLength && lineLength > 1) {
            out += lineEnding;
            out += ' ';
            lineLength = 1;
        }
        out += line.mid(i, length);
        lineLength += length;
        i += length;
    }
    return out;
}

QByteArray VCardWriter::encodeQuotedPrintable(const QByteArray &data, qsizetype firstLineLength,
                                              const QByteArray &lineEnding)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    qsizetype lineLength = firstLineLength;
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        QByteArray encoded;
        if (byte == '=' || byte < 0x20 || byte > 0x7e) {
            encoded = QByteArray(1, '=') + hex[byte >> 4] + hex[byte & 0x0f];
        } else {
            encoded = QByteArray(1, c);
        }
        // A soft line break ("=" at the end of a line) keeps lines within bounds.
        if (lineLength + encoded.size() > MaxLineLength) {
            out += '=';
            out += lineEnding;
            lineLength = 0;
        }
        out += encoded;
        lineLength += encoded.size();
    }
    return out;
}
