/*
 * Translates between contact property keys and the properties of a vCard. read() picks a helper by
 * key and returns an invalid QVariant when there is nothing to show; write() picks the matching
 * setter, which edits a copy of the card's properties and hands it back with setProperties(). The
 * text functions for phones and e-mails serve both directions: the setters use them to compare the
 * stored value with the new one, so that an unchanged value is not written again. propertiesRead()
 * and writableKeys() describe the branches of read() and write() and must be kept in step with
 * them.
 */
#include "vcardfields.h"

#include "vcard.h"

#include <amity/abstractcontact.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

using Amity::AbstractContact;

namespace
{

const QString FN = QStringLiteral("FN");
const QString N = QStringLiteral("N");
const QString EMAIL = QStringLiteral("EMAIL");
const QString TEL = QStringLiteral("TEL");
const QString PHOTO = QStringLiteral("PHOTO");
const QString CATEGORIES = QStringLiteral("CATEGORIES");
const QString NICKNAME = QStringLiteral("NICKNAME");
const QString ORG = QStringLiteral("ORG");
const QString TITLE = QStringLiteral("TITLE");
const QString BDAY = QStringLiteral("BDAY");
const QString NOTE = QStringLiteral("NOTE");
const QString ADR = QStringLiteral("ADR");
const QString URL = QStringLiteral("URL");

// read() and write() match these strings exactly, so changing one changes the key that callers
// have to pass.
const QString NicknameKey = QStringLiteral("nickname");
const QString OrganizationKey = QStringLiteral("organization");
const QString TitleKey = QStringLiteral("title");
const QString BirthdayKey = QStringLiteral("birthday");
const QString NoteKey = QStringLiteral("note");
const QString AddressesKey = QStringLiteral("all-address");
const QString UrlsKey = QStringLiteral("all-url");
const QString UidKey = QStringLiteral("uid");

// Larger images are refused before decoding: a small file can claim a huge canvas.
const int MaxPhotoPixels = 4096 * 4096;

// Lower is more preferred: PREF=n (4.0), TYPE=pref (2.1, 3.0), then the rest.
int preferenceRank(const VCardProperty &property)
{
    const QStringList prefs = property.parameterValues(QStringLiteral("PREF"));
    if (!prefs.isEmpty()) {
        bool ok = false;
        const int rank = prefs.first().toInt(&ok);
        // A PREF that is no number or lies outside 1 to 100, such as PREF=0, is ignored and the
        // type decides instead.
        if (ok && rank >= 1 && rank <= 100) {
            return rank;
        }
    }
    // 101 lies just past the PREF range, so an unmarked property still loses to one with PREF=100,
    // while TYPE=pref ranks level with PREF=1.
    return property.hasType(QStringLiteral("pref")) ? 1 : 101;
}

// Returns -1 for an empty list. The strict comparison lets the earliest property win a tie: ranks
// 101, 20, 20 give index 1, and a list without any preference gives index 0.
int preferredIndex(const QVector<VCardProperty> &properties)
{
    int best = -1;
    int bestRank = 0;
    for (int i = 0; i < properties.size(); ++i) {
        const int rank = preferenceRank(properties.at(i));
        if (best < 0 || rank < bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    return best;
}

bool isUriValue(const VCardProperty &property)
{
    return property.parameterValues(QStringLiteral("VALUE"))
        .contains(QLatin1String("uri"), Qt::CaseInsensitive);
}

// The "tel:" prefix is dropped whether or not the property is marked as a URI, so "tel:+123" and
// "+123" read the same. encodePhone() puts it back where it is needed.
QString phoneText(const VCardProperty &property)
{
    QString text = property.text().trimmed();
    if (text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        text = text.mid(4);
    }
    return text;
}

// Strips a "mailto:" prefix in any letter case, so that a stored URI compares equal to the bare
// address a caller passes to write().
QString emailText(const VCardProperty &property)
{
    QString text = property.text().trimmed();
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    return text;
}

// Trims each part and skips the blank ones, so no doubled separators appear. With an empty
// separator it also serves setOrganization() as a test for whether all parts are blank.
QString joinNonEmpty(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            kept.append(trimmed);
        }
    }
    return kept.join(separator);
}

QString displayName(const VCard &card)
{
    const QString fn = card.property(FN).text().trimmed();
    if (!fn.isEmpty()) {
        return fn;
    }
    // N is family;given;additional;prefixes;suffixes.
    const QStringList n = card.property(N).components();
    // value() gives an empty string for a missing component, so a short N is fine.
    // "Doe;Jane;;Dr.;" becomes "Dr. Jane Doe".
    return joinNonEmpty({n.value(3), n.value(1), n.value(2), n.value(0), n.value(4)},
                        QStringLiteral(" "));
}

// Applies the given text function to each property and drops empty results, so the list can be
// shorter than the properties.
QVariantList textList(const QVector<VCardProperty> &properties,
                      QString (*text)(const VCardProperty &))
{
    QVariantList list;
    for (const VCardProperty &property : properties) {
        const QString value = text(property);
        if (!value.isEmpty()) {
            list.append(value);
        }
    }
    return list;
}

QString plainText(const VCardProperty &property)
{
    return property.text().trimmed();
}

QString addressText(const VCardProperty &property)
{
    // ADR is post office box;extended;street;locality;region;postal code;country.
    const QStringList adr = property.components();
    // The postal code goes before the locality: ";;Main St 1;Springfield;IL;12345;USA" reads "Main
    // St 1, 12345 Springfield, IL, USA".
    const QString cityLine = joinNonEmpty({adr.value(5), adr.value(3)}, QStringLiteral(" "));
    return joinNonEmpty(
        {adr.value(0), adr.value(1), adr.value(2), cityLine, adr.value(4), adr.value(6)},
        QStringLiteral(", "));
}

// The value of @p count ASCII digits of @p text from @p from; -1 when one is not a digit.
int digitsValue(const QString &text, int from, int count)
{
    // The caller must make sure that from + count does not pass the end of the text, as at() does
    // not allow it; isoDate() checks the length first.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        // Compared with the ASCII range rather than by QChar::isDigit(), which would also accept
        // digits of other scripts and give wrong sums here.
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// A date written "yyyy-MM-dd" or "yyyyMMdd"; invalid otherwise. Read digit by
// digit: QDate::fromString with a format asks the system's time zone on every
// call (several file look-ups per card), for a date that has no time at all.
QDate isoDate(const QString &text)
{
    const bool extended = text.size() == 10;
    if (!extended && text.size() != 8) {
        return QDate();
    }
    if (extended && (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))) {
        return QDate();
    }
    const int year = digitsValue(text, 0, 4);
    // The dashes shift the fields: in "1985-04-12" the month starts at 5 and the day at 8, in
    // "19850412" at 4 and 6.
    const int month = digitsValue(text, extended ? 5 : 4, 2);
    const int day = digitsValue(text, extended ? 8 : 6, 2);
    if (year < 0 || month < 0 || day < 0) {
        return QDate();
    }
    // QDate checks the month and the day, 29 February in leap years included.
    return QDate(year, month, day);
}

QVariant birthday(const VCard &card)
{
    const QString text = card.property(BDAY).text().trimmed();
    if (text.isEmpty()) {
        return QVariant();
    }
    // A time part is cut off for the date check only: "1985-04-12T00:00:00Z" gives the date, while
    // free text with a T in it fails the check and is returned whole below.
    const qsizetype time = text.indexOf(QLatin1Char('T'));
    const QDate date = isoDate(time < 0 ? text : text.left(time));
    if (date.isValid()) {
        return date;
    }
    // Dates without a year (--0412) and free text are passed on as they are.
    return text;
}

// Flattens all CATEGORIES properties into one list in card order. Blank entries are dropped,
// duplicates are kept.
QVariant categories(const VCard &card)
{
    QVariantList groups;
    for (const VCardProperty &property : card.properties(CATEGORIES)) {
        for (const QString &group : property.listValues()) {
            const QString trimmed = group.trimmed();
            if (!trimmed.isEmpty()) {
                groups.append(trimmed);
            }
        }
    }
    return groups.isEmpty() ? QVariant() : QVariant(groups);
}

// Text that is blank after trimming counts as no value, so callers get an invalid QVariant rather
// than an empty string.
QVariant firstText(const VCard &card, const QString &name)
{
    const QString text = card.property(name).text().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Gives lists the same rule as single texts: nothing found is an invalid QVariant, not an empty
// list.
QVariant listOrInvalid(const QVariantList &list)
{
    return list.isEmpty() ? QVariant() : QVariant(list);
}

QImage decodeImage(const QByteArray &data)
{
    // The size limit comes first, before any of the data is looked at by an image reader.
    if (data.isEmpty() || data.size() > VCardFields::MaxPhotoBytes) {
        return QImage();
    }
    QBuffer buffer;
    // The data has to be set before the buffer is opened, since QBuffer ignores setData() while it
    // is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // size() asks for the dimensions without decoding the pixels. The product is formed in 64 bits
    // because 65536 by 65536 would overflow an int. An image whose size cannot be told beforehand
    // is refused as well.
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxPhotoPixels) {
        return QImage();
    }
    return reader.read();
}

// A photo URI from a card is only trusted when it names a regular local file of
// sensible size: a device, a FIFO or a folder would block or exhaust the reader.
QUrl localPhotoUrl(const QString &value)
{
    const QUrl url(value.trimmed());
    // Only file URLs pass, and a host is accepted only when it is "localhost", since any other
    // would name a file on another machine.
    if (!url.isValid() || !url.isLocalFile()
        || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
        return QUrl();
    }
    const QString path = url.path();
    if (path.isEmpty()) {
        return QUrl();
    }
    struct stat info;
    // stat() follows symbolic links, so the type and size checked are those of the link's target.
    // An empty file is refused too.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size <= 0 || info.st_size > VCardFields::MaxPhotoBytes) {
        return QUrl();
    }
    // Built anew from the path, the result carries no "localhost", query or fragment over from the
    // card.
    return QUrl::fromLocalFile(path);
}

