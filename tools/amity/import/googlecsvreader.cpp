/*
 * Turns the rows of a parsed Google CSV into cards. The header row is first sorted into plain and
 * numbered columns. In each data row, plain cells go to a builder at once or are held until the
 * row is complete, while numbered cells are gathered by kind and number and become properties
 * afterwards, when type, value and the other parts are all known. A second builder then puts the
 * name properties in front. A row with a problem is reported with its line and skipped; an
 * unreadable header ends the import.
 */
#include "googlecsvreader.h"

#include "cardbuilder.h"

#include <amity/translation.h>

#include <QMap>
#include <QRegularExpression>

namespace
{
const QString s_separator = QStringLiteral(" ::: ");

// Empty pieces are kept, so that a value's index still says which entry it belongs to;
// addAddresses relies on this. An empty cell gives a list of one empty string, not an empty list.
QStringList splitValues(const QString &cell)
{
    QStringList values;
    for (const QString &value : cell.split(s_separator)) {
        values.append(value.trimmed());
    }
    return values;
}

// "* Home" is the primary value's type.
QString withoutPrimaryMark(const QString &label, bool *primary)
{
    *primary = label.startsWith(QLatin1String("* "));
    // Cuts the two characters of the mark, so "* Work" gives "Work" with primary set; any other
    // label is only trimmed.
    return *primary ? label.mid(2).trimmed() : label.trimmed();
}

// A Google type or label as vCard types, and the label itself when no type says it.
void kindsOf(const QString &kind, const QString &label, QStringList *types, QString *rest)
{
    struct Known
    {
        const char *kind;
        const char *label;
        const char *types;
    };
    // Looked up by property and label together, so "Mobile" is a type for TEL but stays a label
    // for EMAIL. The writer's labelOf holds the reverse mapping, and a new entry here needs its
    // counterpart there to survive an export.
    static const Known known[] = {
        {"EMAIL", "Home", "home"},
        {"EMAIL", "Work", "work"},
        {"TEL", "Mobile", "cell"},
        {"TEL", "Home", "home"},
        {"TEL", "Work", "work"},
        {"TEL", "Home Fax", "home,fax"},
        {"TEL", "Work Fax", "work,fax"},
        {"TEL", "Pager", "pager"},
        {"TEL", "Work Pager", "work,pager"},
        {"TEL", "Work Mobile", "work,cell"},
        {"ADR", "Home", "home"},
        {"ADR", "Work", "work"},
        {"URL", "Home Page", "home"},
        {"URL", "Work", "work"},
        {"URL", "Home", "home"},
        {"IMPP", "Home", "home"},
        {"IMPP", "Work", "work"},
        {"RELATED", "Spouse", "spouse"},
        {"RELATED", "Child", "child"},
        {"RELATED", "Parent", "parent"},
        {"RELATED", "Friend", "friend"},
    };
    // Sets both outputs whichever way it ends: TEL with "home fax" gives the types home and fax
    // and an empty rest, while TEL with "Car" gives no types and the rest "Car".
    for (const Known &entry : known) {
        if (kind == QLatin1String(entry.kind)
            && label.compare(QLatin1String(entry.label), Qt::CaseInsensitive) == 0) {
            *types = QString::fromLatin1(entry.types).split(QLatin1Char(','));
            rest->clear();
            return;
        }
    }
    types->clear();
    *rest = label;
}

// The columns of one numbered group ("E-mail 2 - Type", "E-mail 2 - Value"), by their part.
typedef QMap<QString, QString> Parts;

QString part(const Parts &parts, const char *name)
{
    // A part that is absent gives an empty string, which callers treat the same as an empty cell.
    return parts.value(QLatin1String(name));
}

QString typeOf(const Parts &parts)
{
    // The newer layout says "Label", the older one "Type". Empty cells never get into the parts,
    // so a "Label" column left blank in this row still falls back to "Type".
    return parts.contains(QStringLiteral("Label")) ? part(parts, "Label") : part(parts, "Type");
}

// Adds one property for each non-empty value of a group. The label is worked out once and shared:
// "* Work" over "a ::: b" makes both values work ones, but only the first is marked primary.
void addTyped(CardBuilder *builder, const QString &name, const QString &label,
              const QStringList &values)
{
    bool primary = false;
    const QString bare = withoutPrimaryMark(label, &primary);
    QStringList types;
    QString rest;
    kindsOf(name, bare, &types, &rest);
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i).isEmpty()) {
            continue;
        }
        VCardProperty property = CardBuilder::text(name, values.at(i));
        if (name == QLatin1String("RELATED")) {
            // RELATED holds a URI by default in vCard, and these cells hold names. The writer also
            // looks for this parameter before it uses the "Relation" columns.
            property.addParameter(QStringLiteral("VALUE"), QStringLiteral("text"));
        }
        CardBuilder::setKinds(&property, types, rest, primary && i == 0);
        builder->add(property);
    }
}

