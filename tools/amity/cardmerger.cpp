/*
 * Merges the cards of several contacts into one, property by property. add() takes a contact's own
 * card when it parses, or else builds one from its keys, and both go through addCard(), which
 * converts each property to its 4.0 form before comparing it with what m_card already holds. What
 * is there first stays, so the order of the add() calls decides the name, the UID and the
 * preferred values. toByteArray() fills in a missing FN and UID on a copy.
 */
#include "cardmerger.h"

#include <vcard.h>
#include <vcardfields.h>
#include <vcardparser.h>
#include <vcardproperty.h>
#include <vcardwriter.h>

#include <QDate>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace AmityTool
{

namespace
{

// Properties a card has at most once: taken from the first contact that has them.
const QStringList s_singleProperties = {
    QStringLiteral("UID"),  QStringLiteral("FN"),          QStringLiteral("N"),
    QStringLiteral("BDAY"), QStringLiteral("ANNIVERSARY"), QStringLiteral("GENDER"),
    QStringLiteral("KIND"), QStringLiteral("PHOTO"),       QStringLiteral("PRODID"),
    QStringLiteral("REV"),
};
// Properties that only describe the card they were in.
const QStringList s_droppedProperties = {
    QStringLiteral("VERSION"),
    QStringLiteral("PRODID"),
    QStringLiteral("REV"),
    QStringLiteral("LABEL"),
};

// The keys through which a contact that is no vCard is read.
const char *const s_keys[] = {"name",         "all-email", "all-phoneNumber", "nickname",
                              "organization", "title",     "birthday",        "note",
                              "all-url",      "all-groups"};

// A property in vCard 4.0 form.
VCardProperty converted(const VCardProperty &source)
{
    // Starts with an empty value and no parameters; both are filled in below, so a parameter that
    // is skipped is gone from the result.
    VCardProperty property(source.name(), QString());
    property.setGroup(source.group());
    QVector<VCardProperty::Parameter> parameters;
    bool preferred = false;
    for (const VCardProperty::Parameter &parameter : source.parameters()) {
        if (parameter.first == QLatin1String("ENCODING")
            || parameter.first == QLatin1String("CHARSET")) {
            continue;
        }
        // In 4.0 being preferred is a parameter of its own, not a type: TYPE=INTERNET,PREF,WORK
        // becomes TYPE=work with PREF=1.
        if (parameter.first == QLatin1String("TYPE")) {
            QStringList types;
            for (const QString &type :
                 parameter.second.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (type.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0) {
                    preferred = true;
                } else if (type.compare(QLatin1String("internet"), Qt::CaseInsensitive) != 0) {
                    types.append(type.toLower());
                }
            }
            if (source.isInlineData() || types.isEmpty()) {
                continue; // the media type moves into the data: URI
            }
            parameters.append({parameter.first, types.join(QLatin1Char(','))});
            continue;
        }
        parameters.append(parameter);
    }
    // A PREF that the source already has was copied above with its own value, so a second one is
    // not added.
    if (preferred && !source.hasParameter(QStringLiteral("PREF"))) {
        parameters.append({QStringLiteral("PREF"), QStringLiteral("1")});
    }
    property.setParameters(parameters);

    // A value that is already a data: URI needs no encoding and takes the plain path below.
    if (source.isInlineData()
        && !source.value().startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        QString mimeType;
        const QByteArray data = source.inlineData(&mimeType);
        // Without a media type from the data, the first TYPE decides: "JPEG" gives image/jpeg,
        // "image/png" is taken as it is, and no TYPE at all gives the general binary type.
        if (mimeType.isEmpty()) {
            const QString type = source.parameterValues(QStringLiteral("TYPE")).value(0).toLower();
            mimeType = type.isEmpty()
                ? QStringLiteral("application/octet-stream")
                : (type.contains(QLatin1Char('/')) ? type : QStringLiteral("image/") + type);
        }
        property.setValue(QStringLiteral("data:%1;base64,").arg(mimeType)
                          + QString::fromLatin1(data.toBase64()));
        return property;
    }
    QString value = source.value();
    // Line breaks of vCard 2.1 quoted-printable text are \n escapes in 4.0.
    value.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    // Has to come after the CR LF pairs are replaced; the other way round, each pair would leave a
    // stray CR before its escape.
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    if (property.name() == QLatin1String("BDAY")
        || property.name() == QLatin1String("ANNIVERSARY")) {
        const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
        // Only a plain date is rewritten: "1985-04-12" becomes "19850412". A date with a time
        // after it, or one without a year, keeps its form.
        if (date.isValid() && value.size() == 10) {
            value = date.toString(QStringLiteral("yyyyMMdd"));
        }
    }
    property.setValue(value);
    return property;
}

// The value of @p property as values are compared: one number is written as
// text in one card and as a tel: URI, with other blanks, in another; an
// address is the same in any case and with or without mailto:.
QString comparable(const VCardProperty &property)
{
    QString text = property.text().trimmed();
    if (property.name() == QLatin1String("TEL")) {
        if (text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
            text = text.mid(4);
        }
        QString number;
        for (const QChar c : qAsConst(text)) {
            // A plus sign counts only before the first digit: "tel:+49 (30) 12-34" and "+49 30
            // 1234" both give "+49301234". A number written with 0049 instead stays a different
            // one.
            if (c.isDigit() || (c == QLatin1Char('+') && number.isEmpty())) {
                number.append(c);
            }
        }
        // Text without any digit is compared as it stands, so that two such entries do not both
        // become empty and pass for the same number.
        return number.isEmpty() ? text : number;
    }
    if (property.name() == QLatin1String("EMAIL")
        && text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    return text.toCaseFolded();
}

// Compares values only, not parameters: a number that comes again with another TYPE counts as
// held, and the card keeps the parameters it came with first.
bool holds(const VCard &card, const VCardProperty &property)
{
    const QString value = comparable(property);
    for (const VCardProperty &existing : card.properties(property.name())) {
        if (comparable(existing) == value) {
            return true;
        }
    }
    return false;
}

bool isPreferred(const VCardProperty &property)
{
    // Expects a converted property, in which a TYPE of "pref" has already become PREF; the number
    // given to PREF does not matter.
    return property.hasParameter(QStringLiteral("PREF"));
}

// @p property without its PREF parameter.
VCardProperty withoutPreference(VCardProperty property)
{
    QVector<VCardProperty::Parameter> parameters = property.parameters();
    parameters.erase(std::remove_if(parameters.begin(), parameters.end(),
                                    [](const VCardProperty::Parameter &parameter) {
                                        return parameter.first == QLatin1String("PREF");
                                    }),
                     parameters.end());
    property.setParameters(parameters);
    return property;
}

} // namespace

CardMerger::CardMerger(const QString &displayName)
    : m_card(std::make_unique<VCard>(QStringLiteral("4.0")))
    , m_displayName(displayName)
{
}

// Defined here because the header only declares VCard, and the unique_ptr needs the complete type
// to delete it.
CardMerger::~CardMerger() = default;

void CardMerger::addCard(const VCard &card)
{
    for (const VCardProperty &property : card.properties()) {
        const QString name = property.name();
        // m_card is asked anew for each property, so a second FN within the same card is skipped
        // just like one from a later contact.
        if (s_droppedProperties.contains(name)
            || (s_singleProperties.contains(name) && m_card->hasProperty(name))) {
            continue;
        }
        // Conversion comes first because the comparison and the preference test below work on the
        // forms that m_card holds.
        VCardProperty converted4 = converted(property);
        if (holds(*m_card, converted4)) {
            continue;
        }
        // Each contact has its preferred address or number; the merged
        // card keeps the first contact's as its one preferred value.
        if (isPreferred(converted4)) {
            const QVector<VCardProperty> existing = m_card->properties(name);
            if (std::any_of(existing.cbegin(), existing.cend(), isPreferred)) {
                // The value itself is still added; it only loses its preference. This goes by
                // property name, so a preferred number does not affect a preferred e-mail address.
                converted4 = withoutPreference(converted4);
            }
        }
        m_card->appendProperty(converted4);
    }
}

void CardMerger::add(const Amity::AbstractContact::Ptr &contact)
{
    if (!contact) {
        return;
    }
    VCard card;
    QString error;
    const QString text = contact->customProperty(Amity::AbstractContact::VCardProperty).toString();
    // Card text that does not parse as a single card is not an error here: the contact is then
    // read by its keys like one without a card.
    if (!text.isEmpty() && VCardParser::parseSingleCard(text.toUtf8(), &card, &error)) {
        addCard(card);
        return;
    }
    // A contact of another source: what its keys give.
    VCard built(QStringLiteral("4.0"));
    for (const char *key : s_keys) {
        const QVariant value = contact->customProperty(QLatin1String(key));
        // Keys that the contact has no value for write nothing, so they cannot take the place of a
        // later contact's value.
        if (value.isValid()) {
            VCardFields::write(&built, QLatin1String(key), value);
        }
    }
    addCard(built);
}

QByteArray CardMerger::toByteArray() const
{
    // The additions go into a copy, so a contact added after this call can still give the card its
    // real name and UID. Until one does, each call makes a new random UID.
    VCard card = *m_card;
    if (!card.hasProperty(QStringLiteral("FN"))) {
        VCardProperty name(QStringLiteral("FN"), VCardProperty::escape(m_displayName));
        card.appendProperty(name);
    }
    if (!card.hasProperty(QStringLiteral("UID"))) {
        card.appendProperty(VCardProperty(
            QStringLiteral("UID"),
            QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    }
    return VCardWriter::write(card);
}

} // namespace AmityTool