// A plain string counts as a list of one entry, and an invalid value as an empty list, which makes
// the list setters replace everything with nothing.
QStringList stringList(const QVariant &value)
{
    QStringList result;
    const QStringList items = value.toStringList();
    for (const QString &item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty()) {
            result.append(trimmed);
        }
    }
    return result;
}

// Replaces the properties called name with one per text, keeping the parameters
// (and, for unchanged texts, the exact source bytes) of the existing ones in order.
void setTextList(VCard *card, const QString &name, const QStringList &texts,
                 QString (*text)(const VCardProperty &),
                 QString (*encode)(const VCardProperty &, const QString &))
{
    QVector<VCardProperty> properties = card->properties(name);
    QVector<VCardProperty> replacement;
    // Texts and existing properties are paired by position. With a, b, c in the card and the texts
    // a, x, the first property is copied as it is, the second keeps its parameters but gets x, and
    // the third is left out.
    for (int i = 0; i < texts.size(); ++i) {
        VCardProperty property =
            i < properties.size() ? properties.at(i) : VCardProperty(name, QString());
        // The comparison uses the decoded text, so a stored "mailto:" address still matches its
        // bare form and keeps its source bytes. The index test must come first, as it makes sure a
        // new property always gets its text.
        if (i >= properties.size() || text(property) != texts.at(i)) {
            property.setText(encode(property, texts.at(i)));
        }
        replacement.append(property);
    }
    card->setProperties(name, replacement);
}

