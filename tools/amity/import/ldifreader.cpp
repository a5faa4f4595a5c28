/*
 * Turns LDIF text into contact cards. parse() splits the text into records of attributes and marks
 * a record it cannot take with an error instead of stopping. read() then goes over the records
 * twice: first to collect the mailing lists under the dn of each member, then to build a card for
 * each remaining entry with toCard(), which receives the lists that name it. Attributes are looked
 * up by their lower-case key, so the names used in lookups and tables have to be lower case too.
 */
#include "ldifreader.h"

#include "cardbuilder.h"

#include <amity/translation.h>

#include <QHash>

#include <algorithm>

namespace
{
// Thunderbird's attributes, in lower case, with the property and types each becomes.
struct Mapped
{
    // Compared with Attribute::key as it stands; an entry with a capital letter would not match.
    const char *attribute;
    const char *property;
    // Separated by commas and split in toCard(); empty when the property gets no type.
    const char *types;
};

// Several attributes may lead to the same property, and each occurrence adds one of its own. An
// attribute that is also in the handled list of toCard() would not get here, because that list is
// tested first.
const Mapped s_simple[] = {
    {"mail", "EMAIL", ""},
    {"mozillasecondemail", "EMAIL", ""},
    {"xmozillasecondemail", "EMAIL", ""},
    {"telephonenumber", "TEL", "work"},
    {"homephone", "TEL", "home"},
    {"mobile", "TEL", "cell"},
    {"cellphone", "TEL", "cell"},
    {"pager", "TEL", "pager"},
    {"pagerphone", "TEL", "pager"},
    {"facsimiletelephonenumber", "TEL", "fax"},
    {"fax", "TEL", "fax"},
    {"title", "TITLE", ""},
    {"mozillaworkurl", "URL", "work"},
    {"workurl", "URL", "work"},
    {"mozillahomeurl", "URL", "home"},
    {"homeurl", "URL", "home"},
    {"description", "NOTE", ""},
};

// Gives the first occurrence only, so attributes that may repeat, such as objectclass and member,
// are looped over instead. A missing attribute gives a null string, which callers testing
// isEmpty() treat like an empty value.
QString valueOf(const LdifReader::Record &record, const char *name)
{
    for (const LdifReader::Attribute &attribute : record.attributes) {
        if (attribute.key == QLatin1String(name)) {
            return attribute.value;
        }
    }
    return QString();
}

// The order of the names is their priority. An attribute that is present but empty does not stop
// the search: with an empty cn, displayname is used.
QString firstOf(const LdifReader::Record &record, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString value = valueOf(record, name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QString();
}
} // namespace

bool LdifReader::recognises(const QString &text)
{
    const QStringList lines = text.left(4096).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))
            || line.startsWith(QLatin1String("version:"), Qt::CaseInsensitive)) {
            continue;
        }
        // The first line that is not blank, a comment or the version decides; later lines are not
        // looked at.
        return line.startsWith(QLatin1String("dn:"), Qt::CaseInsensitive);
    }
    return false;
}

