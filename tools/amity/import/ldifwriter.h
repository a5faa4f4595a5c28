#ifndef AMITY_LDIFWRITER_H
#define AMITY_LDIFWRITER_H

#include "vcard.h"

#include <QByteArray>
#include <QVector>

/**
 * Writes cards as LDIF in the attributes of Thunderbird's address book, so
 * that LdifReader reads the same cards back: values that are not plain ASCII
 * (or start with a blank, ":" or "<") as base64, lines folded at 76 octets,
 * properties without an attribute of their own as attributes named after them.
 */
class LdifWriter
{
public:
    static QByteArray write(const QVector<VCard> &cards);

private:
    static QByteArray line(const QString &name, const QString &value);
    static QByteArray binaryLine(const QString &name, const QByteArray &data);
};

#endif