// Ignores the property; it exists to fit the encode parameter of setTextList() and setPreferred()
// for kinds that need no prefix.
QString encodePlain(const VCardProperty &, const QString &text)
{
    return text;
}

// The counterpart of phoneText(): a property marked VALUE=uri gets its "tel:" prefix back, so its
// value still fits the parameter. A newly made property has no such mark and takes the bare
// number.
QString encodePhone(const VCardProperty &property, const QString &number)
{
    return isUriValue(property) ? QLatin1String("tel:") + number : number;
}

// Sets the preferred property called name (or adds one); an empty text removes it.
void setPreferred(VCard *card, const QString &name, const QString &text,
                  QString (*read)(const VCardProperty &),
                  QString (*encode)(const VCardProperty &, const QString &))
{
    QVector<VCardProperty> properties = card->properties(name);
    const int index = preferredIndex(properties);
    if (text.isEmpty()) {
        // Only the preferred property goes; the others stay, and the best ranked of them is what
        // the next read finds.
        if (index >= 0) {
            properties.remove(index);
            card->setProperties(name, properties);
        }
        return;
    }
    if (index < 0) {
        // The text is passed to the constructor here instead of going through setText(), so it is
        // escaped first.
        properties.append(VCardProperty(name, VCardProperty::escape(text)));
    } else if (read(properties.at(index)) != text) {
        properties[index].setText(encode(properties.at(index), text));
    } else {
        // The stored value already reads as this text, so the card is left alone and its source
        // form is kept.
        return;
    }
    card->setProperties(name, properties);
}

