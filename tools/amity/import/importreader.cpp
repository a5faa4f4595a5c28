/*
 * Takes an export from raw bytes to cards. The device overload gathers the bytes within the size
 * limit and calls the byte overload, which decodes them, settles the format and passes the text to
 * the matching reader. A failure before the format is settled returns a result with only its error
 * set.
 */
#include "importreader.h"

#include "csvtable.h"
#include "googlecsvreader.h"
#include "importencoding.h"
#include "ldifreader.h"
#include "outlookcsvreader.h"
#include "vcardimportreader.h"

#include <amity/translation.h>

#include <QIODevice>

ImportResult ImportReader::read(const QByteArray &data, ImportFormat::Kind format,
                                const QString &encoding)
{
    ImportResult result;
    if (data.size() > MaxFileBytes) {
        result.error = Amity::translate("the file is larger than %1 MiB", int(MaxFileBytes >> 20));
        return result;
    }
    QString used;
    QString error;
    const QString text = ImportEncoding::decode(data, encoding, &used, &error);
    if (text.isNull()) {
        result.error = error;
        return result;
    }
    if (text.trimmed().isEmpty()) {
        result.error = Amity::translate("the file is empty");
        return result;
    }
    const ImportFormat::Kind kind =
        format == ImportFormat::Unknown ? ImportFormat::detect(text) : format;
    switch (kind) {
    case ImportFormat::VCard:
        result = VCardImportReader::read(text);
        break;
    case ImportFormat::GoogleCsv:
        result = GoogleCsvReader::read(CsvTable::parse(text));
        break;
    case ImportFormat::OutlookCsv:
        result = OutlookCsvReader::read(CsvTable::parse(text));
        break;
    case ImportFormat::Ldif:
        result = LdifReader::read(text);
        break;
    case ImportFormat::Unknown:
        result.error = unrecognised(text);
        break;
    }
    // Set after the switch, since a reader's result replaces the whole object. For an unrecognised
    // text the format stays empty.
    result.format = ImportFormat::name(kind);
    result.encoding = used;
    return result;
}

QString ImportReader::unrecognised(const QString &text)
{
    // A header row too wide to read says so rather than "not recognised".
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    // Only the first line is parsed, as the header row alone decides which message is given.
    const CsvTable start = CsvTable::parse(lineEnd < 0 ? text : text.left(lineEnd));
    if (!start.rows.isEmpty() && !start.rows.constFirst().error.isEmpty()) {
        return Amity::translate("the header row cannot be read: %1", start.rows.constFirst().error);
    }
    return Amity::translate(
        "the format is not recognised: no vCard, LDIF, Google or Outlook CSV (choose one with "
        "--format)");
}

ImportResult ImportReader::read(QIODevice *device, ImportFormat::Kind format,
                                const QString &encoding)
{
    ImportResult result;
    // A sequential device has no total size known beforehand, so for it the limit is left to
    // readAll().
    if (!device->isSequential() && device->size() > MaxFileBytes) {
        // Refused before a byte of it is read: a gigabyte is no address book.
        result.error = Amity::translate("the file is larger than %1 MiB", int(MaxFileBytes >> 20));
        return result;
    }
    QByteArray data;
    if (!readAll(device, &data, &result.error)) {
        return result;
    }
    return read(data, format, encoding);
}

bool ImportReader::readAll(QIODevice *device, QByteArray *data, QString *error)
{
    data->clear();
    // In pieces, so that a stream without end (or a huge file) stops at the limit.
    while (true) {
        const QByteArray piece = device->read(1 << 20);
        // An empty piece need not be the end of a stream. The wait has no timeout, so a silent
        // stream holds the caller here.
        if (piece.isEmpty()) {
            if (device->atEnd() || !device->waitForReadyRead(-1)) {
                break;
            }
            continue;
        }
        // Checked before appending, so data never grows past the limit; exactly 256 MiB still
        // passes.
        if (data->size() + piece.size() > MaxFileBytes) {
            *error = Amity::translate("the file is larger than %1 MiB", int(MaxFileBytes >> 20));
            // The caller gets no partial export along with the error.
            data->clear();
            return false;
        }
        data->append(piece);
    }
    return true;
}
