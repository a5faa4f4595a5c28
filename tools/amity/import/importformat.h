#ifndef AMITY_IMPORTFORMAT_H
#define AMITY_IMPORTFORMAT_H

#include <QString>
#include <QStringList>

/** The kinds of export that can be imported, and how each is recognised. */
class ImportFormat
{
public:
    enum Kind {
        Unknown,
        VCard,
        GoogleCsv,
        OutlookCsv,
        Ldif,
    };

    /** The names given on the command line and reported: "vcard", "google-csv", ... */
    static QString name(Kind kind);
    /** The kind named @p name, Unknown for none ("auto" included). */
    static Kind fromName(const QString &name);
    /** Every name fromName() knows, without "auto". */
    static QStringList names();

    /**
     * The kind of @p text, recognised from its content: a BEGIN:VCARD line, an
     * LDIF "dn:" line, or a header row of one of the CSV layouts; Unknown when
     * none fits.
     */
    static Kind detect(const QString &text);
};

#endif