// Sets the first property called name to text; an empty text removes them all.
void setSingleText(VCard *card, const QString &name, const QString &text)
{
    if (text.isEmpty()) {
        card->removeProperties(name);
        return;
    }
    // Only the first property changes; further ones of the same name stay as they are. Text equal
    // to the stored one returns early, without a call to setProperties().
    QVector<VCardProperty> properties = card->properties(name);
    if (properties.isEmpty()) {
        properties.append(VCardProperty(name, QString()));
    } else if (properties.first().text() == text) {
        return;
    }
    properties.first().setText(text);
    card->setProperties(name, properties);
}

// An empty name is refused instead of removing FN, because a card cannot do without it. N is not
// touched here.
bool setName(VCard *card, const QString &name)
{
    if (name.isEmpty()) {
        return false;
    }
    setSingleText(card, FN, name);
    return true;
}

// Only the first component of ORG is the organization's name; the units after it are kept, so
// setting "Widgets" on "Acme;Sales" gives "Widgets;Sales".
bool setOrganization(VCard *card, const QString &organization)
{
    QVector<VCardProperty> properties = card->properties(ORG);
    QStringList components = properties.isEmpty() ? QStringList() : properties.first().components();
    // Guarantees a first component for the code below. An empty name on a card without ORG then
    // compares equal and returns without adding a property.
    if (components.isEmpty()) {
        components.append(QString());
    }
    if (components.first() == organization) {
        return true;
    }
    components.first() = organization;
    // Clearing the name removes ORG only when no unit is left either: "Acme" disappears, but
    // "Acme;Sales" becomes ";Sales".
    if (joinNonEmpty(components, QString()).isEmpty()) {
        card->removeProperties(ORG);
        return true;
    }
    if (properties.isEmpty()) {
        properties.append(VCardProperty(ORG, QString()));
    }
    // Drop the empty tail that a lone organization name would otherwise carry.
    while (components.size() > 1 && components.last().isEmpty()) {
        components.removeLast();
    }
    properties.first().setComponents(components);
    card->setProperties(ORG, properties);
    return true;
}

// Tries the forms in turn: no value removes BDAY, then a day without a year, then a full date.
// Each refusal returns before the card is changed.
bool setBirthday(VCard *card, const QVariant &value)
{
    if (!value.isValid() || value.toString().isEmpty()) {
        card->removeProperties(BDAY);
        return true;
    }
    const bool v40 = card->version() == QLatin1String("4.0");
    // A birthday without a year: "--0728" or "--07-28", written in the form
    // of the card's version (vCard 4.0's reduced date, the dashed form that
    // 3.0 readers take).
    static const QRegularExpression noYear(QStringLiteral("^--(\\d\\d)-?(\\d\\d)$"));
    const QRegularExpressionMatch dayOfYear = noYear.match(value.toString().trimmed());
    if (value.userType() != QMetaType::QDate && dayOfYear.hasMatch()) {
        const int month = dayOfYear.captured(1).toInt();
        const int day = dayOfYear.captured(2).toInt();
        // 2000 is a leap year: 29 February is a birthday too.
        if (!QDate(2000, month, day).isValid()) {
            return false;
        }
        // toInt() loses leading zeros, so the width of 2 with a '0' fill restores them: month 7
        // and day 28 give "--0728" for 4.0 and "--07-28" for other versions.
        setSingleText(card, BDAY,
                      (v40 ? QStringLiteral("--%1%2") : QStringLiteral("--%1-%2"))
                          .arg(month, 2, 10, QLatin1Char('0'))
                          .arg(day, 2, 10, QLatin1Char('0')));
        return true;
    }
    QDate date = value.toDate();
    if (!date.isValid()) {
        date = QDate::fromString(value.toString(), Qt::ISODate);
    }
    if (!date.isValid()) {
        return false;
    }
    // 12 April 1985 is stored as "19850412" in a 4.0 card and as "1985-04-12" in others; isoDate()
    // reads both.
    setSingleText(card, BDAY,
                  date.toString(v40 ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd")));
    return true;
}

// Builds one new PHOTO that takes the place of all existing ones, without their parameters. It is
// stored at the very end, so a value that cannot be used leaves the card as it was.
bool setPicture(VCard *card, const QVariant &value)
{
    if (!value.isValid()) {
        card->removeProperties(PHOTO);
        return true;
    }
    const QString version = card->version();
    VCardProperty photo(PHOTO, QString());
    if (value.userType() == QMetaType::QUrl || value.userType() == QMetaType::QString) {
        const QUrl url = value.toUrl();
        // A string has to be a file URL as well: a bare path such as "/tmp/a.png" has no scheme
        // and is refused.
        if (!url.isLocalFile()) {
            return false;
        }
        // The older versions need a parameter to say that the value is a link and not image data,
        // and each spells it differently. A 4.0 PHOTO is a URI by default.
        if (version == QLatin1String("3.0")) {
            photo.addParameter(QStringLiteral("VALUE"), QStringLiteral("uri"));
        } else if (version == QLatin1String("2.1")) {
            photo.addParameter(QStringLiteral("VALUE"), QStringLiteral("URL"));
        }
        photo.setValue(QString::fromUtf8(url.toEncoded()));
    } else {
        const QImage image = qvariant_cast<QImage>(value);
        if (image.isNull()) {
            return false;
        }
        // The image is encoded as PNG whatever format it was loaded from, which is why the type
        // written below is fixed.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            return false;
        }
        const QString base64 = QString::fromLatin1(png.toBase64());
        // vCard 4.0 has no ENCODING=b and embeds the image as a data URI; the older versions carry
        // bare base64 with the encoding and type as parameters.
        if (version == QLatin1String("4.0")) {
            photo.setValue(QLatin1String("data:image/png;base64,") + base64);
        } else {
            photo.addParameter(QStringLiteral("ENCODING"),
                               version == QLatin1String("2.1") ? QStringLiteral("BASE64")
                                                               : QStringLiteral("b"));
            photo.addParameter(QStringLiteral("TYPE"), QStringLiteral("PNG"));
            photo.setValue(base64);
        }
    }
    card->setProperties(PHOTO, {photo});
    return true;
}

} // namespace