// Rebuilds the addresses of one group by taking the i-th piece of every part. With the street "1
// Elm St ::: 2 Oak Ave" and the city "Springfield", the count is 2 and the second address has a
// street but no city.
void addAddresses(CardBuilder *builder, const Parts &parts)
{
    // Every part may hold several addresses joined by " ::: ", in the same order.
    static const char *const componentParts[] = {"PO Box", "Extended Address", "Street", "City",
                                                 "Region", "Postal Code",      "Country"};
    // Filled in the order of componentParts, which is the order of the ADR components; moving a
    // name in that array would put its text into another component.
    QVector<QStringList> split;
    int count = 0;
    for (const char *name : componentParts) {
        split.append(splitValues(part(parts, name)));
        // The cast gives std::max two arguments of the same type even where size() does not return
        // int.
        count = std::max(count, int(split.constLast().size()));
    }
    const QStringList formatted = splitValues(part(parts, "Formatted"));
    count = std::max(count, int(formatted.size()));
    bool primary = false;
    const QString bare = withoutPrimaryMark(typeOf(parts), &primary);
    QStringList types;
    QString rest;
    kindsOf(QStringLiteral("ADR"), bare, &types, &rest);
    for (int i = 0; i < count; ++i) {
        QStringList components;
        for (const QStringList &values : split) {
            // value(i) gives an empty string past the end of a shorter list, where at(i) would be
            // out of range.
            components.append(values.value(i));
        }
        VCardProperty property = CardBuilder::components(QStringLiteral("ADR"), components);
        CardBuilder::setKinds(&property, types, rest, primary && i == 0);
        if (!formatted.value(i).isEmpty()) {
            property.addParameter(QStringLiteral("LABEL"), formatted.value(i));
        }
        bool empty = true;
        for (const QString &component : components) {
            empty = empty && component.isEmpty();
        }
        // Index 2 below is the street. The formatted text stands in only when all seven components
        // are empty, so it never replaces a real one.
        if (empty && !formatted.value(i).isEmpty()) {
            // Only the formatted address: kept as the street, so that it is not lost.
            components[2] = formatted.value(i);
            property.setComponents(components);
        }
        builder->add(property);
    }
}

// Chooses the vCard property for one numbered group by its kind. The parts hold non-empty cells
// only, so each may be missing. The kinds are compared exactly, and one not named here still has
// its parts kept through addUnknown.
void addGroup(CardBuilder *builder, const QString &kind, const Parts &parts, bool dayFirst)
{
    const QString label = typeOf(parts);
    const QStringList values = splitValues(part(parts, "Value"));
    if (kind == QLatin1String("E-mail")) {
        addTyped(builder, QStringLiteral("EMAIL"), label, values);
    } else if (kind == QLatin1String("Phone")) {
        addTyped(builder, QStringLiteral("TEL"), label, values);
    } else if (kind == QLatin1String("Website")) {
        addTyped(builder, QStringLiteral("URL"), label, values);
    } else if (kind == QLatin1String("Relation")) {
        addTyped(builder, QStringLiteral("RELATED"), label, values);
    } else if (kind == QLatin1String("Address")) {
        addAddresses(builder, parts);
    } else if (kind == QLatin1String("Event")) {
        bool primary = false;
        // Takes the mark off so that "* Anniversary" is recognised too; the primary flag itself is
        // not used for events.
        const QString bare = withoutPrimaryMark(label, &primary);
        for (const QString &value : values) {
            if (bare.compare(QLatin1String("Anniversary"), Qt::CaseInsensitive) == 0) {
                builder->addDate(QStringLiteral("ANNIVERSARY"), value, dayFirst);
            } else {
                // The event's name travels as the label with no types, which is where the writer's
                // labelOf looks for it first.
                VCardProperty property =
                    CardBuilder::date(QStringLiteral("X-EVENT"), value, dayFirst);
                CardBuilder::setKinds(&property, {}, bare, false);
                builder->add(property);
            }
        }
    } else if (kind == QLatin1String("IM")) {
        bool primary = false;
        const QString bare = withoutPrimaryMark(label, &primary);
        QStringList types;
        QString rest;
        kindsOf(QStringLiteral("IMPP"), bare, &types, &rest);
        for (const QString &value : values) {
            VCardProperty property = CardBuilder::text(QStringLiteral("IMPP"), value);
            if (!part(parts, "Service").isEmpty()) {
                // The service belongs to the group, not to a single value, so each address in the
                // cell gets the same one.
                property.addParameter(QStringLiteral("X-SERVICE-TYPE"), part(parts, "Service"));
            }
            CardBuilder::setKinds(&property, types, rest, primary);
            builder->add(property);
        }
    } else if (kind == QLatin1String("Custom Field")) {
        for (const QString &value : values) {
            VCardProperty property = CardBuilder::text(QStringLiteral("X-CUSTOM"), value);
            // The label is the field's own name, so it is passed on whole, without looking for
            // types or a primary mark.
            CardBuilder::setKinds(&property, {}, label, false);
            builder->add(property);
        }
    } else if (kind == QLatin1String("Organization")) {
        // Handles organisations in numbered columns, such as "Organization 1 - Name"; read() deals
        // with the plain "Organization Name" columns itself. The writer also uses this group for
        // ROLE.
        builder->add(CardBuilder::components(QStringLiteral("ORG"),
                                             {part(parts, "Name"), part(parts, "Department")}));
        builder->add(CardBuilder::text(QStringLiteral("TITLE"), part(parts, "Title")));
        builder->add(CardBuilder::text(QStringLiteral("ROLE"), part(parts, "Job Description")));
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            static const QStringList mapped = {QStringLiteral("Name"), QStringLiteral("Department"),
                                               QStringLiteral("Title"),
                                               QStringLiteral("Job Description")};
            // The four parts already used above are left out here, or they would be added a second
            // time as unknown columns.
            if (!mapped.contains(it.key())) {
                builder->addUnknown(QStringLiteral("Organization 1 - ") + it.key(), it.value());
            }
        }
    } else {
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            builder->addUnknown(kind + QStringLiteral(" 1 - ") + it.key(), it.value());
        }
    }
}

