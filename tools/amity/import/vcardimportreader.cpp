/*
 * Reads vCard text and rebuilds its cards as vCard 4.0. read() parses the text, collects the
 * parser's errors as problems and passes each usable card to toVersion4(), which walks the
 * properties in order. Apple's labelled anniversary and Android's custom lines are replaced by
 * standard properties where they can be understood; the rest goes through convertProperty(), which
 * rewrites parameters, inline data, dates and text escapes. A value that cannot be converted is
 * kept as it was.
 */
#include "vcardimportreader.h"

#include "cardbuilder.h"
#include "importdate.h"
#include "vcardparser.h"

#include <amity/translation.h>

#include <QRegularExpression>

namespace
{
const QString s_androidCustom = QStringLiteral("X-ANDROID-CUSTOM");

// Properties whose value is one text; their escapes are written anew in 4.0's form.
bool isTextProperty(const QString &name)
{
    static const QStringList names = {QStringLiteral("FN"),    QStringLiteral("NOTE"),
                                      QStringLiteral("TITLE"), QStringLiteral("ROLE"),
                                      QStringLiteral("EMAIL"), QStringLiteral("TEL"),
                                      QStringLiteral("LABEL")};
    return names.contains(name);
}

// X-ANNIVERSARY is listed for its value only: convertProperty() rewrites the date but leaves the
// property's name alone.
bool isDateProperty(const QString &name)
{
    return name == QLatin1String("BDAY") || name == QLatin1String("ANNIVERSARY")
        || name == QLatin1String("X-ANNIVERSARY");
}

// The properties whose value is a URI in vCard 4.0 unless VALUE says otherwise;
// for the others (TEL, TZ, ...) VALUE=uri is what makes the value a URI.
bool isUriByDefault(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("PHOTO"),     QStringLiteral("LOGO"),   QStringLiteral("SOUND"),
        QStringLiteral("URL"),       QStringLiteral("KEY"),    QStringLiteral("MEMBER"),
        QStringLiteral("RELATED"),   QStringLiteral("SOURCE"), QStringLiteral("FBURL"),
        QStringLiteral("CALADRURI"), QStringLiteral("CALURI"), QStringLiteral("IMPP"),
        QStringLiteral("GEO")};
    return names.contains(name);
}

// Makes a media type from what older cards put in TYPE: "JPEG" gives "image/jpeg", a value with a
// slash such as "image/PNG" is only lower-cased, and an empty one gives the generic binary type.
// "jpg" needs its own case because the registered name is "image/jpeg".
QString mediaTypeOf(const QString &type)
{
    const QString lower = type.toLower();
    if (lower.contains(QLatin1Char('/'))) {
        return lower;
    }
    if (lower == QLatin1String("jpg")) {
        return QStringLiteral("image/jpeg");
    }
    return lower.isEmpty() ? QStringLiteral("application/octet-stream")
                           : QStringLiteral("image/") + lower;
}
} // namespace

