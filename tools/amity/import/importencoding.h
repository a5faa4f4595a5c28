#ifndef AMITY_IMPORTENCODING_H
#define AMITY_IMPORTENCODING_H

#include <QByteArray>
#include <QString>

/**
 * Turns the bytes of an export into text.
 *
 * Exports come in whatever the program that wrote them used: UTF-8 with or
 * without a byte-order mark (web address books), UTF-16 of either byte order
 * with or without a mark (Outlook, Thunderbird, old Apple exports), Shift_JIS
 * (Japanese phones and Outlook) and Windows-1252 (Outlook in Western Europe).
 * A mark decides; without one, UTF-16 is recognised by its zero bytes, valid
 * UTF-8 is taken as UTF-8, and other text is read as Shift_JIS when its bytes
 * form Shift_JIS's double-byte characters and as Windows-1252 otherwise.
 */
class ImportEncoding
{
public:
    /** The encodings detect() and decode() know, by the names they are given and reported in. */
    static QStringList names();
    /** Whether @p name (in any case, "-" and "_" alike) names one of names(). */
    static bool isKnown(const QString &name);

    /** The encoding of @p data, one of names(). */
    static QString detect(const QByteArray &data);

    /**
     * @p data as text in @p encoding (empty to detect it), without a byte-order
     * mark. @p used receives the encoding read. A null string with @p error set
     * when the bytes are no text (binary data): NUL bytes outside UTF-16, or
     * many control characters.
     */
    static QString decode(const QByteArray &data, const QString &encoding, QString *used,
                          QString *error);

private:
    static QString canonicalName(const QString &name);
    static bool looksLikeUtf16(const QByteArray &data, bool *bigEndian);
    static bool isUtf8(const QByteArray &data);
    static bool looksLikeShiftJis(const QByteArray &data);
    static QString fromWindows1252(const QByteArray &data);
    static QString fromUtf16(const QByteArray &data, bool bigEndian);
};

#endif
