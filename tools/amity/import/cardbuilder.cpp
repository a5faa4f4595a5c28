/*
 * Collects the properties of one imported record in a vCard 4.0 card and completes it. Static
 * helpers make a property without storing it, the caller can mark it with setKinds(), and add()
 * stores it unless it is blank; fields without a vCard property go through addUnknown() instead.
 * finish() then works on a copy: it renames surplus single-value properties, fills in FN and last
 * of all the UID. That order matters, because the UID is derived from the other properties as they
 * stand at that point. VERSION is the first property of the card throughout, and several methods
 * skip it by position.
 */
#include "cardbuilder.h"

#include "importdate.h"
#include "vcardwriter.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace
{
// The namespace of the UIDs derived from an imported card's content.
const QUuid s_uidNamespace(QStringLiteral("{6f1c3a52-8e2b-4d7a-9a51-3c0e6b2f4d18}"));

// Control characters other than tabs and line breaks: no vCard value may hold
// them, and an export that did would read as binary data.
bool isStrayControl(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f;
}

QString withoutStrayControls(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text) {
        if (!isStrayControl(ch)) {
            kept += ch;
        }
    }
    return kept;
}

bool hasStrayControls(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isStrayControl);
}

// Works on the raw value, not the decoded text, so existing escapes are left alone. Parameter
// values are cleaned as well; parameter names are not looked at. A property with nothing to remove
// is returned as it came.
VCardProperty withoutStrayControls(const VCardProperty &property)
{
    const QVector<VCardProperty::Parameter> given = property.parameters();
    if (!hasStrayControls(property.value())
        && std::none_of(given.cbegin(), given.cend(), [](const VCardProperty::Parameter &p) {
               return hasStrayControls(p.second);
           })) {
        return property;
    }
    VCardProperty clean = property;
    clean.setValue(withoutStrayControls(property.value()));
    QVector<VCardProperty::Parameter> parameters = property.parameters();
    for (VCardProperty::Parameter &parameter : parameters) {
        parameter.second = withoutStrayControls(parameter.second);
    }
    clean.setParameters(parameters);
    return clean;
}

// Separators count as blank, so a name of five empty components, ";;;;", is blank while ";Ann;;;"
// is not. An empty value is blank too.
bool isBlankValue(const QString &value)
{
    for (const QChar ch : value) {
        if (ch != QLatin1Char(';') && ch != QLatin1Char(',') && !ch.isSpace()) {
            return false;
        }
    }
    return true;
}
} // namespace

CardBuilder::CardBuilder()
    : m_card(QStringLiteral("4.0"))
{
}

VCardProperty CardBuilder::text(const QString &name, const QString &text)
{
    VCardProperty property(name, QString());
    property.setText(text.trimmed());
    return property;
}

// Empty components are kept, because the position gives the meaning. In N, dropping the empty
// second part of {"Lee", "", "Ann"} would turn an additional name into a given name.
VCardProperty CardBuilder::components(const QString &name, const QStringList &components)
{
    QStringList trimmed;
    for (const QString &component : components) {
        trimmed.append(component.trimmed());
    }
    VCardProperty property(name, QString());
    property.setComponents(trimmed);
    return property;
}

// Unlike components(), this drops blanks and repeats, since no position has a meaning of its own:
// {"club", " club ", ""} gives the one value "club". The comparison is case-sensitive, so "Club"
// and "club" both stay, in the order given.
VCardProperty CardBuilder::list(const QString &name, const QStringList &values)
{
    QStringList kept;
    for (const QString &value : values) {
        if (!value.trimmed().isEmpty() && !kept.contains(value.trimmed())) {
            kept.append(value.trimmed());
        }
    }
    VCardProperty property(name, QString());
    property.setListValues(kept);
    return property;
}

void CardBuilder::add(const VCardProperty &given)
{
    // Cleaned before the blank test, so a value made of nothing but control characters is dropped
    // as well.
    const VCardProperty property = withoutStrayControls(given);
    if (isBlankValue(property.value())) {
        return;
    }
    // A value set as it is (a URI, such as a photo's) is written as it is. One
    // that holds a line break is no such value, and would end its content line
    // in the middle: it is kept, as text, in an X- property of the same name.
    const QString &value = property.value();
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        const QString name = property.name().startsWith(QLatin1String("X-"), Qt::CaseInsensitive)
            ? property.name()
            : QStringLiteral("X-") + property.name();
        m_card.appendProperty(text(name, value));
        return;
    }
    m_card.appendProperty(property);
}

