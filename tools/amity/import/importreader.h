#ifndef AMITY_IMPORTREADER_H
#define AMITY_IMPORTREADER_H

#include "importformat.h"
#include "importresult.h"

#include <QByteArray>
#include <QString>

class QIODevice;

/**
 * Reads one export, whatever its format and encoding, into vCard 4.0 cards:
 * decodes the bytes (ImportEncoding), recognises the format (ImportFormat)
 * unless it is given, and hands the text to that format's reader.
 *
 * Bounded: a file larger than MaxFileBytes is refused before anything of it
 * is decoded, and every reader limits its rows, cells and lines.
 */
class ImportReader
{
public:
    static const qint64 MaxFileBytes = 256 * 1024 * 1024;

    /** Reads @p data as @p format (Unknown: recognise it) in @p encoding (empty: detect it). */
    static ImportResult read(const QByteArray &data, ImportFormat::Kind format,
                             const QString &encoding);
    /**
     * Reads the export that the open @p device holds (a file, standard input)
     * as read() does; a file larger than MaxFileBytes is refused by its size,
     * a stream once it has given more.
     */
    static ImportResult read(QIODevice *device, ImportFormat::Kind format, const QString &encoding);
    /**
     * Reads everything @p device holds, up to MaxFileBytes; false with @p error
     * set when it cannot be read or holds more.
     */
    static bool readAll(QIODevice *device, QByteArray *data, QString *error);

private:
    // Why @p text is no export of a known format.
    static QString unrecognised(const QString &text);
};

#endif