// Collects each line with its continuations in logical, and turns it into an attribute only when
// the next line shows that it is complete. Once a record has an error, the rest of it is skipped
// up to the blank line that ends it, and parsing goes on with the next record.
QVector<LdifReader::Record> LdifReader::parse(const QString &text)
{
    QVector<Record> records;
    Record record;
    QString logical; // the current line with its continuations
    int lineNumber = 0;

    const auto finishLine = [&] {
        // Also called when no line is pending, as after a comment or at a second blank line.
        if (logical.isEmpty() || !record.error.isEmpty()) {
            logical.clear();
            return;
        }
        const qsizetype colon = logical.indexOf(QLatin1Char(':'));
        // Covers both a line without a colon and one that starts with it and so has no name.
        if (colon <= 0) {
            record.error = Amity::translate("a line without \"name: value\"");
            logical.clear();
            return;
        }
        Attribute attribute;
        // Options such as ";lang-de" are not part of the name.
        attribute.name = logical.left(colon).trimmed().section(QLatin1Char(';'), 0, 0);
        QString rest = logical.mid(colon + 1);
        // Two colons announce base64: "cn:: SsO8cmdlbg==" gives "Jürgen".
        if (rest.startsWith(QLatin1Char(':'))) {
            const QByteArray decoded = QByteArray::fromBase64(rest.mid(1).trimmed().toLatin1());
            attribute.value = QString::fromUtf8(decoded);
            // The raw bytes are kept beside the text, because reading a photo as UTF-8 would
            // damage it beyond recovery.
            attribute.data = decoded;
        } else if (rest.startsWith(QLatin1Char('<'))) {
            attribute.value = rest.mid(1).trimmed(); // a URL; kept as given
            // The suffix keeps a reference apart from inline content: "jpegPhoto:<" gets the key
            // "jpegphoto-url", which toCard() reads separately from "jpegphoto".
            attribute.name += QLatin1String("-url");
        } else {
            attribute.value = rest.startsWith(QLatin1Char(' ')) ? rest.mid(1) : rest;
        }
        attribute.key = attribute.name.toLower();
        if (record.attributes.size() >= MaxAttributes) {
            record.error =
                Amity::translate("the record has more than %1 attributes", int(MaxAttributes));
            // A record over the limit is dropped as a whole, not cut short, so no half-read entry
            // becomes a card.
            record.attributes.clear();
        } else {
            record.attributes.append(attribute);
        }
        logical.clear();
    };
    const auto finishRecord = [&] {
        finishLine();
        // Several blank lines in a row leave nothing to append. A record whose attributes were
        // cleared still goes in for its error, so that read() can report it.
        if (!record.attributes.isEmpty() || !record.error.isEmpty()) {
            records.append(record);
        }
        record = Record();
    };

    const QChar *p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && p[end] != QLatin1Char('\n') && p[end] != QLatin1Char('\r')) {
            ++end;
        }
        // Counts physical lines, continuations included, so that a reported number can be found in
        // the file.
        ++lineNumber;
        const QStringView line(p + i, end - i);
        // CR LF, CR CR LF and LF end one line.
        qsizetype next = end;
        while (next < n && p[next] == QLatin1Char('\r')) {
            ++next;
        }
        if (next < n && p[next] == QLatin1Char('\n')) {
            ++next;
        }
        i = next;

        // Tested before the continuation case, so a line of nothing but blanks ends the record
        // too.
        if (line.trimmed().isEmpty()) {
            finishRecord();
            continue;
        }
        if (line.startsWith(QLatin1Char(' '))) {
            if (!record.error.isEmpty()) {
                continue;
            }
            // Tested before joining, so that a value folded over many short lines cannot grow past
            // the limit.
            if (logical.size() + line.size() > MaxLineLength) {
                record.error =
                    Amity::translate("a value is longer than %1 characters", int(MaxLineLength));
                record.attributes.clear();
                logical.clear();
                continue;
            }
            // The leading blank only marks the fold and is removed: "cn: Jo" followed by " hn"
            // gives "cn: John".
            logical += line.mid(1);
            continue;
        }
        // Has to come before the test for an empty record below. Until the pending line is stored,
        // the record still looks empty, and its second line would overwrite record.line.
        finishLine();
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (record.attributes.isEmpty() && record.error.isEmpty()) {
            // Skipped only ahead of a record's first attribute; further down, a line of this name
            // is an attribute like others.
            if (line.startsWith(QLatin1String("version:"), Qt::CaseInsensitive)) {
                continue;
            }
            record.line = lineNumber;
        }
        if (line.size() > MaxLineLength) {
            record.error =
                Amity::translate("a value is longer than %1 characters", int(MaxLineLength));
            record.attributes.clear();
            // The line is not put into logical, so no cut-off attribute is made of it later.
            continue;
        }
        logical = line.toString();
    }
    // The last record need not be followed by a blank line.
    finishRecord();
    return records;
}