VCardProperty CardBuilder::date(const QString &name, const QString &text, bool dayFirst)
{
    // The empty property returned here is what lets addDate() leave an empty date out: add() finds
    // its value blank.
    if (ImportDate::isEmptyDate(text)) {
        return VCardProperty(name, QString());
    }
    const QString date = ImportDate::toVCard(
        text, dayFirst ? ImportDate::Order::DayFirst : ImportDate::Order::MonthFirst);
    if (date.isEmpty()) {
        // Kept as the export wrote it ("spring 1980"), marked as text.
        VCardProperty property = CardBuilder::text(name, text);
        property.addParameter(QStringLiteral("VALUE"), QStringLiteral("text"));
        return property;
    }
    return VCardProperty(name, date);
}

void CardBuilder::addDate(const QString &name, const QString &text, bool dayFirst)
{
    add(date(name, text, dayFirst));
}

QVector<VCardProperty> CardBuilder::properties() const
{
    // Leaves out the VERSION property that the constructor put first.
    return m_card.properties().mid(1);
}

bool CardBuilder::isPropertyName(const QString &label)
{
    // Capitals and digits in groups joined by single hyphens: "GEO" and "X-FOO-2" pass, while
    // "Geo", "2ND" and "X--A" do not. BEGIN, END and VERSION are refused below because they frame
    // a card, and a field of that name would upset its structure.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9]*(-[A-Z0-9]+)*$"));
    return pattern.match(label).hasMatch() && label != QLatin1String("BEGIN")
        && label != QLatin1String("END") && label != QLatin1String("VERSION");
}

// Each run of other characters becomes one hyphen. "Home Town (2)" is raised to capitals, grows to
// "X-HOME-TOWN-2-" and loses its last hyphen, giving "X-HOME-TOWN-2". Different labels can end in
// the same name, which is why addUnknown() also keeps the label.
QString CardBuilder::unknownPropertyName(const QString &label)
{
    if (isPropertyName(label)) {
        return label;
    }
    QString name = QStringLiteral("X-");
    // True from the start because "X-" already ends in a hyphen: "#tag" gives "X-TAG", not
    // "X--TAG".
    bool dash = true;
    for (const QChar ch : label.toUpper()) {
        if ((ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))) {
            name += ch;
            dash = false;
        } else if (!dash) {
            name += QLatin1Char('-');
            dash = true;
        }
    }
    while (name.endsWith(QLatin1Char('-'))) {
        name.chop(1);
    }
    return name == QLatin1String("X") ? QStringLiteral("X-FIELD") : name;
}

void CardBuilder::addUnknown(const QString &label, const QString &given)
{
    const QString value = withoutStrayControls(given);
    if (value.trimmed().isEmpty()) {
        return;
    }
    const QString name = unknownPropertyName(label.trimmed());
    // A field named like a date property is a date, read as any other date field is.
    VCardProperty property = name == QLatin1String("BDAY") || name == QLatin1String("ANNIVERSARY")
        ? date(name, value, false)
        : text(name, value);
    // "Shoe Size" becomes X-SHOE-SIZE with X-COLUMN holding "Shoe Size". A label such as "GEO" is
    // already the name and needs no parameter.
    if (name != label.trimmed()) {
        property.addParameter(QStringLiteral("X-COLUMN"), label.trimmed());
    }
    // The value is clean by now, but the label in X-COLUMN may still hold control characters, so
    // the whole property is cleaned again.
    m_card.appendProperty(withoutStrayControls(property));
}

// All types go into one parameter: {"HOME", "Voice"} gives TYPE with "home,voice". PREF is 1
// because that is the highest preference in vCard 4.0. Parameters are added to those already on
// the property, so call this once for each property.
void CardBuilder::setKinds(VCardProperty *property, const QStringList &types, const QString &label,
                           bool preferred)
{
    if (!types.isEmpty()) {
        property->addParameter(QStringLiteral("TYPE"), types.join(QLatin1Char(',')).toLower());
    }
    if (!label.trimmed().isEmpty()) {
        property->addParameter(QStringLiteral("X-LABEL"), label.trimmed());
    }
    if (preferred) {
        property->addParameter(QStringLiteral("PREF"), QStringLiteral("1"));
    }
}

bool CardBuilder::isEmpty() const
{
    return m_card.properties().size() <= 1; // only VERSION
}

// m_card is not changed, so the builder can take more properties afterwards and be finished again.
VCard CardBuilder::finish() const
{
    VCard card = withSingleValues(m_card);
    if (!card.hasProperty(QStringLiteral("FN"))) {
        const QString formatted = derivedName(card);
        VCardProperty fn(QStringLiteral("FN"), QString());
        fn.setText(formatted);
        QVector<VCardProperty> properties = card.properties();
        // FN right after VERSION, where readers of cards look first.
        properties.insert(1, fn);
        // The card is built anew because appending could not put FN in second place. Copying
        // starts at 1, since the new card brings its own VERSION.
        VCard completed(QStringLiteral("4.0"));
        for (int i = 1; i < properties.size(); ++i) {
            completed.appendProperty(properties.at(i));
        }
        card = completed;
    }
    // Must come after FN is filled in, because the derived UID covers FN too. A change to
    // derivedName() therefore changes the UIDs of records that have neither FN nor UID.
    if (card.uid().isEmpty()) {
        card.appendProperty(VCardProperty(QStringLiteral("UID"), derivedUid(card)));
    }
    return card;
}

