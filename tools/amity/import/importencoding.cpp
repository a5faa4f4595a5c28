#include "importencoding.h"

#include "vcardparser.h"

#include <amity/translation.h>

#include <QStringList>

namespace
{
const QString s_utf8 = QStringLiteral("UTF-8");
const QString s_utf16le = QStringLiteral("UTF-16LE");
const QString s_utf16be = QStringLiteral("UTF-16BE");
const QString s_shiftJis = QStringLiteral("Shift_JIS");
const QString s_windows1252 = QStringLiteral("Windows-1252");

// The characters Windows-1252 puts at 0x80 to 0x9f, where Latin-1 has control
// characters; 0 where the code page leaves a byte undefined.
const char16_t s_windows1252High[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

bool isShiftJisLead(uchar c)
{
    return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

bool isShiftJisTrail(uchar c)
{
    return c >= 0x40 && c <= 0xfc && c != 0x7f;
}
} // namespace

QStringList ImportEncoding::names()
{
    return {s_utf8, s_utf16le, s_utf16be, s_shiftJis, s_windows1252};
}

QString ImportEncoding::canonicalName(const QString &name)
{
    QString key = name.toUpper();
    key.remove(QLatin1Char('-'));
    key.remove(QLatin1Char('_'));
    if (key == QLatin1String("UTF8")) {
        return s_utf8;
    }
    if (key == QLatin1String("UTF16LE") || key == QLatin1String("UTF16")) {
        return s_utf16le;
    }
    if (key == QLatin1String("UTF16BE")) {
        return s_utf16be;
    }
    if (key == QLatin1String("SHIFTJIS") || key == QLatin1String("SJIS")
        || key == QLatin1String("CP932")) {
        return s_shiftJis;
    }
    if (key == QLatin1String("WINDOWS1252") || key == QLatin1String("CP1252")
        || key == QLatin1String("LATIN1") || key == QLatin1String("ISO88591")) {
        return s_windows1252;
    }
    return QString();
}

bool ImportEncoding::isKnown(const QString &name)
{
    return !canonicalName(name).isEmpty();
}

bool ImportEncoding::looksLikeUtf16(const QByteArray &data, bool *bigEndian)
{
    // Text of any script in UTF-16 has a zero byte in most of its ASCII
    // characters (digits, commas, line breaks, field names): look at the
    // first few kilobytes for zeros that fall on one side only.
    const qsizetype length = std::min<qsizetype>(data.size(), 8192) & ~qsizetype(1);
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < length; i += 2) {
        evenZeros += data.at(i) == '\0';
        oddZeros += data.at(i + 1) == '\0';
    }
    const qsizetype pairs = length / 2;
    if (pairs == 0) {
        return false;
    }
    if (oddZeros * 4 >= pairs && evenZeros * 20 < oddZeros) {
        *bigEndian = false;
        return true;
    }
    if (evenZeros * 4 >= pairs && oddZeros * 20 < evenZeros) {
        *bigEndian = true;
        return true;
    }
    return false;
}

bool ImportEncoding::isUtf8(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        int follow = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xc2 && c <= 0xdf) {
            follow = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            follow = 2;
        } else if (c >= 0xf0 && c <= 0xf4) {
            follow = 3;
        } else {
            return false;
        }
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= n || (p[i + k] & 0xc0) != 0x80) {
                return false;
            }
        }
        i += follow + 1;
    }
    return true;
}

bool ImportEncoding::looksLikeShiftJis(const QByteArray &data)
{
    // Windows-1252 text has its high bytes alone among ASCII letters ("é" in
    // "Genève"), mostly 0xc0 and above; Japanese text in Shift_JIS is made of
    // pairs whose lead byte is mostly 0x81 to 0x9f (kana and common kanji).
    // Shift_JIS is taken when every high byte forms a valid character and most
    // pairs have such a lead byte.
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    qsizetype pairs = 0;
    qsizetype lowLeads = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = p[i];
        if (c < 0x80 || (c >= 0xa1 && c <= 0xdf)) {
            continue; // ASCII or a half-width katakana
        }
        if (!isShiftJisLead(c) || i + 1 >= n || !isShiftJisTrail(p[i + 1])) {
            return false;
        }
        ++pairs;
        lowLeads += c <= 0x9f;
        ++i;
    }
    return pairs > 0 && lowLeads * 2 > pairs;
}

QString ImportEncoding::detect(const QByteArray &data)
{
    if (data.startsWith("\xef\xbb\xbf")) {
        return s_utf8;
    }
    if (data.startsWith("\xff\xfe")) {
        return s_utf16le;
    }
    if (data.startsWith("\xfe\xff")) {
        return s_utf16be;
    }
    bool bigEndian = false;
    if (looksLikeUtf16(data, &bigEndian)) {
        return bigEndian ? s_utf16be : s_utf16le;
    }
    if (isUtf8(data)) {
        return s_utf8;
    }
    return looksLikeShiftJis(data) ? s_shiftJis : s_windows1252;
}

QString ImportEncoding::fromWindows1252(const QByteArray &data)
{
    QString text(data.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : data) {
        const uchar c = uchar(byte);
        const char16_t high = c >= 0x80 && c < 0xa0 ? s_windows1252High[c - 0x80] : 0;
        *out++ = high != 0 ? QChar(high) : QChar(c);
    }
    return text;
}

QString ImportEncoding::fromUtf16(const QByteArray &data, bool bigEndian)
{
    const qsizetype units = data.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar *out = text.data();
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    for (qsizetype i = 0; i < units; ++i) {
        const uchar a = p[2 * i];
        const uchar b = p[2 * i + 1];
        out[i] = QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
    }
    return text;
}

QString ImportEncoding::decode(const QByteArray &data, const QString &encoding, QString *used,
                               QString *error)
{
    const QString name = encoding.isEmpty() ? detect(data) : canonicalName(encoding);
    if (name.isEmpty()) {
        *error = Amity::translate("unknown encoding \"%1\" (known: %2)", encoding,
                                  names().join(QLatin1String(", ")));
        return QString();
    }
    *used = name;
    QString text;
    if (name == s_utf16le || name == s_utf16be) {
        QByteArray bytes = data;
        if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
            bytes.remove(0, 2);
        }
        text = fromUtf16(bytes, name == s_utf16be);
    } else if (name == s_utf8) {
        text = QString::fromUtf8(data.startsWith("\xef\xbb\xbf") ? data.mid(3) : data);
    } else if (name == s_shiftJis) {
        text = VCardParser::decodeText(data, QByteArrayLiteral("Shift_JIS"));
    } else {
        text = fromWindows1252(data);
    }

    // A NUL, or control characters other than line breaks, tabs and form
    // feeds in more than a few places: an image, an archive, a database.
    qsizetype controls = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == 0) {
            *error = Amity::translate("this is binary data, not an address book export");
            return QString();
        }
        controls += u < 0x20 && u != '\n' && u != '\r' && u != '\t' && u != '\f';
    }
    if (controls > 16 && controls * 100 > text.size()) {
        *error = Amity::translate("this is binary data, not an address book export");
        return QString();
    }
    // A byte-order mark inside the text is the mark of a second export joined to
    // the first ("cat a.csv b.csv"); in a cell or before BEGIN:VCARD it is no
    // content, and would hide a header or a name.
    text.remove(QChar(0xfeff));
    return text;
}
