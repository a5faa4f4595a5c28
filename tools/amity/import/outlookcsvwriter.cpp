/*
 * Builds one CSV row per card, with the fields of OutlookCsvReader's enum as the fixed columns.
 * Each property runs through one chain of tests, and a branch claims it when its shape fits a
 * column that is still free in this row. What no branch claims goes into a column whose header is
 * made from the property itself. Headers and phone columns come from OutlookCsvReader, so a change
 * to its tables or to the order of its enum also changes what is written here.
 */
#include "outlookcsvwriter.h"

#include "exporttable.h"
#include "importdate.h"
#include "outlookcsvreader.h"

#include <QSet>

namespace
{
typedef OutlookCsvReader R;

// Lower-cases and sorts the types so that they can be compared as whole lists, whatever case and
// order the card uses: "Work", "FAX" becomes "fax", "work".
QStringList sortedTypes(const VCardProperty &property)
{
    QStringList types = property.parameterValues(QStringLiteral("TYPE"));
    for (QString &type : types) {
        type = type.toLower();
    }
    std::sort(types.begin(), types.end());
    return types;
}

QString header(R::Field field)
{
    return R::englishHeader(field);
}
} // namespace

QByteArray OutlookCsvWriter::write(const QVector<VCard> &cards)
{
    QStringList fixed;
    // The enum counts up from 0 to FieldCount, so a field added before FieldCount gets its header
    // here without further change.
    for (int field = 0; field < R::FieldCount; ++field) {
        fixed.append(header(R::Field(field)));
    }
    ExportTable table(fixed);
    const QVector<R::PhoneColumn> phones = R::phoneColumns();
    for (const VCard &card : cards) {
        ExportTable::Cells cells;
        QSet<int> used;
        int emails = 0;
        // Fills a column at most once per card. When the field is already used it returns false
        // and changes nothing, which lets the caller send the property to the fallback column
        // instead. An empty value also uses up the field.
        const auto take = [&](R::Field field, const QString &value) {
            if (used.contains(field)) {
                return false;
            }
            used.insert(field);
            cells.append({header(field), value});
            return true;
        };
        for (const VCardProperty &property : card.properties()) {
            const QString name = property.name();
            if (ExportTable::isDerived(card, property)) {
                continue;
            }
            // A fixed column has no room for parameters or a group, so most branches accept only
            // properties that have neither.
            const bool bare = property.parameters().isEmpty() && property.group().isEmpty();
            const QStringList parts = property.components();
            const QStringList types = sortedTypes(property);
            const QString label = property.parameterValues(QStringLiteral("X-LABEL")).value(0);
            bool done = false;
            if (name == QLatin1String("N") && bare && parts.size() <= 5
                && !used.contains(R::Last)) {
                // The components of N are family, given, additional, prefix and suffix, in that
                // order; value() gives an empty string for those that are absent. The five fields
                // are taken together, so testing Last alone tells whether a previous N has used
                // them. An N with more than five components is left to the fallback.
                take(R::Last, parts.value(0));
                take(R::First, parts.value(1));
                take(R::Middle, parts.value(2));
                take(R::Prefix, parts.value(3));
                take(R::Suffix, parts.value(4));
                done = true;
            } else if (name == QLatin1String("NICKNAME") && bare
                       && property.listValues().size() == 1) {
                done = take(R::Nickname, property.text());
            } else if (name == QLatin1String("X-PHONETIC-FIRST-NAME") && bare) {
                done = take(R::GivenYomi, property.text());
            } else if (name == QLatin1String("X-PHONETIC-LAST-NAME") && bare) {
                done = take(R::SurnameYomi, property.text());
            } else if (name == QLatin1String("ORG") && bare && parts.size() <= 2
                       && !used.contains(R::Company)) {
                // An ORG with only a company name still takes Department, with an empty value. One
                // with a second level of units has three components and is left to the fallback.
                take(R::Company, parts.value(0));
                take(R::Department, parts.value(1));
                done = true;
            } else if (name == QLatin1String("TITLE") && bare) {
                done = take(R::JobTitle, property.text());
            } else if (name == QLatin1String("EMAIL") && property.group().isEmpty() && emails < 3) {
                // Outlook has three addresses and no types for them.
                done = take(R::Field(R::Email1 + emails++), property.text());
            } else if (name == QLatin1String("TEL") && property.group().isEmpty()) {
                const bool preferred = property.hasParameter(QStringLiteral("PREF"));
                // Several columns may accept the same number. If the first match is already used,
                // take() fails and the loop goes on to the next one; when none is left, the number
                // goes to the fallback.
                for (const R::PhoneColumn &column : phones) {
                    QStringList columnTypes = column.types;
                    std::sort(columnTypes.begin(), columnTypes.end());
                    const bool primary = column.field == R::PrimaryPhone;
                    // The parameter count must equal the number of TYPE, X-LABEL and PREF
                    // parameters that are present, so a number with some further parameter does
                    // not match. A TEL with one TYPE parameter and PREF needs 1 + 0 + 1 = 2.
                    if (columnTypes == types && column.label == label && primary == preferred
                        && property.parameters().size()
                            == int(!types.isEmpty()) + int(!label.isEmpty()) + int(preferred)
                        && take(column.field, property.text())) {
                        done = true;
                        break;
                    }
                }
            } else if (name == QLatin1String("ADR") && property.group().isEmpty()
                       && property.parameters().size() == 1 && parts.value(1).isEmpty()
                       && parts.value(2).count(QLatin1Char('\n')) <= 2) {
                // FieldCount stands for "no matching address block". The test before this lets
                // through only one parameter, no extended address, and a street of at most three
                // lines, since there are three street columns.
                R::Field street = R::FieldCount;
                if (types == QStringList{QStringLiteral("home")} && label.isEmpty()) {
                    street = R::HomeStreet;
                } else if (types == QStringList{QStringLiteral("work")} && label.isEmpty()) {
                    street = R::BusinessStreet;
                } else if (types.isEmpty() && label == QLatin1String("Other")) {
                    street = R::OtherStreet;
                }
                // The street field stands for its whole block of eight, because the eight are
                // taken together.
                if (street != R::FieldCount && !used.contains(street)) {
                    const QStringList lines = parts.value(2).split(QLatin1Char('\n'));
                    // The offsets rely on the enum listing each block as three street lines, city,
                    // state, postal code, country and PO box. Reordering those fields would put
                    // values under the wrong headers. A street of one line leaves the other two
                    // columns empty.
                    for (int k = 0; k < 3; ++k) {
                        take(R::Field(street + k), lines.value(k));
                    }
                    take(R::Field(street + 3), parts.value(3));
                    take(R::Field(street + 4), parts.value(4));
                    take(R::Field(street + 5), parts.value(5));
                    take(R::Field(street + 6), parts.value(6));
                    // The PO box is the first component of ADR but the last field of the block.
                    take(R::Field(street + 7), parts.value(0));
                    done = true;
                }
            } else if (name == QLatin1String("URL") && bare) {
                done = take(R::WebPage, property.text());
            } else if (name == QLatin1String("URL") && property.parameters().size() == 1
                       && types == QStringList{QStringLiteral("home")}) {
                done = take(R::PersonalWebPage, property.text());
            } else if ((name == QLatin1String("BDAY") || name == QLatin1String("ANNIVERSARY"))
                       && bare) {
                const QString date =
                    ImportDate::toNumeric(property.value(), ImportDate::Order::MonthFirst);
                // When the date has no numeric form, the column stays free and the property goes
                // to the fallback with its own text.
                done = !date.isEmpty()
                    && take(name == QLatin1String("BDAY") ? R::Birthday : R::Anniversary, date);
            } else if (name == QLatin1String("NOTE") && bare) {
                done = take(R::Notes, property.text());
            } else if (name == QLatin1String("CATEGORIES") && bare) {
                done = take(R::Categories, property.listValues().join(QLatin1Char(';')));
            } else if (name == QLatin1String("RELATED") && property.parameters().size() == 2
                       && property.parameterValues(QStringLiteral("VALUE"))
                           == QStringList{QStringLiteral("text")}
                       && (types == QStringList{QStringLiteral("spouse")}
                           || types == QStringList{QStringLiteral("child")})) {
                done = take(types.constFirst() == QLatin1String("spouse") ? R::Spouse : R::Children,
                            property.text());
            } else if (name == QLatin1String("IMPP") && bare) {
                done = take(R::ImAddress, property.text());
            } else if (name == QLatin1String("GENDER") && bare
                       && (property.value() == QLatin1String("M")
                           || property.value() == QLatin1String("F"))) {
                // Other values of GENDER, such as "O" or one with a text after the sex, do not
                // reach this branch and go to the fallback.
                done = take(R::Gender,
                            property.value() == QLatin1String("M") ? QStringLiteral("Male")
                                                                   : QStringLiteral("Female"));
            }
            if (!done) {
                // Reached both by properties that no branch knows and by those whose column was
                // already used, such as a second bare URL or a fourth EMAIL.
                cells.append({ExportTable::headerOf(property), property.text()});
            }
        }
        table.addRow(cells);
    }
    // The byte-order mark has to come before the header row, as it counts only at the very start
    // of the text.
    return QByteArrayLiteral("\xef\xbb\xbf") + table.toText().toUtf8();
}
