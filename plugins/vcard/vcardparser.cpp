#include "vcardparser.h"

#include <QSet>
#include <QTextCodec>

#include <limits>

namespace
{

// One line of the text, as offsets: a copy of every line would double what a
// large file costs while it is parsed.
struct PhysicalLine
{
    qsizetype begin = 0;      // offset of the first byte
    qsizetype contentEnd = 0; // offset of the line terminator
    qsizetype end = 0;        // offset after the line terminator
};

QVector<PhysicalLine> splitLines(const QByteArray &data)
{
    QVector<PhysicalLine> lines;
    qsizetype pos = 0;
    // A line ends with CR LF, LF, or a lone CR (old Mac exports).
    const char *bytes = data.constData();
    const qsizetype size = data.size();
    while (pos < size) {
        PhysicalLine line;
        line.begin = pos;
        qsizetype end = pos;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        line.contentEnd = end;
        if (end < size && bytes[end] == '\r') {
            ++end;
        }
        if (end < size && bytes[end] == '\n') {
            ++end;
        }
        line.end = end;
        lines.append(line);
        pos = line.end;
    }
    return lines;
}

bool isFoldContinuation(const QByteArray &line)
{
    return !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t');
}

bool isMarker(const QByteArray &line, const char *marker)
{
    return line.trimmed().compare(marker, Qt::CaseInsensitive) == 0;
}

// The index of the first occurrence of @p c outside double quotes, or -1.
int indexOutsideQuotes(const QByteArray &text, char c, int from = 0)
{
    bool quoted = false;
    for (int i = from; i < text.size(); ++i) {
        const char current = text.at(i);
        if (current == '"') {
            quoted = !quoted;
        } else if (current == c && !quoted) {
            return i;
        }
    }
    return -1;
}

QList<QByteArray> splitOutsideQuotes(const QByteArray &text, char separator)
{
    QList<QByteArray> parts;
    int start = 0;
    for (;;) {
        const int next = indexOutsideQuotes(text, separator, start);
        if (next < 0) {
            parts.append(text.mid(start));
            return parts;
        }
        parts.append(text.mid(start, next - start));
        start = next + 1;
    }
}

bool isValidName(const QByteArray &name)
{
    if (name.isEmpty()) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// vCard 4.0 parameter values escape ^ , newline and " as ^^, ^n and ^'.
QString decodeCaretEscapes(const QString &value)
{
    if (!value.contains(QLatin1Char('^'))) {
        return value;
    }
    QString result;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('^') && i + 1 < value.size()) {
            const QChar next = value.at(i + 1);
            if (next == QLatin1Char('^')) {
                result += QLatin1Char('^');
                ++i;
                continue;
            }
            if (next == QLatin1Char('n')) {
                result += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\'')) {
                result += QLatin1Char('"');
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

bool isBareEncoding(const QByteArray &token)
{
    static const char *const encodings[] = {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT", "B"};
    for (const char *encoding : encodings) {
        if (token.compare(encoding, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isValidName(const char *begin, const char *end)
{
    if (begin == end) {
        return false;
    }
    for (const char *c = begin; c != end; ++c) {
        const bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z')
            || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Checks a content line as VCardParser::parseContentLine() does, with the
// same errors, and tells whether its property is one of @p names (ASCII
// names, in any case; VERSION always is), without copying any of the line:
// the lines a partial parse skips are most of a card.
bool checkContentLine(const QByteArray &line, const QList<QByteArray> &names, bool *named,
                      QString *errorString)
{
    const int colon = indexOutsideQuotes(line, ':');
    if (colon < 0) {
        *errorString = QStringLiteral("content line without a colon");
        return false;
    }
    // The head's first part, as splitting the head at its semicolons gives it, trimmed.
    const int semicolon = indexOutsideQuotes(line, ';');
    const int firstEnd = semicolon >= 0 && semicolon < colon ? semicolon : colon;
    const char *begin = line.constData();
    const char *end = begin + firstEnd;
    const char *const first = begin;
    while (begin != end && isSpace(*begin)) {
        ++begin;
    }
    while (end != begin && isSpace(end[-1])) {
        --end;
    }
    const char *dot = end;
    while (dot != begin && dot[-1] != '.') {
        --dot;
    }
    const bool grouped = dot != begin;
    const bool valid =
        grouped ? isValidName(dot, end) && isValidName(begin, dot - 1) : isValidName(begin, end);
    if (!valid) {
        *errorString = QStringLiteral("invalid property name \"%1\"")
                           .arg(QString::fromLatin1(first, firstEnd));
        return false;
    }
    const int length = int(end - dot);
    const auto is = [dot, length](const char *name, int nameLength) {
        return length == nameLength && qstrnicmp(dot, name, uint(length)) == 0;
    };
    *named = is("VERSION", 7);
    for (int i = 0; !*named && i < names.size(); ++i) {
        *named = is(names.at(i).constData(), int(names.at(i).size()));
    }
    return true;
}

// Whether the marker QUOTED-PRINTABLE at @p at of a header ending at @p end is
// a parameter of its own: the value of ENCODING, or vCard 2.1's bare form. The
// same word inside another parameter's value ("X-NOTE=not QUOTED-PRINTABLE")
// says nothing, and taking it for one would read a 4.0 line folded after "="
// as a soft line break.
bool isQuotedPrintableParameter(const char *text, int at, int length, int end)
{
    int after = at + length;
    while (after < end && (text[after] == ' ' || text[after] == '\t')) {
        ++after;
    }
    if (after < end && text[after] != ';') {
        return false;
    }
    int before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) {
        --before;
    }
    if (before > 0 && text[before - 1] == ';') {
        return true;
    }
    if (before == 0 || text[before - 1] != '=') {
        return false;
    }
    --before;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) {
        --before;
    }
    static const char encoding[] = "ENCODING";
    const int name = int(sizeof(encoding)) - 1;
    return before >= name + 1 && text[before - name - 1] == ';'
        && qstrnicmp(text + before - name, encoding, uint(name)) == 0;
}

// headerSaysQuotedPrintable() without copying the line: the same answer,
// since upper-casing Latin-1 makes no other byte an ASCII letter.
bool headerSaysQuotedPrintableInPlace(const QByteArray &line)
{
    const int colon = indexOutsideQuotes(line, ':');
    const int end = colon < 0 ? int(line.size()) : colon;
    static const char marker[] = "QUOTED-PRINTABLE";
    const int length = int(sizeof(marker)) - 1;
    const char *const text = line.constData();
    for (int i = 0; i + length <= end; ++i) {
        if ((text[i] | 0x20) == 'q' && qstrnicmp(text + i, marker, uint(length)) == 0
            && isQuotedPrintableParameter(text, i, length, end)) {
            return true;
        }
    }
    return false;
}

bool headerSaysQuotedPrintable(const QByteArray &line)
{
    const int colon = indexOutsideQuotes(line, ':');
    const QByteArray head = (colon < 0 ? line : line.left(colon)).toUpper();
    static const QByteArray marker("QUOTED-PRINTABLE");
    for (int i = int(head.indexOf(marker)); i >= 0; i = int(head.indexOf(marker, i + 1))) {
        if (isQuotedPrintableParameter(head.constData(), i, int(marker.size()), int(head.size()))) {
            return true;
        }
    }
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

QByteArray VCardParser::decodeQuotedPrintable(const QByteArray &data)
{
    QByteArray out;
    out.reserve(data.size());
    for (int i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c == '=' && i + 2 < data.size()) {
            const int high = hexValue(data.at(i + 1));
            const int low = hexValue(data.at(i + 2));
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // A lone "=" that starts no code is taken literally rather than dropping data.
        out += c;
    }
    return out;
}

// The codec for a CHARSET parameter, or null. Names are checked against the
// known codecs first: asking for an unknown one makes Qt log a warning per card.
static QTextCodec *codecForCharset(const QByteArray &charset)
{
    static const QSet<QByteArray> known = [] {
        QSet<QByteArray> names;
        const QList<QByteArray> available = QTextCodec::availableCodecs();
        for (const QByteArray &name : available) {
            names.insert(name.toUpper());
        }
        return names;
    }();
    return known.contains(charset.toUpper()) ? QTextCodec::codecForName(charset) : nullptr;
}

QString VCardParser::decodeText(const QByteArray &data, const QByteArray &charset)
{
    if (!charset.isEmpty()) {
        if (QTextCodec *codec = codecForCharset(charset)) {
            return codec->toUnicode(data);
        }
    }
    // Looked up once: every look-up takes a lock that all parser threads share,
    // and this runs for every property of every card.
    static QTextCodec *const utf8 = QTextCodec::codecForMib(106);
    // The codec takes an int length; a value beyond it (never one of a file
    // the folder reads) is taken as Latin-1, as any text that is not UTF-8.
    if (qint64(data.size()) > std::numeric_limits<int>::max()) {
        return QString::fromLatin1(data);
    }
    QTextCodec::ConverterState state;
    const QString text = utf8->toUnicode(data.constData(), int(data.size()), &state);
    return state.invalidChars > 0 || state.remainingChars > 0 ? QString::fromLatin1(data) : text;
}

bool VCardParser::parseContentLine(const QByteArray &line, const QString &version,
                                   VCardProperty *property, QString *errorString)
{
    const int colon = indexOutsideQuotes(line, ':');
    if (colon < 0) {
        *errorString = QStringLiteral("content line without a colon");
        return false;
    }
    const QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.first().trimmed();
    QByteArray group;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        group = name.left(dot);
        name = name.mid(dot + 1);
    }
    if (!isValidName(name) || (dot >= 0 && !isValidName(group))) {
        *errorString =
            QStringLiteral("invalid property name \"%1\"").arg(QString::fromLatin1(head.first()));
        return false;
    }

    const bool v40 = version == QLatin1String("4.0");
    QVector<VCardProperty::Parameter> parameters;
    QByteArray charset;
    bool quotedPrintable = false;
    for (int i = 1; i < head.size(); ++i) {
        const QByteArray token = head.at(i).trimmed();
        if (token.isEmpty()) {
            continue;
        }
        const qsizetype equals = token.indexOf('=');
        QString parameterName;
        QString parameterValue;
        if (equals < 0) {
            // vCard 2.1 allows the bare value: TEL;HOME;VOICE or PHOTO;BASE64.
            parameterName =
                isBareEncoding(token) ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
            parameterValue = QString::fromUtf8(token);
        } else {
            parameterName = QString::fromLatin1(token.left(equals).trimmed()).toUpper();
            QByteArray rawValue = token.mid(equals + 1).trimmed();
            rawValue.replace('"', QByteArray());
            parameterValue = QString::fromUtf8(rawValue);
            if (v40) {
                parameterValue = decodeCaretEscapes(parameterValue);
            }
        }
        if (parameterName == QLatin1String("ENCODING")
            && parameterValue.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive)
                == 0) {
            quotedPrintable = true;
        } else if (parameterName == QLatin1String("CHARSET")) {
            charset = parameterValue.toLatin1();
        }
        parameters.append(VCardProperty::Parameter(parameterName, parameterValue));
    }

    QByteArray value = line.mid(colon + 1);
    if (quotedPrintable) {
        value = decodeQuotedPrintable(value);
    }
    *property = VCardProperty(QString::fromLatin1(name), decodeText(value, charset));
    property->setGroup(QString::fromLatin1(group));
    property->setParameters(parameters);
    return true;
}

// The line ending of @p line, shared rather than copied for the usual ones.
static QByteArray lineEndingOf(const QByteArray &data, const PhysicalLine &line)
{
    const QByteArray ending =
        QByteArray::fromRawData(data.constData() + line.contentEnd, line.end - line.contentEnd);
    if (ending.isEmpty() || ending == "\r\n") {
        return QByteArrayLiteral("\r\n");
    }
    if (ending == "\n") {
        return QByteArrayLiteral("\n");
    }
    if (ending == "\r") {
        return QByteArrayLiteral("\r");
    }
    return QByteArray(ending.constData(), ending.size());
}

VCardDocument VCardParser::parse(const QByteArray &data, Detail detail)
{
    return parse(data, detail, nullptr);
}

VCard VCardParser::parseProperties(const QByteArray &data, const QStringList &names)
{
    return parse(data, Detail::Full, nullptr, &names).card(0);
}

QStringList VCardParser::parseOutline(const QByteArray &data,
                                      const std::function<void(const VCard &)> &onCard)
{
    return parse(data, Detail::Outline, &onCard).errors();
}

VCardDocument VCardParser::parse(const QByteArray &data, Detail detail,
                                 const std::function<void(const VCard &)> *onCard,
                                 const QStringList *names)
{
    const bool outline = detail == Detail::Outline;
    QList<QByteArray> wanted;
    if (names) {
        for (const QString &name : *names) {
            wanted.append(name.toLatin1());
        }
    }
    VCardDocument document;
    const QVector<PhysicalLine> lines = splitLines(data);
    // The text of a line without its terminator, sharing the bytes of @p data.
    const auto contentOf = [&data](const PhysicalLine &line) {
        return QByteArray::fromRawData(data.constData() + line.begin, line.contentEnd - line.begin);
    };

    // An outline's card texts share the bytes of @p data: a list of many cards
    // then holds no second copy of the file while it is being read.
    const auto textOf = [&data, outline](qsizetype begin, qsizetype length) {
        return outline ? QByteArray::fromRawData(data.constData() + begin, length)
                       : data.mid(begin, length);
    };

    qsizetype textStart = 0; // where the pending text between cards begins
    auto flushText = [&](qsizetype end) {
        if (end > textStart && !onCard) {
            VCardDocument::Chunk chunk;
            chunk.text = data.mid(textStart, end - textStart);
            document.m_chunks.append(chunk);
        }
        textStart = end;
    };
    auto addError = [&](int line, const QString &message) {
        document.m_errors.append(QStringLiteral("line %1: %2").arg(line).arg(message));
    };

    int i = 0;
    while (i < lines.size()) {
        const PhysicalLine &line = lines.at(i);
        QByteArray content = contentOf(line);
        qsizetype cardBegin = line.begin;
        if (i == 0 && content.startsWith("\xEF\xBB\xBF")) {
            content = content.mid(3);
            cardBegin += 3;
        }
        if (!isMarker(content, "BEGIN:VCARD")) {
            if (!content.trimmed().isEmpty()) {
                addError(i + 1, QStringLiteral("text outside a card"));
            }
            ++i;
            continue;
        }

        // A card: from BEGIN:VCARD up to and including END:VCARD.
        flushText(cardBegin);
        VCard card;
        card.m_line = i + 1;
        card.m_lineEnding = lineEndingOf(data, line);
        QString version;
        qsizetype propertyBegin = -1; // start of the property whose raw text is still open
        bool openPropertyKept = false;
        qsizetype headerEnd = -1;
        bool closed = false;
        auto closeProperty = [&](qsizetype end) {
            if (propertyBegin >= 0) {
                if (openPropertyKept) {
                    card.m_properties.last().setRawText(
                        data.mid(propertyBegin, end - propertyBegin));
                }
            } else if (headerEnd < 0) {
                headerEnd = end;
            }
            propertyBegin = -1;
        };

        ++i;
        while (i < lines.size()) {
            const int startLine = i;
            const qsizetype logicalBegin = lines.at(i).begin;
            QByteArray logical = contentOf(lines.at(i));
            ++i;
            if (logical.trimmed().isEmpty()) {
                continue; // blank lines stay with whatever precedes them
            }
            const auto saysQuotedPrintable = [names](const QByteArray &text) {
                return names ? headerSaysQuotedPrintableInPlace(text)
                             : headerSaysQuotedPrintable(text);
            };
            bool quotedPrintable = saysQuotedPrintable(logical);
            for (;;) {
                if (quotedPrintable && logical.endsWith('=') && i < lines.size()) {
                    // A QUOTED-PRINTABLE soft line break continues on the next line as it
                    // stands, even when that starts with a blank that belongs to the text.
                    logical.chop(1);
                    logical += contentOf(lines.at(i));
                    ++i;
                } else if (i < lines.size() && isFoldContinuation(contentOf(lines.at(i)))) {
                    logical += contentOf(lines.at(i)).mid(1);
                    ++i;
                } else {
                    break;
                }
                quotedPrintable = saysQuotedPrintable(logical);
            }

            if (isMarker(logical, "END:VCARD")) {
                closeProperty(logicalBegin);
                if (headerEnd < 0) {
                    headerEnd = logicalBegin;
                }
                if (!outline) {
                    card.m_header = data.mid(cardBegin, headerEnd - cardBegin);
                    card.m_footer = data.mid(logicalBegin, lines.at(i - 1).end - logicalBegin);
                }
                card.m_raw = textOf(cardBegin, lines.at(i - 1).end - cardBegin);
                closed = true;
                break;
            }
            if (isMarker(logical, "BEGIN:VCARD")) {
                // The previous card never ended; this line starts the next one.
                i = startLine;
                break;
            }
            closeProperty(logicalBegin);
            if (!card.isValid()) {
                continue; // keep consuming the broken card's lines up to its END
            }
            if (isFoldContinuation(logical)) {
                // A folded line that continues nothing (it follows a blank line):
                // once the property before it is rewritten, it would continue
                // that property instead, so the card is not taken as sound.
                card.setError(QStringLiteral("line %1: a folded line continues no property")
                                  .arg(startLine + 1));
                continue;
            }
            VCardProperty property;
            QString error;
            if (names) {
                bool named = false;
                if (!checkContentLine(logical, wanted, &named, &error)) {
                    card.setError(QStringLiteral("line %1: %2").arg(startLine + 1).arg(error));
                    continue;
                }
                if (!named) {
                    openPropertyKept = false;
                    propertyBegin = logicalBegin;
                    continue;
                }
            }
            if (!parseContentLine(logical, version, &property, &error)) {
                card.setError(QStringLiteral("line %1: %2").arg(startLine + 1).arg(error));
                continue;
            }
            property.setLine(startLine + 1);
            if (property.name() == QLatin1String("VERSION")) {
                version = property.value().trimmed();
            }
            openPropertyKept = !outline || property.name() == QLatin1String("UID");
            if (openPropertyKept) {
                card.m_properties.append(property);
            }
            propertyBegin = logicalBegin;
        }

        if (!closed) {
            const qsizetype end = i < lines.size() ? lines.at(i).begin : data.size();
            card.m_raw = textOf(cardBegin, end - cardBegin);
            if (card.isValid()) {
                card.setError(
                    QStringLiteral("line %1: card not closed by END:VCARD").arg(card.m_line));
            }
        }
        if (!card.isValid()) {
            document.m_errors.append(card.errorString());
        }
        textStart = cardBegin + card.m_raw.size();
        if (onCard) {
            (*onCard)(card);
            continue;
        }
        VCardDocument::Chunk chunk;
        chunk.card = document.m_cards.size();
        document.m_cards.append(card);
        document.m_chunks.append(chunk);
    }
    flushText(data.size());
    return document;
}

bool VCardParser::parseSingleCard(const QByteArray &data, VCard *card, QString *errorString)
{
    const VCardDocument document = parse(data);
    if (document.hasErrors()) {
        *errorString = document.errors().constFirst();
        return false;
    }
    if (document.cardCount() != 1) {
        *errorString = document.cardCount() == 0
            ? QStringLiteral("no card")
            : QStringLiteral("%1 cards instead of one").arg(document.cardCount());
        return false;
    }
    *card = document.card(0);
    return true;
}