// Builds the card from fixed lookups for the name, organisation, addresses and birthday, and from
// s_simple for attributes that map one to one. What is in neither handled nor s_simple goes to
// addUnknown() under the name it had in the file.
VCard LdifReader::toCard(const Record &record, const QStringList &lists)
{
    CardBuilder builder;
    builder.add(CardBuilder::text(QStringLiteral("FN"), firstOf(record, {"cn", "displayname"})));
    // N lists the family name before the given name, hence sn first; the other three parts have no
    // attribute here.
    builder.add(CardBuilder::components(
        QStringLiteral("N"),
        {valueOf(record, "sn"), valueOf(record, "givenname"), QString(), QString(), QString()}));
    builder.add(CardBuilder::list(QStringLiteral("NICKNAME"),
                                  {firstOf(record, {"mozillanickname", "xmozillanickname"})}));
    builder.add(CardBuilder::components(
        QStringLiteral("ORG"),
        {firstOf(record, {"o", "company"}), firstOf(record, {"ou", "department"})}));

    // The attributes that are read by name elsewhere, here or in read(). One that is read below
    // but missing from this list would also be passed to addUnknown() and so be handed over twice.
    static const QStringList handled = {
        QStringLiteral("dn"),
        QStringLiteral("objectclass"),
        QStringLiteral("cn"),
        QStringLiteral("displayname"),
        QStringLiteral("sn"),
        QStringLiteral("givenname"),
        QStringLiteral("mozillanickname"),
        QStringLiteral("xmozillanickname"),
        QStringLiteral("o"),
        QStringLiteral("company"),
        QStringLiteral("ou"),
        QStringLiteral("department"),
        QStringLiteral("birthyear"),
        QStringLiteral("birthmonth"),
        QStringLiteral("birthday"),
        QStringLiteral("jpegphoto"),
        QStringLiteral("photo"),
        QStringLiteral("jpegphoto-url"),
        QStringLiteral("mozillahomestreet"),
        QStringLiteral("mozillahomestreet2"),
        QStringLiteral("mozillahomelocalityname"),
        QStringLiteral("mozillahomestate"),
        QStringLiteral("mozillahomepostalcode"),
        QStringLiteral("mozillahomecountryname"),
        QStringLiteral("street"),
        QStringLiteral("mozillaworkstreet2"),
        QStringLiteral("l"),
        QStringLiteral("st"),
        QStringLiteral("postalcode"),
        QStringLiteral("c"),
    };
    bool firstEmail = true;
    for (const Attribute &attribute : record.attributes) {
        if (handled.contains(attribute.key)) {
            continue;
        }
        bool mapped = false;
        for (const Mapped &entry : s_simple) {
            if (attribute.key == QLatin1String(entry.attribute)) {
                VCardProperty property =
                    CardBuilder::text(QString::fromLatin1(entry.property), attribute.value);
                const QString types = QString::fromLatin1(entry.types);
                const bool email = property.name() == QLatin1String("EMAIL");
                // An empty string is not split, because split() would give a list with one empty
                // type. The last argument is true only for a mail attribute that is the first
                // e-mail of the record.
                CardBuilder::setKinds(
                    &property, types.isEmpty() ? QStringList() : types.split(QLatin1Char(',')),
                    QString(), email && firstEmail && attribute.key == QLatin1String("mail"));
                // Stays true until the first EMAIL has been seen; telephone numbers and other
                // properties leave it unchanged.
                firstEmail = firstEmail && !email;
                builder.add(property);
                mapped = true;
                break;
            }
        }
        if (!mapped) {
            builder.addUnknown(attribute.name, attribute.value);
        }
    }

    // The attributes of each address. Home has names of its own, while work uses the general ones
    // such as street, l and st.
    const struct
    {
        const char *types;
        const char *street;
        const char *street2;
        const char *city;
        const char *state;
        const char *postal;
        const char *country;
    } addresses[] = {
        {"home", "mozillahomestreet", "mozillahomestreet2", "mozillahomelocalityname",
         "mozillahomestate", "mozillahomepostalcode", "mozillahomecountryname"},
        {"work", "street", "mozillaworkstreet2", "l", "st", "postalcode", "c"},
    };
    for (const auto &address : addresses) {
        QStringList street;
        for (const char *name : {address.street, address.street2}) {
            // An empty line is left out, so that a lone second line does not start with a line
            // break.
            if (!valueOf(record, name).isEmpty()) {
                street.append(valueOf(record, name));
            }
        }
        // ADR has seven parts; the two left empty are the post office box and the extended
        // address.
        VCardProperty property = CardBuilder::components(
            QStringLiteral("ADR"),
            {QString(), QString(), street.join(QLatin1Char('\n')), valueOf(record, address.city),
             valueOf(record, address.state), valueOf(record, address.postal),
             valueOf(record, address.country)});
        CardBuilder::setKinds(&property, {QString::fromLatin1(address.types)}, QString(), false);
        builder.add(property);
    }

    // Thunderbird keeps the birthday in three attributes; any may be missing.
    const int year = valueOf(record, "birthyear").toInt();
    const int month = valueOf(record, "birthmonth").toInt();
    const int day = valueOf(record, "birthday").toInt();
    // toInt() gives 0 for a missing or unreadable part, so 0 means "not there". Month and day are
    // enough for a date: 5 and 17 give "--05-17", and with the year 1980 "1980-05-17".
    if (month > 0 && day > 0) {
        const QString date = year > 0 ? QStringLiteral("%1-%2-%3")
                                            .arg(year, 4, 10, QLatin1Char('0'))
                                            .arg(month, 2, 10, QLatin1Char('0'))
                                            .arg(day, 2, 10, QLatin1Char('0'))
                                      : QStringLiteral("--%1-%2")
                                            .arg(month, 2, 10, QLatin1Char('0'))
                                            .arg(day, 2, 10, QLatin1Char('0'));
        builder.addDate(QStringLiteral("BDAY"), date, false);
    } else {
        // A year alone, or a month without a day, makes no date; the parts are passed on singly
        // instead.
        for (const char *name : {"birthyear", "birthmonth", "birthday"}) {
            builder.addUnknown(QString::fromLatin1(name), valueOf(record, name));
        }
    }

    for (const Attribute &attribute : record.attributes) {
        if (attribute.key == QLatin1String("jpegphoto")
            || attribute.key == QLatin1String("photo")) {
            // Only a base64 value has raw bytes; for one written as plain text they are taken from
            // the text.
            const QByteArray bytes =
                attribute.data.isEmpty() ? attribute.value.toUtf8() : attribute.data;
            builder.add(VCardProperty(QStringLiteral("PHOTO"),
                                      QStringLiteral("data:image/jpeg;base64,")
                                          + QString::fromLatin1(bytes.toBase64())));
        }
    }
    builder.add(VCardProperty(QStringLiteral("PHOTO"), valueOf(record, "jpegphoto-url")));
    builder.add(CardBuilder::list(QStringLiteral("CATEGORIES"), lists));
    return builder.finish();
}

