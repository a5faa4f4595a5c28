#ifndef AMITY_EXPORTFORMATS_H
#define AMITY_EXPORTFORMATS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace AmityTool
{

/** The formats "amity export" writes besides vCard, for other address books to import. */
class ExportFormats
{
public:
    /** "vcard", "google-csv", "outlook-csv", "ldif". */
    static QStringList names();
    static bool isKnown(const QString &format);
    /**
     * The cards of the vCard text @p cards in @p format: unchanged for "vcard";
     * otherwise each card as vCard 4.0 written by that format's writer.
     */
    static QByteArray convert(const QByteArray &cards, const QString &format);
};

} // namespace AmityTool

#endif