// The first property of a name wins and later ones are renamed: of two BDAY, the second becomes
// X-BDAY with X-COLUMN set to BDAY. A third is renamed in the same way, as X- names are not
// limited.
VCard CardBuilder::withSingleValues(const VCard &card)
{
    // A card has at most one of these (RFC 6350); a second one, which a column
    // or attribute named like the property brings, is kept as an X- property.
    // Several FN are fine when they are versions in other languages.
    static const QStringList singles = {
        QStringLiteral("UID"),         QStringLiteral("N"),      QStringLiteral("BDAY"),
        QStringLiteral("ANNIVERSARY"), QStringLiteral("GENDER"), QStringLiteral("KIND"),
        QStringLiteral("REV"),         QStringLiteral("PRODID"), QStringLiteral("VERSION")};
    QSet<QString> seen;
    bool changed = false;
    QVector<VCardProperty> properties = card.properties();
    for (VCardProperty &property : properties) {
        // An FN with LANGUAGE or ALTID is passed over without being noted in seen, so a plain FN
        // after it still counts as the first.
        const QString name = property.name();
        const bool single = singles.contains(name)
            || (name == QLatin1String("FN") && !property.hasParameter(QStringLiteral("LANGUAGE"))
                && !property.hasParameter(QStringLiteral("ALTID")));
        if (!single) {
            continue;
        }
        if (!seen.contains(name)) {
            seen.insert(name);
            continue;
        }
        VCardProperty renamed(QStringLiteral("X-") + name, property.value());
        renamed.setGroup(property.group());
        renamed.setParameters(property.parameters());
        // An X-COLUMN that is already there holds the label from the export, which says more than
        // the property name and is therefore kept.
        if (!renamed.hasParameter(QStringLiteral("X-COLUMN"))) {
            renamed.addParameter(QStringLiteral("X-COLUMN"), name);
        }
        property = renamed;
        changed = true;
    }
    if (!changed) {
        return card;
    }
    VCard result(QStringLiteral("4.0"));
    for (const VCardProperty &property : properties) {
        // The new card already has its VERSION, so copying this one would give it two.
        if (property.name() != QLatin1String("VERSION")) {
            result.appendProperty(property);
        }
    }
    return result;
}

QString CardBuilder::derivedUid(const VCard &card)
{
    // Over the properties in sorted order, so that the columns' order in an
    // export does not change the UID; a UID already there takes no part.
    QList<QByteArray> lines;
    for (const VCardProperty &property : card.properties()) {
        if (property.name() != QLatin1String("UID")) {
            lines.append(VCardWriter::writeProperty(property, QStringLiteral("4.0"), "\r\n"));
        }
    }
    std::sort(lines.begin(), lines.end());
    QByteArray content;
    for (const QByteArray &line : lines) {
        content += line;
    }
    // A version 5 UUID is computed from the namespace and the content alone, so equal content
    // gives an equal UID on any machine. Changing the namespace or the way lines are written gives
    // known records new UIDs, and they no longer match by UID when imported again.
    return QUuid::createUuidV5(s_uidNamespace, content).toString(QUuid::WithoutBraces);
}

// Tries N, the first nickname, the organisation's name, an e-mail address and a phone number, and
// takes the first that is not empty. The result is empty when the card has none of them.
QString CardBuilder::derivedName(const VCard &card)
{
    QString formatted;
    const QStringList n = card.property(QStringLiteral("N")).components();
    // Prefix, given, additional, family, suffix.
    QStringList parts;
    // N stores family, given, additional, prefix, suffix. {"Lee", "Ann", "", "Dr.", ""} is read as
    // "Dr.", "Ann", "Lee" and gives "Dr. Ann Lee". value() returns an empty string past the end,
    // so a shorter N works too.
    for (const int index : {3, 1, 2, 0, 4}) {
        if (!n.value(index).isEmpty()) {
            parts.append(n.value(index));
        }
    }
    formatted = parts.join(QLatin1Char(' '));
    if (formatted.isEmpty()) {
        formatted = card.property(QStringLiteral("NICKNAME")).listValues().value(0);
    }
    if (formatted.isEmpty()) {
        formatted = card.property(QStringLiteral("ORG")).components().value(0);
    }
    if (formatted.isEmpty()) {
        formatted = card.property(QStringLiteral("EMAIL")).text();
    }
    if (formatted.isEmpty()) {
        formatted = card.property(QStringLiteral("TEL")).text();
    }
    return formatted;
}
