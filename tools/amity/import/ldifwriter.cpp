/*
 * Builds the LDIF text in one pass over the cards, then adds the mailing lists. Each card yields a
 * dn, a fixed set of object classes and one or more lines per property. A property gets an
 * attribute of Thunderbird's own only if that attribute can hold all the branch checks for;
 * otherwise it falls to the last branch, under a name of its own. While the persons are written,
 * their dn is noted under each category, and those notes become the list records at the end. Text
 * goes through line(), images through binaryLine(), and both end in folded().
 */
#include "ldifwriter.h"

#include "exporttable.h"
#include "importdate.h"

#include <QMap>
#include <QRegularExpression>

namespace
{
// Cuts a finished line, name and separator included, into pieces and ends each with a line feed.
// The first piece holds 76 octets; later ones hold 75, because the leading blank that marks a
// continuation counts too. A line of 200 octets comes out as 76, 75 and 49.
QByteArray folded(const QByteArray &line)
{
    // RFC 2849: a line may be continued on the next one starting with a blank.
    QByteArray out;
    const int width = 76;
    for (qsizetype start = 0; start < line.size();) {
        const qsizetype length = start == 0 ? width : width - 1;
        if (start > 0) {
            out += ' ';
        }
        // mid() stops at the end of the data, so the last piece may be shorter than length; start
        // then moves past the end and the loop stops.
        out += line.mid(start, length);
        out += '\n';
        start += length;
    }
    return out;
}

// Tells whether a value can stand as it is after "name: ". Anything below 0x20 counts as unsafe,
// so a note with a line feed is encoded as a whole and cannot break the record apart. A leading
// ":" or "<" would be read as part of the separator, and a blank at either end could get lost.
bool isSafe(const QString &value)
{
    // This test has to come first: at(0) needs at least one character.
    if (value.isEmpty()) {
        return true;
    }
    const QChar first = value.at(0);
    if (first == QLatin1Char(' ') || first == QLatin1Char(':') || first == QLatin1Char('<')
        || value.endsWith(QLatin1Char(' '))) {
        return false;
    }
    for (const QChar ch : value) {
        if (ch.unicode() >= 0x80 || ch.unicode() < 0x20) {
            return false;
        }
    }
    return true;
}

// A value inside a distinguished name, with the characters that would end or
// split it escaped (RFC 4514): "Acme, Inc." must stay one value.
QString escapedDnValue(const QString &value)
{
    // "Acme, Inc." becomes "Acme\, Inc." and "#1 Shop" becomes "\#1 Shop". A "#" is escaped only
    // in first place, a blank only in first or last; a value of a single blank meets both
    // conditions but gets one backslash.
    QString escaped;
    for (int i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        const bool special = QStringLiteral(",+\"\\<>;=").contains(ch)
            || (i == 0 && (ch == QLatin1Char('#') || ch == QLatin1Char(' ')))
            || (i == value.size() - 1 && ch == QLatin1Char(' '));
        if (special) {
            escaped += QLatin1Char('\\');
        }
        escaped += ch;
    }
    return escaped;
}

// Accepts a letter followed by letters, digits and hyphens. A column header such as "Company Main"
// fails because of its blank, and write() then uses the property's name instead.
bool isAttributeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    return pattern.match(name).hasMatch();
}

bool hasType(const VCardProperty &property, const char *type)
{
    return property.hasType(QLatin1String(type));
}

// The types in lower case, so that write() can compare them with its lower case literals. It takes
// the first entry only after checking that there is exactly one.
QStringList typesOf(const VCardProperty &property)
{
    QStringList types = property.parameterValues(QStringLiteral("TYPE"));
    for (QString &type : types) {
        type = type.toLower();
    }
    std::sort(types.begin(), types.end());
    return types;
}
} // namespace

// Chooses between the two notations: "cn: Ann" for a safe value, "cn:: Wm/Dqw==" for "Zoë", whose
// UTF-8 bytes are encoded. Folding comes last, so that base64 text is wrapped as well.
QByteArray LdifWriter::line(const QString &name, const QString &value)
{
    if (isSafe(value)) {
        return folded(name.toUtf8() + ": " + value.toUtf8());
    }
    return folded(name.toUtf8() + ":: " + value.toUtf8().toBase64());
}

// Takes bytes rather than a QString, since image data is not text and would not survive a
// conversion; it is encoded without asking isSafe().
QByteArray LdifWriter::binaryLine(const QString &name, const QByteArray &data)
{
    return folded(name.toUtf8() + ":: " + data.toBase64());
}