bool LdifReader::isList(const Record &record)
{
    // An entry usually has several objectclass lines, and the one that matters need not be the
    // first, so valueOf() would not do.
    for (const Attribute &attribute : record.attributes) {
        if (attribute.key == QLatin1String("objectclass")
            && attribute.value.trimmed().compare(QLatin1String("groupOfNames"), Qt::CaseInsensitive)
                == 0) {
            return true;
        }
    }
    return false;
}

QString LdifReader::normalizedDn(const QString &dn)
{
    // Thunderbird writes a member's dn as it wrote the entry's; only case and
    // blanks around the separators may differ.
    QString normalized;
    // "CN=Ann, O=Club" becomes "cn=ann,o=club". An escaped comma is split as well, but the parts
    // are joined again with a comma, so both sides of a comparison come out alike.
    for (const QString &part : dn.split(QLatin1Char(','))) {
        if (!normalized.isEmpty()) {
            normalized += QLatin1Char(',');
        }
        normalized += part.trimmed().toLower();
    }
    return normalized;
}

ImportResult LdifReader::read(const QString &text)
{
    ImportResult result;
    const QVector<Record> records = parse(text);

    // Thunderbird's mailing lists are records of their own that name their
    // members by dn: each becomes a group (CATEGORIES) of the members' cards.
    QHash<QString, QStringList> listsOf;
    // A pass of its own, because a list may stand before or after its members in the file.
    // Problems found here come ahead of those of the entries, whatever their lines.
    for (const Record &record : records) {
        if (!record.error.isEmpty() || !isList(record)) {
            continue;
        }
        const QString name = valueOf(record, "cn").trimmed();
        int members = 0;
        for (const Attribute &attribute : record.attributes) {
            // A list without a name counts no members either, and is reported below.
            if (attribute.key == QLatin1String("member") && !name.isEmpty()) {
                // Stored under the normalized dn; the lookup in the second pass has to normalize
                // in the same way.
                listsOf[normalizedDn(attribute.value)].append(name);
                ++members;
            }
        }
        if (members == 0) {
            result.addProblem(
                record.line,
                Amity::translate("the list \"%1\" has no members to give it to", name));
        }
    }

    for (const Record &record : records) {
        if (!record.error.isEmpty()) {
            result.addProblem(record.line, record.error);
            continue;
        }
        if (isList(record)) {
            continue;
        }
        // A missing changetype or "add" describes a full entry. Others, such as "modify" or
        // "delete", describe a change to one and are reported.
        if (valueOf(record, "changetype").compare(QLatin1String("add"), Qt::CaseInsensitive) != 0
            && !valueOf(record, "changetype").isEmpty()) {
            result.addProblem(record.line, Amity::translate("a change record, not an entry"));
            continue;
        }
        QStringList lists = listsOf.value(normalizedDn(valueOf(record, "dn")));
        // Lists are collected in file order; the card gets them by name, without regard to case.
        std::sort(lists.begin(), lists.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        const VCard card = toCard(record, lists);
        if (card.properties().size() <= 2) { // VERSION and UID only
            result.addProblem(record.line, Amity::translate("the record holds nothing"));
            continue;
        }
        result.cards.append({card, record.line});
    }
    // When problems were reported they explain the lack of cards, so the error is left for a file
    // that gave neither.
    if (result.cards.isEmpty() && result.problems.isEmpty()) {
        result.error = Amity::translate("no record was found");
    }
    return result;
}