// Returns a 4.0 form of one property with the same name and group. Parameters are collected first
// and the value is set after them, by the first case that fits: inline data, date, older text,
// anything else. The version matters only for the text case.
VCardProperty VCardImportReader::convertProperty(const VCardProperty &property,
                                                 const QString &version)
{
    VCardProperty converted(property.name(), QString());
    converted.setGroup(property.group());
    // A value that is already a data: URI has the form 4.0 wants, so it is not decoded and encoded
    // again.
    const bool inlineData = property.isInlineData()
        && !property.value().startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
    QStringList types;
    bool preferred = false;
    QString mediaType;
    // TYPE and PREF take the place of the first parameter of theirs, so that
    // a 4.0 card keeps its order; PREF made from TYPE=pref comes last.
    QVector<VCardProperty::Parameter> kept;
    int typeAt = -1;
    int preferredAt = -1;
    for (const VCardProperty::Parameter &parameter : property.parameters()) {
        const QString name = parameter.first.toUpper();
        // vCard 4.0 has neither parameter: its text is UTF-8, and binary data is written as a
        // data: URI below.
        if (name == QLatin1String("ENCODING") || name == QLatin1String("CHARSET")) {
            continue;
        }
        if (name == QLatin1String("TYPE")) {
            // Only a placeholder goes in here, as later TYPE parameters may add to the list. The
            // index stays valid because entries are only ever appended to kept. TYPE=CELL,
            // TYPE=pref, TYPE=VOICE ends as TYPE=cell,voice and PREF=1.
            if (typeAt < 0) {
                typeAt = int(kept.size());
                kept.append({QStringLiteral("TYPE"), QString()});
            }
            for (const QString &type : parameter.second.split(QLatin1Char(','))) {
                if (type.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0) {
                    preferred = true;
                } else if (inlineData && mediaType.isEmpty()) {
                    // For inline data the first type other than pref names the format, not a kind
                    // of use, so it goes into the data: URI and not into TYPE.
                    mediaType = mediaTypeOf(type);
                } else if (!type.isEmpty()) {
                    types.append(type.toLower());
                }
            }
            continue;
        }
        if (name == QLatin1String("VALUE") && isUriByDefault(property.name())
            && (parameter.second.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0
                || parameter.second.compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0)) {
            continue; // a URI is what 4.0 assumes for these properties
        }
        if (name == QLatin1String("PREF")) {
            preferred = true;
            if (preferredAt < 0) {
                preferredAt = int(kept.size());
                kept.append({QStringLiteral("PREF"), QStringLiteral("1")});
            }
            continue;
        }
        kept.append({name, parameter.second});
    }
    // Covers a preference given only as TYPE=pref; with a PREF parameter present, its place has
    // already been filled.
    if (preferred && preferredAt < 0) {
        kept.append({QStringLiteral("PREF"), QStringLiteral("1")});
    }
    for (int i = 0; i < kept.size(); ++i) {
        if (i == typeAt && types.isEmpty()) {
            continue; // TYPE held only pref or a photo's media type
        }
        converted.addParameter(kept.at(i).first,
                               i == typeAt ? types.join(QLatin1Char(',')) : kept.at(i).second);
    }

    // PHOTO;ENCODING=b;TYPE=JPEG becomes a PHOTO without parameters whose value starts with
    // "data:image/jpeg;base64,". The type reported by inlineData() is used only if TYPE gave none.
    if (inlineData) {
        QString declared;
        const QByteArray data = property.inlineData(&declared);
        if (mediaType.isEmpty()) {
            mediaType = mediaTypeOf(declared);
        }
        converted.setValue(QStringLiteral("data:") + mediaType + QStringLiteral(";base64,")
                           + QString::fromLatin1(data.toBase64()));
        return converted;
    }
    // A date marked VALUE=text is free wording, so it skips the date conversion and is copied like
    // any other value.
    const bool asText = property.parameterValues(QStringLiteral("VALUE"))
                            .value(0)
                            .compare(QLatin1String("text"), Qt::CaseInsensitive)
        == 0;
    if (isDateProperty(property.name()) && !asText) {
        // Apple writes a birthday without a year with the year 1604 and X-APPLE-OMIT-YEAR;
        // vCard 4.0 says the same with "--MMDD", which every reader understands.
        QString value = property.text().trimmed();
        const QString omitted =
            property.parameterValues(QStringLiteral("X-APPLE-OMIT-YEAR")).value(0);
        // With 1604 as the omitted year, "1604-05-17" becomes "--05-17" and "16040517" becomes
        // "--0517". The size test must come before at(4), which needs a fifth character.
        if (!omitted.isEmpty() && value.startsWith(omitted) && value.size() > 4) {
            value = QStringLiteral("--") + value.mid(value.at(4) == QLatin1Char('-') ? 5 : 4);
            // The year is no longer in the value, so nothing is left for the parameter to refer
            // to.
            converted.removeParameter(QStringLiteral("X-APPLE-OMIT-YEAR"));
        }
        const QString date = ImportDate::toVCard(value, ImportDate::Order::MonthFirst);
        // toVCard() returns an empty string for a date it cannot read; the original value is then
        // kept so that the entry is not lost.
        converted.setValue(date.isEmpty() ? property.value() : date);
        return converted;
    }
    // Setting the decoded text escapes it afresh. A 4.0 value is already in that form and is
    // copied as it stands below.
    if (version != QLatin1String("4.0") && isTextProperty(property.name())) {
        converted.setText(property.text());
        return converted;
    }
    // Structured values such as N and ADR come through here unchanged, with the separators between
    // their components intact.
    converted.setValue(property.value());
    return converted;
}

// Returns true when the properties in converted should replace the Android line. On false the
// caller ignores converted, even if something was appended, and keeps the line itself. The card is
// consulted only to see whether it has a BDAY.
bool VCardImportReader::convertAndroidCustom(const VCardProperty &property, VCard *card,
                                             QVector<VCardProperty> *converted)
{
    // X-ANDROID-CUSTOM:vnd.android.cursor.item/KIND;data1;data2;data3;...
    const QStringList fields = property.components();
    const QString kind = fields.value(0);
    if (kind == QLatin1String("vnd.android.cursor.item/nickname")) {
        VCardProperty nickname(QStringLiteral("NICKNAME"), QString());
        nickname.setListValues({fields.value(1)});
        converted->append(nickname);
        // The result is false for an empty nickname, so the entry appended just above is then not
        // used.
        return !fields.value(1).isEmpty();
    }
    if (kind == QLatin1String("vnd.android.cursor.item/contact_event")) {
        const QString date = ImportDate::toVCard(fields.value(1), ImportDate::Order::MonthFirst);
        if (date.isEmpty()) {
            return false;
        }
        // data2 is the event's type: 1 anniversary, 2 other, 3 birthday, 0 custom (label in data3).
        const int type = fields.value(2).toInt();
        // A birthday on a card that already has BDAY falls through to the end and becomes an
        // X-EVENT labelled "Other", which keeps the date without a competing BDAY.
        if (type == 3 && !card->hasProperty(QStringLiteral("BDAY"))) {
            converted->append(VCardProperty(QStringLiteral("BDAY"), date));
            return true;
        }
        if (type == 1) {
            converted->append(VCardProperty(QStringLiteral("ANNIVERSARY"), date));
            return true;
        }
        // Custom events keep their own label if they have one. toInt() gives 0 for a missing or
        // non-numeric type, so such an event is treated as custom too.
        VCardProperty event(QStringLiteral("X-EVENT"), date);
        CardBuilder::setKinds(&event, {},
                              type == 0 && !fields.value(3).isEmpty() ? fields.value(3)
                                                                      : QStringLiteral("Other"),
                              false);
        converted->append(event);
        return true;
    }
    return false;
}