QByteArray LdifWriter::write(const QVector<VCard> &cards)
{
    QByteArray out;
    // Groups become Thunderbird's mailing lists, written after the persons they name.
    QMap<QString, QStringList> members;
    for (const VCard &card : cards) {
        const QString fn = card.property(QStringLiteral("FN")).text();
        const QString mail = card.property(QStringLiteral("EMAIL")).text();
        // The dn serves twice: as the first line of the person's record and as the member value of
        // each list the person is in. Both use this one string, so they match exactly. The first
        // mail address is added when there is one, to tell apart persons with the same name.
        QString dn = QStringLiteral("cn=") + escapedDnValue(fn);
        if (!mail.isEmpty()) {
            dn += QStringLiteral(",mail=") + escapedDnValue(mail);
        }
        out += line(QStringLiteral("dn"), dn);
        for (const VCardProperty &groups : card.properties(QStringLiteral("CATEGORIES"))) {
            // The same condition guards the empty CATEGORIES branch below. If the two drift apart,
            // a category is either lost or written twice; one with parameters or a group goes to
            // the last branch instead.
            if (groups.parameters().isEmpty() && groups.group().isEmpty()) {
                for (const QString &group : groups.listValues()) {
                    members[group].append(dn);
                }
            }
        }
        for (const char *objectClass :
             {"top", "person", "organizationalPerson", "inetOrgPerson", "mozillaAbPersonAlpha"}) {
            out += line(QStringLiteral("objectclass"), QLatin1String(objectClass));
        }
        int emails = 0;
        // One flag for each enumerator below, set once its attribute has been used, so that a
        // second NOTE, say, goes to the last branch and is not written as another description. The
        // array size must grow with the enum.
        bool have[8] = {};
        enum {
            N,
            Nick,
            Org,
            Title,
            Note,
            Bday,
            HomeAdr,
            WorkAdr
        };
        for (const VCardProperty &property : card.properties()) {
            const QString name = property.name();
            if (name == QLatin1String("VERSION")
                || (name == QLatin1String("UID") && ExportTable::isDerived(card, property))) {
                continue;
            }
            const QStringList types = typesOf(property);
            const QStringList labels = property.parameterValues(QStringLiteral("X-LABEL"));
            // True when the property has no group, label or column name of its own. Attributes
            // such as homePhone have no room for these, so a property that carries one is left to
            // the last branch.
            const bool plain = property.group().isEmpty() && labels.isEmpty()
                && !property.hasParameter(QStringLiteral("X-COLUMN"));
            const QStringList parts = property.components();
            // With several FN properties none becomes cn; all of them go to the last branch.
            if (name == QLatin1String("FN") && card.properties(QStringLiteral("FN")).size() == 1
                && property.parameters().isEmpty()) {
                out += line(QStringLiteral("cn"), property.text());
            } else if (name == QLatin1String("N") && !have[N] && property.parameters().isEmpty()
                       && parts.value(2).isEmpty() && parts.value(3).isEmpty()
                       && parts.value(4).isEmpty()) {
                // Only the family name (component 0) and the given name (1) have attributes here.
                // An N with a middle name, prefix or suffix, such as "Dr.", does not get this far
                // and is written whole by the last branch. value() gives an empty string for a
                // component that is absent.
                have[N] = true;
                if (!parts.value(1).isEmpty()) {
                    out += line(QStringLiteral("givenName"), parts.value(1));
                }
                if (!parts.value(0).isEmpty()) {
                    out += line(QStringLiteral("sn"), parts.value(0));
                }
            } else if (name == QLatin1String("NICKNAME") && !have[Nick]
                       && property.parameters().isEmpty() && property.listValues().size() == 1) {
                have[Nick] = true;
                out += line(QStringLiteral("mozillaNickname"), property.text());
            } else if (name == QLatin1String("EMAIL") && property.group().isEmpty() && emails < 2) {
                // Thunderbird has two addresses and no types for them.
                out += line(emails == 0 ? QStringLiteral("mail")
                                        : QStringLiteral("mozillaSecondEmail"),
                            property.text());
                // Counts to two; from the third address on, the branch no longer applies.
                ++emails;
            } else if (name == QLatin1String("TEL") && plain && types.size() == 1
                       && !property.hasParameter(QStringLiteral("PREF"))
                       && (hasType(property, "work") || hasType(property, "home")
                           || hasType(property, "cell") || hasType(property, "pager")
                           || hasType(property, "fax"))) {
                // The condition admits one type out of five, so the final arm of the choice below
                // can only mean "fax". A number typed both work and fax has two types and goes to
                // the last branch.
                const QString type = types.constFirst();
                const QString attribute = type == QLatin1String("work")
                    ? QStringLiteral("telephoneNumber")
                    : type == QLatin1String("home")  ? QStringLiteral("homePhone")
                    : type == QLatin1String("cell")  ? QStringLiteral("mobile")
                    : type == QLatin1String("pager") ? QStringLiteral("pager")
                                                     : QStringLiteral("facsimiletelephonenumber");
                out += line(attribute, property.text());
            } else if (name == QLatin1String("ORG") && !have[Org] && property.parameters().isEmpty()
                       && parts.size() <= 2) {
                // Two attributes hold the organisation and one unit; an ORG with more components
                // is not taken here.
                have[Org] = true;
                if (!parts.value(0).isEmpty()) {
                    out += line(QStringLiteral("o"), parts.value(0));
                }
                if (!parts.value(1).isEmpty()) {
                    out += line(QStringLiteral("ou"), parts.value(1));
                }
            } else if (name == QLatin1String("TITLE") && !have[Title]
                       && property.parameters().isEmpty()) {
                have[Title] = true;
                out += line(QStringLiteral("title"), property.text());
            } else if (name == QLatin1String("NOTE") && !have[Note]
                       && property.parameters().isEmpty()) {
                have[Note] = true;
                out += line(QStringLiteral("description"), property.text());
            } else if (name == QLatin1String("URL") && plain && types.size() == 1
                       && (types.constFirst() == QLatin1String("work")
                           || types.constFirst() == QLatin1String("home"))
                       && !property.hasParameter(QStringLiteral("PREF"))) {
                out += line(types.constFirst() == QLatin1String("work")
                                ? QStringLiteral("mozillaWorkUrl")
                                : QStringLiteral("mozillaHomeUrl"),
                            property.text());
            } else if (name == QLatin1String("BDAY") && !have[Bday]
                       && property.parameters().isEmpty()
                       && !ImportDate::toIso(property.value()).isEmpty()) {
                have[Bday] = true;
                // The parts are counted from the right because the year may be missing:
                // "1980-05-17" gives 1980, 05 and 17, while "--05-17" gives only 05 and 17.
                const QString iso = ImportDate::toIso(property.value());
                if (!iso.startsWith(QLatin1String("--"))) {
                    out += line(QStringLiteral("birthyear"), iso.left(4));
                }
                out += line(QStringLiteral("birthmonth"), iso.right(5).left(2));
                out += line(QStringLiteral("birthday"), iso.right(2));
            } else if (name == QLatin1String("ADR") && plain && types.size() == 1
                       && !property.hasParameter(QStringLiteral("PREF"))
                       && property.parameters().size() == 1
                       && ((types.constFirst() == QLatin1String("home") && !have[HomeAdr])
                           || (types.constFirst() == QLatin1String("work") && !have[WorkAdr]))
                       && parts.value(0).isEmpty() && parts.value(1).isEmpty()
                       && parts.value(2).count(QLatin1Char('\n')) <= 1) {
                const bool home = types.constFirst() == QLatin1String("home");
                // Home and work are flagged separately, so a card can fill both sets of
                // attributes, each once.
                have[home ? HomeAdr : WorkAdr] = true;
                // The condition allows at most one line feed, so this gives one or two lines,
                // matching the two street attributes.
                const QStringList street = parts.value(2).split(QLatin1Char('\n'));
                const QStringList names = home
                    ? QStringList{QStringLiteral("mozillaHomeStreet"),
                                  QStringLiteral("mozillaHomeStreet2"),
                                  QStringLiteral("mozillaHomeLocalityName"),
                                  QStringLiteral("mozillaHomeState"),
                                  QStringLiteral("mozillaHomePostalCode"),
                                  QStringLiteral("mozillaHomeCountryName")}
                    : QStringList{
                        QStringLiteral("street"),     QStringLiteral("mozillaWorkStreet2"),
                        QStringLiteral("l"),          QStringLiteral("st"),
                        QStringLiteral("postalCode"), QStringLiteral("c")};
                // Paired with names by index: two street lines, then city, region, postal code and
                // country. Both lists must keep the same order and length.
                const QStringList values = {street.value(0), street.value(1), parts.value(3),
                                            parts.value(4),  parts.value(5),  parts.value(6)};
                for (int i = 0; i < names.size(); ++i) {
                    if (!values.at(i).isEmpty()) {
                        out += line(names.at(i), values.at(i));
                    }
                }
            } else if (name == QLatin1String("CATEGORIES") && property.parameters().isEmpty()
                       && property.group().isEmpty()) {
                // Written as the lists below.
            } else if (name == QLatin1String("PHOTO") && property.parameters().isEmpty()
                       && property.value().startsWith(QLatin1String("data:image/jpeg;base64,"))) {
                // Only JPEG data has an attribute; a photo of another type or a link falls through
                // to the last branch.
                out += binaryLine(QStringLiteral("jpegPhoto"), property.inlineData());
            } else {
                // Catches whatever no branch above could take without loss. The header is
                // preferred, but it must be a valid attribute name or the line could not be
                // parsed.
                const QString header = ExportTable::headerOf(property);
                out += line(isAttributeName(header) ? header : name, property.text());
            }
        }
        // The blank line ends the record; without it the next dn would run into this one.
        out += '\n';
    }
    // QMap iterates in key order, so the lists come out sorted by name, whatever the order of the
    // cards.
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        out += line(QStringLiteral("dn"), QStringLiteral("cn=") + escapedDnValue(it.key()));
        for (const char *objectClass : {"top", "groupOfNames"}) {
            out += line(QStringLiteral("objectclass"), QLatin1String(objectClass));
        }
        out += line(QStringLiteral("cn"), it.key());
        for (const QString &member : it.value()) {
            out += line(QStringLiteral("member"), member);
        }
        out += '\n';
    }
    return out;
}
