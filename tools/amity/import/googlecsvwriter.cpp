/*
 * Writes each card as one row by walking its properties and turning each into cells of header and
 * value. The first branch that fits a property decides its columns; whatever no branch can express
 * falls through to the last one, which uses a header taken from the property itself. Numbering and
 * the "have" flags start afresh for each card. ExportTable brings the cells into columns, so cells
 * may be added in any order and under headers not known beforehand.
 */
#include "googlecsvwriter.h"

#include "exporttable.h"
#include "importdate.h"

#include <QHash>

namespace
{
// The Google label of a property's types and X-LABEL; "* " marks the preferred one.
QString labelOf(const VCardProperty &property)
{
    // A label of its own wins over the types, so text that GoogleCsvReader could not turn into
    // types goes back out unchanged.
    QString label = property.parameterValues(QStringLiteral("X-LABEL")).value(0);
    if (label.isEmpty()) {
        QStringList types = property.parameterValues(QStringLiteral("TYPE"));
        for (QString &type : types) {
            type = type.toLower();
        }
        // Lower case and sorting make one key of every spelling: TYPE=WORK,FAX and TYPE=fax,work
        // both give "TEL:fax,work", hence "Work Fax".
        std::sort(types.begin(), types.end());
        const QString key = property.name() + QLatin1Char(':') + types.join(QLatin1Char(','));
        // The types in each key must be in alphabetical order, or the sorted key built above never
        // finds them.
        static const QHash<QString, QString> words = {
            {QStringLiteral("EMAIL:home"), QStringLiteral("Home")},
            {QStringLiteral("EMAIL:work"), QStringLiteral("Work")},
            {QStringLiteral("TEL:cell"), QStringLiteral("Mobile")},
            {QStringLiteral("TEL:home"), QStringLiteral("Home")},
            {QStringLiteral("TEL:work"), QStringLiteral("Work")},
            {QStringLiteral("TEL:fax,home"), QStringLiteral("Home Fax")},
            {QStringLiteral("TEL:fax,work"), QStringLiteral("Work Fax")},
            {QStringLiteral("TEL:pager"), QStringLiteral("Pager")},
            {QStringLiteral("TEL:pager,work"), QStringLiteral("Work Pager")},
            {QStringLiteral("TEL:cell,work"), QStringLiteral("Work Mobile")},
            {QStringLiteral("ADR:home"), QStringLiteral("Home")},
            {QStringLiteral("ADR:work"), QStringLiteral("Work")},
            {QStringLiteral("URL:home"), QStringLiteral("Home Page")},
            {QStringLiteral("URL:work"), QStringLiteral("Work")},
            {QStringLiteral("IMPP:home"), QStringLiteral("Home")},
            {QStringLiteral("IMPP:work"), QStringLiteral("Work")},
            {QStringLiteral("RELATED:spouse"), QStringLiteral("Spouse")},
            {QStringLiteral("RELATED:child"), QStringLiteral("Child")},
            {QStringLiteral("RELATED:parent"), QStringLiteral("Parent")},
            {QStringLiteral("RELATED:friend"), QStringLiteral("Friend")},
        };
        // A combination not in the table is written as its types, such as "home voice"; without
        // any types the label is empty.
        label = words.value(key, types.join(QLatin1Char(' ')));
    }
    // Only the presence of PREF counts, not its value.
    if (property.hasParameter(QStringLiteral("PREF"))) {
        label = QStringLiteral("* ") + label;
    }
    return label;
}

QString numbered(const QString &kind, int number, const char *part)
{
    // Gives "E-mail 2 - Value" for "E-mail", 2 and "Value", the form the reader's pattern takes
    // apart again.
    return QStringLiteral("%1 %2 - %3").arg(kind).arg(number).arg(QLatin1String(part));
}
} // namespace