struct Column
{
    QString header;
    QString kind; // of a numbered column: "E-mail"
    // Stays 0 for a plain column, which is how read() tells the two sorts apart.
    int number = 0;
    QString part; // "Value"
};
} // namespace

// First and last name alone are not enough for the newer layout; one of the label columns must be
// there as well. Names are compared exactly as given, with case and without trimming.
bool GoogleCsvReader::recognises(const QStringList &header)
{
    const bool older = header.contains(QStringLiteral("Given Name"))
        && header.contains(QStringLiteral("Family Name"));
    const bool newer = header.contains(QStringLiteral("First Name"))
        && header.contains(QStringLiteral("Last Name"))
        && (header.contains(QStringLiteral("Labels"))
            || header.contains(QStringLiteral("E-mail 1 - Label"))
            || header.contains(QStringLiteral("Phone 1 - Label")));
    return older || newer;
}

ImportResult GoogleCsvReader::read(const CsvTable &table)
{
    ImportResult result;
    // The emptiness test must come first, because constFirst() needs a row to look at.
    if (table.rows.isEmpty() || !table.rows.constFirst().error.isEmpty()) {
        result.error = table.rows.isEmpty()
            ? Amity::translate("the file is empty")
            : Amity::translate("the header row cannot be read: %1", table.rows.constFirst().error);
        return result;
    }
    // Splits "E-mail 2 - Value" into "E-mail", 2 and "Value". A header without a number and " - "
    // does not match and stays a plain column.
    static const QRegularExpression numbered(QStringLiteral("^(.+?) (\\d+) - (.+)$"));
    QVector<Column> columns;
    for (const QString &cell : table.rows.constFirst().cells) {
        Column column;
        column.header = cell.trimmed();
        const QRegularExpressionMatch match = numbered.match(column.header);
        if (match.hasMatch()) {
            column.kind = match.captured(1);
            // toInt() gives 0 for a number too large for an int, so such a header is handled as a
            // plain one.
            column.number = match.captured(2).toInt();
            column.part = match.captured(3);
        }
        columns.append(column);
    }

    // Dates in Google's export are ISO dates; a numeric one is read month first.
    const bool dayFirst = false;
    // Starts at 1 because row 0 is the header.
    for (int r = 1; r < table.rows.size(); ++r) {
        const CsvTable::Row &row = table.rows.at(r);
        const QString problem = CsvTable::rowProblem(row, columns.size());
        // Checked before any cell is read, since the loop below looks up a column for each cell by
        // position. A null string means no problem; otherwise only this row is dropped and the
        // import goes on.
        if (!problem.isNull()) {
            result.addProblem(row.line, problem);
            continue;
        }
        CardBuilder builder;
        // In the order of the vCard N components: family, given, additional, prefix, suffix. The
        // writer reads the same indexes back.
        QStringList n = {QString(), QString(), QString(), QString(), QString()};
        QStringList nicknames;
        QString formatted;
        QMap<QPair<QString, int>, Parts> groups;
        // The map sorts its keys, which would put "E-mail" before "Phone" whatever the file says.
        // This list remembers the order in which groups first appear, and the properties are added
        // in that order.
        QVector<QPair<QString, int>> groupOrder;
        QString organisation;
        QString department;
        for (int c = 0; c < row.cells.size(); ++c) {
            const Column &column = columns.at(c);
            const QString value = row.cells.at(c).trimmed();
            // Skipping blanks here keeps them out of the groups as well, so a group exists only if
            // at least one of its cells has text.
            if (value.isEmpty()) {
                continue;
            }
            if (column.number > 0) {
                const QPair<QString, int> key(column.kind, column.number);
                if (!groups.contains(key)) {
                    groupOrder.append(key);
                }
                groups[key].insert(column.part, value);
                continue;
            }
            const QString &h = column.header;
            if (h == QLatin1String("Name")) {
                formatted = value;
            } else if (h == QLatin1String("Given Name") || h == QLatin1String("First Name")) {
                n[1] = value;
            } else if (h == QLatin1String("Additional Name") || h == QLatin1String("Middle Name")) {
                n[2] = value;
            } else if (h == QLatin1String("Family Name") || h == QLatin1String("Last Name")) {
                n[0] = value;
            } else if (h == QLatin1String("Name Prefix")) {
                n[3] = value;
            } else if (h == QLatin1String("Name Suffix")) {
                n[4] = value;
            } else if (h == QLatin1String("Nickname")) {
                nicknames += splitValues(value);
            } else if (h == QLatin1String("Given Name Yomi")
                       || h == QLatin1String("Phonetic First Name")) {
                builder.add(CardBuilder::text(QStringLiteral("X-PHONETIC-FIRST-NAME"), value));
            } else if (h == QLatin1String("Additional Name Yomi")
                       || h == QLatin1String("Phonetic Middle Name")) {
                builder.add(CardBuilder::text(QStringLiteral("X-PHONETIC-MIDDLE-NAME"), value));
            } else if (h == QLatin1String("Family Name Yomi")
                       || h == QLatin1String("Phonetic Last Name")) {
                builder.add(CardBuilder::text(QStringLiteral("X-PHONETIC-LAST-NAME"), value));
            } else if (h == QLatin1String("Birthday")) {
                builder.addDate(QStringLiteral("BDAY"), value, dayFirst);
            } else if (h == QLatin1String("Notes")) {
                builder.add(CardBuilder::text(QStringLiteral("NOTE"), value));
            } else if (h == QLatin1String("Photo")) {
                // Made from the raw value rather than through CardBuilder::text; the writer
                // likewise takes it with value(), not text().
                builder.add(VCardProperty(QStringLiteral("PHOTO"), value));
            } else if (h == QLatin1String("Group Membership") || h == QLatin1String("Labels")) {
                QStringList user;
                for (const QString &group : splitValues(value)) {
                    // "* myContacts ::: Friends" gives an X-SYSTEM-GROUP of "myContacts" and the
                    // category "Friends".
                    if (group.startsWith(QLatin1String("* "))) {
                        builder.add(
                            CardBuilder::text(QStringLiteral("X-SYSTEM-GROUP"), group.mid(2)));
                    } else {
                        user.append(group);
                    }
                }
                builder.add(CardBuilder::list(QStringLiteral("CATEGORIES"), user));
            } else if (h == QLatin1String("Organization Name")) {
                // Held back because name and department sit in separate columns but form one ORG
                // property, built once the whole row is read.
                organisation = value;
            } else if (h == QLatin1String("Organization Department")) {
                department = value;
            } else if (h == QLatin1String("Organization Title")) {
                builder.add(CardBuilder::text(QStringLiteral("TITLE"), value));
            } else {
                builder.addUnknown(h, value);
            }
        }
        builder.add(CardBuilder::components(QStringLiteral("ORG"), {organisation, department}));
        for (const auto &key : groupOrder) {
            addGroup(&builder, key.first, groups.value(key), dayFirst);
        }
        if (builder.isEmpty() && formatted.isEmpty() && n.join(QString()).isEmpty()
            && nicknames.isEmpty()) {
            continue; // a row of empty cells
        }
        // The name parts are complete only after the last cell, yet FN, N and NICKNAME should lead
        // the card. They go into a fresh builder first, and the properties collected so far follow
        // in their order.
        CardBuilder named;
        named.add(CardBuilder::text(QStringLiteral("FN"), formatted));
        named.add(CardBuilder::components(QStringLiteral("N"), n));
        named.add(CardBuilder::list(QStringLiteral("NICKNAME"), nicknames));
        for (const VCardProperty &property : builder.properties()) {
            named.add(property);
        }
        if (named.isEmpty()) {
            continue; // cells of blanks or stray control characters only
        }
        result.cards.append({named.finish(), row.line});
    }
    return result;
}