// The lists must name every property that read() touches for the key, or a parse limited to them
// would miss values: displayName() falls back to N, so the name needs both FN and N.
QStringList VCardFields::propertiesRead(const QString &key)
{
    if (key == AbstractContact::NameProperty) {
        return {FN, N};
    }
    if (key == AbstractContact::PictureProperty) {
        return {PHOTO};
    }
    // One list for all four: a person's addresses and numbers are read together.
    if (key == AbstractContact::EmailProperty || key == AbstractContact::AllEmailsProperty
        || key == AbstractContact::PhoneNumberProperty
        || key == AbstractContact::AllPhoneNumbersProperty) {
        return {EMAIL, TEL};
    }
    return QStringList();
}

QVariant VCardFields::read(const VCard &card, const QString &key)
{
    if (key == AbstractContact::NameProperty) {
        const QString name = displayName(card);
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (key == AbstractContact::EmailProperty || key == AbstractContact::PhoneNumberProperty) {
        const bool email = key == AbstractContact::EmailProperty;
        const QVector<VCardProperty> properties = card.properties(email ? EMAIL : TEL);
        const int index = preferredIndex(properties);
        // No such property at all. A preferred one that is blank also gives an invalid value
        // below; the next in rank is not tried.
        if (index < 0) {
            return QVariant();
        }
        const QString text =
            email ? emailText(properties.at(index)) : phoneText(properties.at(index));
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    if (key == AbstractContact::AllEmailsProperty) {
        return listOrInvalid(textList(card.properties(EMAIL), emailText));
    }
    if (key == AbstractContact::AllPhoneNumbersProperty) {
        return listOrInvalid(textList(card.properties(TEL), phoneText));
    }
    if (key == AbstractContact::PictureProperty) {
        return picture(card);
    }
    if (key == AbstractContact::GroupsProperty) {
        return categories(card);
    }
    if (key == AbstractContact::VCardProperty) {
        return card.toText();
    }
    if (key == UidKey) {
        return firstText(card, QStringLiteral("UID"));
    }
    if (key == NicknameKey) {
        // NICKNAME is a list, of which the first entry is shown: "Bob,Bobby" gives "Bob".
        const QString nickname = card.property(NICKNAME).listValues().value(0).trimmed();
        return nickname.isEmpty() ? QVariant() : QVariant(nickname);
    }
    if (key == OrganizationKey) {
        // The units after the name are left out: "Acme;Sales" gives "Acme", matching what
        // setOrganization() changes.
        const QString organization = card.property(ORG).components().value(0).trimmed();
        return organization.isEmpty() ? QVariant() : QVariant(organization);
    }
    if (key == TitleKey) {
        return firstText(card, TITLE);
    }
    if (key == NoteKey) {
        return firstText(card, NOTE);
    }
    if (key == BirthdayKey) {
        return birthday(card);
    }
    if (key == AddressesKey) {
        return listOrInvalid(textList(card.properties(ADR), addressText));
    }
    if (key == UrlsKey) {
        return listOrInvalid(textList(card.properties(URL), plainText));
    }
    return QVariant();
}

bool VCardFields::write(VCard *card, const QString &key, const QVariant &value)
{
    // Used by the single-text keys; the list, picture and birthday branches convert the value
    // themselves.
    const QString text = value.toString().trimmed();
    if (key == AbstractContact::NameProperty) {
        return setName(card, text);
    }
    if (key == AbstractContact::EmailProperty) {
        setPreferred(card, EMAIL, text, emailText, encodePlain);
        return true;
    }
    if (key == AbstractContact::PhoneNumberProperty) {
        setPreferred(card, TEL, text, phoneText, encodePhone);
        return true;
    }
    if (key == AbstractContact::AllEmailsProperty) {
        setTextList(card, EMAIL, stringList(value), emailText, encodePlain);
        return true;
    }
    if (key == AbstractContact::AllPhoneNumbersProperty) {
        setTextList(card, TEL, stringList(value), phoneText, encodePhone);
        return true;
    }
    if (key == AbstractContact::GroupsProperty) {
        const QStringList groups = stringList(value);
        if (groups.isEmpty()) {
            card->removeProperties(CATEGORIES);
            return true;
        }
        QVector<VCardProperty> properties = card->properties(CATEGORIES);
        if (properties.isEmpty()) {
            properties.append(VCardProperty(CATEGORIES, QString()));
        }
        // Several CATEGORIES properties are merged into the first even when their groups together
        // equal the new ones. A single one that already lists exactly these groups, in this order,
        // is left alone.
        if (properties.size() > 1 || properties.first().listValues() != groups) {
            // At least one property is present by now, so this only ever shortens the list and
            // first() is valid.
            properties.resize(1);
            properties.first().setListValues(groups);
            card->setProperties(CATEGORIES, properties);
        }
        return true;
    }
    if (key == AbstractContact::PictureProperty) {
        return setPicture(card, value);
    }
    if (key == NicknameKey) {
        setSingleText(card, NICKNAME, text);
        return true;
    }
    if (key == OrganizationKey) {
        return setOrganization(card, text);
    }
    if (key == TitleKey) {
        setSingleText(card, TITLE, text);
        return true;
    }
    if (key == NoteKey) {
        // Notes keep their inner line breaks; only the ends are trimmed.
        setSingleText(card, NOTE, text);
        return true;
    }
    if (key == BirthdayKey) {
        return setBirthday(card, value);
    }
    if (key == UrlsKey) {
        setTextList(card, URL, stringList(value), plainText, encodePlain);
        return true;
    }
    // Reached by unknown keys and by those that can only be read: the card's text, the UID and the
    // addresses.
    return false;
}

void VCardFields::addStructuredName(VCard *card)
{
    const QString name = card->property(FN).text().trimmed();
    // An existing N is never replaced, and without a name in FN there is nothing to build one
    // from.
    if (name.isEmpty() || card->hasProperty(N)) {
        return;
    }
    // The last word is taken as the family name, the rest as given names.
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    // "Jane Mary Doe" gives the family name "Doe" and the given names "Jane Mary"; a single word
    // becomes the family name alone.
    const QString family = space < 0 ? name : name.mid(space + 1);
    const QString given = space < 0 ? QString() : name.left(space);
    VCardProperty n(N, QString());
    n.setComponents({family, given, QString(), QString(), QString()});
    card->setProperties(N, {n});
}

// Has to list exactly the keys that write() has a branch for.
QStringList VCardFields::writableKeys()
{
    return {AbstractContact::NameProperty,
            AbstractContact::EmailProperty,
            AbstractContact::PhoneNumberProperty,
            AbstractContact::AllEmailsProperty,
            AbstractContact::AllPhoneNumbersProperty,
            AbstractContact::GroupsProperty,
            AbstractContact::PictureProperty,
            NicknameKey,
            OrganizationKey,
            TitleKey,
            NoteKey,
            BirthdayKey,
            UrlsKey};
}

// Returns the first PHOTO that can be used, in card order; one that cannot be decoded or whose
// file is not acceptable is passed over for the next.
QVariant VCardFields::picture(const VCard &card)
{
    for (const VCardProperty &photo : card.properties(PHOTO)) {
        if (photo.isInlineData()) {
            const QImage image = decodeImage(photo.inlineData());
            if (!image.isNull()) {
                return image;
            }
            // Embedded data that does not decode must not be tried as a URL below.
            continue;
        }
        const QUrl url = localPhotoUrl(photo.text());
        if (!url.isEmpty()) {
            return url;
        }
    }
    return QVariant();
}