QByteArray GoogleCsvWriter::write(const QVector<VCard> &cards)
{
    // These columns are written in this order even when no card fills them; columns for numbered
    // and other headers follow as cards need them.
    ExportTable table({QStringLiteral("First Name"), QStringLiteral("Middle Name"),
                       QStringLiteral("Last Name"), QStringLiteral("Phonetic First Name"),
                       QStringLiteral("Phonetic Middle Name"), QStringLiteral("Phonetic Last Name"),
                       QStringLiteral("Name Prefix"), QStringLiteral("Name Suffix"),
                       QStringLiteral("Nickname"), QStringLiteral("Organization Name"),
                       QStringLiteral("Organization Title"),
                       QStringLiteral("Organization Department"), QStringLiteral("Birthday"),
                       QStringLiteral("Notes"), QStringLiteral("Photo"), QStringLiteral("Labels")});
    for (const VCard &card : cards) {
        ExportTable::Cells cells;
        // Counts the entries of each kind within this card. A missing key starts at 0 and is
        // raised before use, so the first is 1; the reader takes 0 to mean a column without a
        // number.
        QHash<QString, int> numbers;
        QStringList labels;
        // Each flag lets the first fitting property take the single column. A second NOTE, for
        // instance, falls through to a column called "NOTE"; in "Notes" the table would join both
        // with " ::: ", which the reader does not split there.
        bool haveN = false;
        bool haveOrg = false;
        bool haveTitle = false;
        bool haveBirthday = false;
        bool haveNote = false;
        bool havePhoto = false;
        bool haveNickname = false;
        for (const VCardProperty &property : card.properties()) {
            const QString name = property.name();
            if (ExportTable::isDerived(card, property)) {
                continue;
            }
            // A plain cell has room for the value only, so a property with parameters or a group
            // must not take one of the plain columns.
            const bool plain = property.parameters().isEmpty() && property.group().isEmpty();
            // Takes the next number of the kind once and uses it for both cells, which keeps label
            // and value in the same group. It captures the current property by reference and is
            // called only within this pass of the loop.
            const auto typed = [&](const QString &kind) {
                const int n = ++numbers[kind];
                cells.append({numbered(kind, n, "Label"), labelOf(property)});
                cells.append({numbered(kind, n, "Value"), property.text()});
            };
            // Looser than plain: parameters such as TYPE are allowed, because the label cell can
            // carry them. A property with X-COLUMN is kept out, since that names the column it
            // belongs in.
            const bool simpleTyped =
                property.group().isEmpty() && !property.hasParameter(QStringLiteral("X-COLUMN"));
            if (name == QLatin1String("N") && plain && !haveN) {
                haveN = true;
                // The same component order as in the reader: family name at 0, given name at 1.
                // value() gives an empty string for components the card leaves out.
                const QStringList n = property.components();
                cells.append({QStringLiteral("Last Name"), n.value(0)});
                cells.append({QStringLiteral("First Name"), n.value(1)});
                cells.append({QStringLiteral("Middle Name"), n.value(2)});
                cells.append({QStringLiteral("Name Prefix"), n.value(3)});
                cells.append({QStringLiteral("Name Suffix"), n.value(4)});
            } else if (name == QLatin1String("NICKNAME") && plain && !haveNickname) {
                haveNickname = true;
                cells.append({QStringLiteral("Nickname"),
                              property.listValues().join(QStringLiteral(" ::: "))});
            } else if (name == QLatin1String("X-PHONETIC-FIRST-NAME") && plain) {
                cells.append({QStringLiteral("Phonetic First Name"), property.text()});
            } else if (name == QLatin1String("X-PHONETIC-MIDDLE-NAME") && plain) {
                cells.append({QStringLiteral("Phonetic Middle Name"), property.text()});
            } else if (name == QLatin1String("X-PHONETIC-LAST-NAME") && plain) {
                cells.append({QStringLiteral("Phonetic Last Name"), property.text()});
            } else if (name == QLatin1String("ORG") && plain && !haveOrg
                       && property.components().size() <= 2) {
                // Reached only with at most two components, as there are just two columns; an ORG
                // with a further unit goes to the last branch instead of losing it.
                haveOrg = true;
                cells.append({QStringLiteral("Organization Name"), property.components().value(0)});
                cells.append(
                    {QStringLiteral("Organization Department"), property.components().value(1)});
            } else if (name == QLatin1String("TITLE") && plain && !haveTitle) {
                haveTitle = true;
                cells.append({QStringLiteral("Organization Title"), property.text()});
            } else if (name == QLatin1String("BDAY") && plain && !haveBirthday
                       && !ImportDate::toIso(property.value()).isEmpty()) {
                // A date that toIso() answers with an empty string does not get here; its text is
                // written by the last branch instead.
                haveBirthday = true;
                cells.append({QStringLiteral("Birthday"), ImportDate::toIso(property.value())});
            } else if (name == QLatin1String("NOTE") && plain && !haveNote) {
                haveNote = true;
                cells.append({QStringLiteral("Notes"), property.text()});
            } else if (name == QLatin1String("PHOTO") && plain && !havePhoto) {
                havePhoto = true;
                cells.append({QStringLiteral("Photo"), property.value()});
            } else if (name == QLatin1String("CATEGORIES") && plain) {
                // Only collected here: categories and system groups share the one "Labels" cell,
                // which is written after the loop. There is no flag, since several CATEGORIES
                // properties can be merged into the list.
                labels += property.listValues();
            } else if (name == QLatin1String("X-SYSTEM-GROUP") && plain) {
                // Puts back the "* " by which the reader tells a system group from a user's label.
                labels.prepend(QStringLiteral("* ") + property.text());
            } else if (simpleTyped && name == QLatin1String("EMAIL")) {
                typed(QStringLiteral("E-mail"));
            } else if (simpleTyped && name == QLatin1String("TEL")) {
                typed(QStringLiteral("Phone"));
            } else if (simpleTyped && name == QLatin1String("URL")) {
                typed(QStringLiteral("Website"));
            } else if (simpleTyped && name == QLatin1String("RELATED")
                       && property.parameterValues(QStringLiteral("VALUE"))
                           == QStringList{QStringLiteral("text")}) {
                // Only relations whose VALUE is exactly "text" come here, which is what the reader
                // sets on the ones it makes. One that holds a URI goes to the last branch.
                typed(QStringLiteral("Relation"));
            } else if (simpleTyped && name == QLatin1String("X-CUSTOM")) {
                typed(QStringLiteral("Custom Field"));
            } else if (plain && name == QLatin1String("ANNIVERSARY")
                       && !ImportDate::toIso(property.value()).isEmpty()) {
                // Shares its counter with X-EVENT below, so an anniversary and another event in
                // one card become "Event 1" and "Event 2" rather than ending up in the same cells.
                const int n = ++numbers[QStringLiteral("Event")];
                cells.append(
                    {numbered(QStringLiteral("Event"), n, "Label"), QStringLiteral("Anniversary")});
                // Together with the label "Anniversary", this leads the reader back to an
                // ANNIVERSARY property instead of an X-EVENT.
                cells.append({numbered(QStringLiteral("Event"), n, "Value"),
                              ImportDate::toIso(property.value())});
            } else if (name == QLatin1String("X-EVENT") && property.group().isEmpty()
                       && !ImportDate::toIso(property.value()).isEmpty()) {
                const int n = ++numbers[QStringLiteral("Event")];
                cells.append({numbered(QStringLiteral("Event"), n, "Label"), labelOf(property)});
                cells.append({numbered(QStringLiteral("Event"), n, "Value"),
                              ImportDate::toIso(property.value())});
            } else if (simpleTyped && name == QLatin1String("ADR")) {
                const int n = ++numbers[QStringLiteral("Address")];
                // Components 0 to 6 are written below under the part names that the reader's
                // addAddresses joins in the same order. Each address takes a number of its own, so
                // none has to share cells.
                const QStringList parts = property.components();
                const QString kind = QStringLiteral("Address");
                cells.append({numbered(kind, n, "Label"), labelOf(property)});
                // The LABEL parameter is the address as formatted text; the reader turns this cell
                // into LABEL again.
                cells.append({numbered(kind, n, "Formatted"),
                              property.parameterValues(QStringLiteral("LABEL")).value(0)});
                cells.append({numbered(kind, n, "PO Box"), parts.value(0)});
                cells.append({numbered(kind, n, "Extended Address"), parts.value(1)});
                cells.append({numbered(kind, n, "Street"), parts.value(2)});
                cells.append({numbered(kind, n, "City"), parts.value(3)});
                cells.append({numbered(kind, n, "Region"), parts.value(4)});
                cells.append({numbered(kind, n, "Postal Code"), parts.value(5)});
                cells.append({numbered(kind, n, "Country"), parts.value(6)});
            } else if (simpleTyped && name == QLatin1String("IMPP")) {
                const int n = ++numbers[QStringLiteral("IM")];
                cells.append({numbered(QStringLiteral("IM"), n, "Label"), labelOf(property)});
                cells.append({numbered(QStringLiteral("IM"), n, "Service"),
                              property.parameterValues(QStringLiteral("X-SERVICE-TYPE")).value(0)});
                cells.append({numbered(QStringLiteral("IM"), n, "Value"), property.text()});
            } else if (plain && name == QLatin1String("ROLE")) {
                // There is no plain column for the role, so it borrows a numbered one; the
                // reader's "Organization" group makes it a ROLE again.
                cells.append({QStringLiteral("Organization 1 - Job Description"), property.text()});
            } else {
                // Several properties may end up under one header here; ExportTable then joins
                // their values in a single cell.
                cells.append({ExportTable::headerOf(property), property.text()});
            }
        }
        if (!labels.isEmpty()) {
            // Written as one cell, for example "* myContacts ::: Friends", with the system groups
            // ahead of the categories.
            cells.append({QStringLiteral("Labels"), labels.join(QStringLiteral(" ::: "))});
        }
        table.addRow(cells);
    }
    return table.toText().toUtf8();
}