// Returns the group that ties Apple's label to its date, or an empty string if there is nothing to
// convert. That is also the answer when the card has an ANNIVERSARY already, or when no date in a
// labelled group can be read; the Apple lines are then kept. The first usable group wins, and
// further ones stay as they are.
QString VCardImportReader::appleAnniversaryGroup(const VCard &card)
{
    // Apple keeps an anniversary as a dated item labelled "_$!<Anniversary>!$_":
    // item3.X-ABDATE:2005-06-21 and item3.X-ABLabel:_$!<Anniversary>!$_.
    if (card.hasProperty(QStringLiteral("ANNIVERSARY"))) {
        return QString();
    }
    for (const VCardProperty &label : card.properties(QStringLiteral("X-ABLABEL"))) {
        if (label.group().isEmpty() || label.text() != QLatin1String("_$!<Anniversary>!$_")) {
            continue;
        }
        for (const VCardProperty &date : card.properties(QStringLiteral("X-ABDATE"))) {
            // Group names are case-insensitive in vCard, so "item3" and "ITEM3" belong together.
            if (date.group().compare(label.group(), Qt::CaseInsensitive) == 0
                && !ImportDate::toVCard(date.text(), ImportDate::Order::MonthFirst).isEmpty()) {
                return date.group();
            }
        }
    }
    return QString();
}

// Builds a new card and leaves the given one untouched. For a 4.0 source neither the Apple nor the
// Android replacement applies, but its properties still go through convertProperty().
VCard VCardImportReader::toVersion4(const VCard &card)
{
    CardBuilder builder;
    const QString version = card.version();
    const QString anniversary =
        version == QLatin1String("4.0") ? QString() : appleAnniversaryGroup(card);
    for (const VCardProperty &property : card.properties()) {
        // The version line describes the source, not the card being built, so it is not carried
        // over.
        if (property.name() == QLatin1String("VERSION")) {
            continue;
        }
        if (!anniversary.isEmpty()
            && property.group().compare(anniversary, Qt::CaseInsensitive) == 0) {
            // Date and label are replaced together: keeping either would leave half of a pair
            // behind. Other properties of the same group go on to the usual conversion.
            if (property.name() == QLatin1String("X-ABDATE")) {
                builder.add(VCardProperty(
                    QStringLiteral("ANNIVERSARY"),
                    ImportDate::toVCard(property.text(), ImportDate::Order::MonthFirst)));
                continue;
            }
            if (property.name() == QLatin1String("X-ABLABEL")) {
                continue; // said by ANNIVERSARY
            }
        }
        // Android writes these in its 2.1 and 3.0 exports; a 4.0 card that holds
        // one keeps it as it is, as it keeps everything else.
        if (property.name() == s_androidCustom && version != QLatin1String("4.0")) {
            QVector<VCardProperty> converted;
            VCard copy = card;
            // When the line is not understood, control falls out of this block and the property is
            // added through convertProperty() like any other.
            if (convertAndroidCustom(property, &copy, &converted)) {
                for (const VCardProperty &each : converted) {
                    builder.add(each);
                }
                continue;
            }
        }
        builder.add(convertProperty(property, version));
    }
    return builder.finish();
}

ImportResult VCardImportReader::read(const QString &text)
{
    ImportResult result;
    const VCardDocument document = VCardParser::parse(text.toUtf8());
    for (const QString &error : document.errors()) {
        // "line N: ..." as the parser words it.
        static const QRegularExpression linePattern(QStringLiteral("^line (\\d+)"));
        const QRegularExpressionMatch match = linePattern.match(error);
        result.addProblem(match.hasMatch() ? match.captured(1).toInt() : 0, error);
    }
    for (const VCard &card : document.cards()) {
        if (!card.isValid()) {
            continue; // reported among the errors above
        }
        // VERSION counts as a property, so a card with one property or none has nothing about a
        // person to import. It is reported and skipped, while the remaining cards are still read.
        if (card.properties().size() <= 1) {
            result.addProblem(card.line(), Amity::translate("the card holds nothing"));
            continue;
        }
        result.cards.append({toVersion4(card), card.line()});
    }
    // The overall error is set only when there is neither a card nor a problem; otherwise the
    // listed problems already explain why nothing was imported.
    if (document.cards().isEmpty() && result.problems.isEmpty()) {
        result.error = Amity::translate("no card was found (no BEGIN:VCARD line)");
    }
    return result;
}
