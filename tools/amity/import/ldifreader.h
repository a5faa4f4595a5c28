#ifndef AMITY_LDIFREADER_H
#define AMITY_LDIFREADER_H

#include "importresult.h"

#include <QString>
#include <QVector>

/**
 * Reads an LDIF export (RFC 2849) of Thunderbird's address book.
 *
 * Records are separated by blank lines; a line starting with one blank
 * continues the one before it; "attr:: " values are base64 (UTF-8 once
 * decoded), "#" lines are comments. Thunderbird's attributes become vCard
 * properties, its birthday, split over birthyear, birthmonth and birthday,
 * one BDAY (without a year when there is none); its mailing lists, records
 * that name their members by dn, become groups (CATEGORIES) of the members'
 * cards. Attributes without a vCard property are kept as X- properties. A record whose line grows
 * beyond MaxLineLength (however many continuation lines make it) is skipped.
 */
class LdifReader
{
public:
    static const int MaxLineLength = 16 * 1024 * 1024;
    static const int MaxAttributes = 10000;

    struct Attribute
    {
        /** The name as written, and in lower case for looking it up. */
        QString name;
        QString key;
        QString value;
        /** The decoded bytes of a base64 value ("name:: "), for binary values such as photos. */
        QByteArray data;
    };
    struct Record
    {
        int line = 0;
        QVector<Attribute> attributes;
        QString error;
    };

    /** Whether @p text looks like LDIF: a "dn:" line (after a version line and comments). */
    static bool recognises(const QString &text);
    /** The records of @p text. */
    static QVector<Record> parse(const QString &text);
    static ImportResult read(const QString &text);

    /** Whether @p record is a mailing list (objectclass groupOfNames) rather than a person. */
    static bool isList(const Record &record);
    /** @p dn as lists name their members: parts trimmed, in lower case. */
    static QString normalizedDn(const QString &dn);

private:
    // The card of @p record, in the groups @p lists.
    static VCard toCard(const Record &record, const QStringList &lists);
};

#endif
