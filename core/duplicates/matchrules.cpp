#include "matchrules.h"
#include "matchrules_p.h"
#include "namefolding_p.h"

#include <QLocale>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <iterator>
#include <vector>

namespace Amity
{

namespace
{

// Longer addresses are refused before they are read: no real one comes
// close, and the cost of a comparison stays bounded whatever a source holds.
constexpr int MaxEmailLength = 320;

// Whether a and b differ by at most one inserted, removed, replaced or
// swapped character.
bool withinOneEdit(QStringView a, QStringView b)
{
    const auto lengthA = a.size();
    const auto lengthB = b.size();
    if (qAbs(lengthA - lengthB) > 1) {
        return false;
    }
    qsizetype prefix = 0;
    while (prefix < lengthA && prefix < lengthB && a.at(prefix) == b.at(prefix)) {
        ++prefix;
    }
    if (lengthA == lengthB) {
        if (prefix == lengthA) {
            return true;
        }
        if (a.mid(prefix + 1) == b.mid(prefix + 1)) {
            return true;
        }
        return prefix + 1 < lengthA && a.at(prefix) == b.at(prefix + 1)
            && a.at(prefix + 1) == b.at(prefix) && a.mid(prefix + 2) == b.mid(prefix + 2);
    }
    const QStringView longer = lengthA > lengthB ? a : b;
    const QStringView shorter = lengthA > lengthB ? b : a;
    return longer.mid(prefix + 1) == shorter.mid(prefix);
}

// Parts shorter than this are not taken for typos of each other: "Ann" and
// "Ian" are different names, "Sorensen" and "Sorenson" hardly.
constexpr int MinTypoLength = 5;

bool isTypo(QStringView a, QStringView b)
{
    // A letter left out of a name of that length ("Bauer" as "Baur") is one too.
    return std::max(a.size(), b.size()) >= MinTypoLength
        && std::min(a.size(), b.size()) >= MinTypoLength - 1 && a.at(0) == b.at(0)
        && withinOneEdit(a, b);
}

bool givenNamesAgree(QStringView a, QStringView b)
{
    if (a == b) {
        return true;
    }
    // An initial stands for any name with that first letter.
    if ((a.size() == 1 && b.startsWith(a)) || (b.size() == 1 && a.startsWith(b))) {
        return true;
    }
    return formalName(a) == formalName(b) || isTypo(a, b);
}

enum class NameRelation {
    Unknown,    // one person has no name
    Equal,      // the same normalised name
    Similar,    // initial, middle name, nickname or typo
    Compatible, // a one-part name that the other name contains
    Different,
};

// The relation of two readings of names, leaving their other readings aside.
NameRelation readingRelation(const PersonProfile &a, const PersonProfile &b)
{
    if (!a.hasName() || !b.hasName()) {
        return NameRelation::Unknown;
    }
    // Father and son: "John Smith Jr." is not "John Smith".
    if (a.suffix != b.suffix || a.numbers != b.numbers) {
        return NameRelation::Different;
    }
    if (a.nameKey == b.nameKey) {
        return NameRelation::Equal;
    }
    // Blanks and hyphens inside a name do not count ("Anne Marie Berg",
    // "AnneMarie Berg"), as long as the names begin or end alike: "Ann
    // Alee" is not "Anna Lee".
    if (a.sameCompactName(b)
        && (a.tokens.size() == 1 || b.tokens.size() == 1 || a.given == b.given
            || a.family == b.family)) {
        return NameRelation::Equal;
    }
    // An organisation's name is one whole: "Yilmaz Labs" is not "Yilmaz
    // Robotics", however many words they share.
    if (a.organization || b.organization) {
        return NameRelation::Different;
    }
    if (!a.family.isEmpty() && !b.family.isEmpty()) {
        if (a.family == b.family && givenNamesAgree(a.given, b.given)) {
            return NameRelation::Similar;
        }
        if (a.given == b.given && isTypo(a.family, b.family)) {
            return NameRelation::Similar;
        }
        return NameRelation::Different;
    }
    // "Bob" beside "Robert Miller": no evidence for, none against.
    const PersonProfile &single = a.family.isEmpty() ? a : b;
    const PersonProfile &other = a.family.isEmpty() ? b : a;
    QStringView part;
    for (qsizetype i = 0; i < single.tokens.size(); ++i) {
        if (hasLetter(single.token(i))) {
            part = single.token(i);
        }
    }
    if (part.isEmpty()) {
        return NameRelation::Different;
    }
    const QStringView formalPart = formalName(part);
    for (qsizetype i = 0; i < other.tokens.size(); ++i) {
        const QStringView token = other.token(i);
        if (token == part || formalName(token) == formalPart) {
            return NameRelation::Compatible;
        }
    }
    return NameRelation::Different;
}

// How much a relation speaks for the same human: the best reading counts.
int relationRank(NameRelation relation)
{
    switch (relation) {
    case NameRelation::Different:
        return 0;
    case NameRelation::Unknown:
        return 1;
    case NameRelation::Compatible:
        return 2;
    case NameRelation::Similar:
        return 3;
    case NameRelation::Equal:
        return 4;
    }
    return 0;
}

// The relation of two readings, where one may be a transliteration: a name
// that agrees only through another script's letters is weak evidence.
NameRelation alternateRelation(const PersonProfile &a, const PersonProfile &b)
{
    const NameRelation relation = readingRelation(a, b);
    if ((a.transliterated || b.transliterated) && relation == NameRelation::Equal) {
        return NameRelation::Similar;
    }
    if ((a.transliterated || b.transliterated) && relation == NameRelation::Compatible) {
        return NameRelation::Different;
    }
    return relation;
}

// Whether both names have a family name and agree in it, in any of their
// readings.
bool sameFamily(const PersonProfile &a, const PersonProfile &b)
{
    const auto agree = [](const PersonProfile &x, const PersonProfile &y) {
        return !x.family.isEmpty() && !x.organization && !y.organization && x.family == y.family;
    };
    if (agree(a, b)) {
        return true;
    }
    for (const PersonProfile &alternate : a.alternates) {
        if (agree(alternate, b)) {
            return true;
        }
        for (const PersonProfile &other : b.alternates) {
            if (agree(alternate, other)) {
                return true;
            }
        }
    }
    for (const PersonProfile &other : b.alternates) {
        if (agree(a, other)) {
            return true;
        }
    }
    return false;
}

NameRelation nameRelation(const PersonProfile &a, const PersonProfile &b)
{
    NameRelation best = readingRelation(a, b);
    if (best == NameRelation::Equal || best == NameRelation::Unknown) {
        return best;
    }
    const auto consider = [&best](NameRelation relation) {
        if (relationRank(relation) > relationRank(best)) {
            best = relation;
        }
    };
    for (const PersonProfile &alternate : a.alternates) {
        consider(alternateRelation(alternate, b));
    }
    for (const PersonProfile &alternate : b.alternates) {
        consider(alternateRelation(a, alternate));
    }
    return best;
}

QStringList sharedValues(const ProfileTexts &a, const ProfileTexts &b)
{
    // Both sorted.
    QStringList shared;
    auto i = a.cbegin();
    auto j = b.cbegin();
    while (i != a.cend() && j != b.cend()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            shared.append(*i);
            ++i;
            ++j;
        }
    }
    return shared;
}

// The values of either sorted list that the other lacks, sorted.
QStringList unsharedValues(const ProfileTexts &a, const ProfileTexts &b)
{
    QStringList other;
    std::set_symmetric_difference(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                  std::back_inserter(other));
    return other;
}

// The name as normalizedName() gives it: the parts in reading order, then
// the suffix.
QString readingOf(const PersonProfile &profile)
{
    QString reading;
    for (qsizetype i = 0; i < profile.tokens.size(); ++i) {
        if (i > 0) {
            reading += QLatin1Char(' ');
        }
        reading += profile.token(i);
    }
    if (!profile.suffix.isEmpty()) {
        reading += QLatin1Char(' ') + profile.suffix;
    }
    return reading;
}

// The parts sorted and joined with spaces, built in one block. A single part
// is shared rather than copied.
QString sortedJoined(const QString *const *parts, qsizetype count)
{
    if (count == 0) {
        return QString();
    }
    if (count == 1) {
        return *parts[0];
    }
    QVarLengthArray<const QString *, 8> sorted(parts, parts + count);
    std::sort(sorted.begin(), sorted.end(),
              [](const QString *a, const QString *b) { return *a < *b; });
    qsizetype length = count - 1;
    for (const QString *part : qAsConst(sorted)) {
        length += part->size();
    }
    QString joined;
    joined.reserve(length);
    for (const QString *part : qAsConst(sorted)) {
        if (part != sorted[0]) {
            joined.append(QLatin1Char(' '));
        }
        joined.append(*part);
    }
    return joined;
}

// The name key of @p parsed's parts (sorted and joined with spaces, one
// block) and every part, the given and the family name as views of it.
void setName(const ParsedName &parsed, PersonProfile *profile)
{
    const QStringList &parts = parsed.parts;
    const auto count = parts.size();
    QVarLengthArray<qsizetype, 8> sorted(count);
    for (qsizetype i = 0; i < count; ++i) {
        sorted[i] = i;
    }
    std::sort(sorted.begin(), sorted.end(),
              [&parts](qsizetype a, qsizetype b) { return parts.at(a) < parts.at(b); });
    QVarLengthArray<int, 8> positions(count);
    if (count == 1) {
        profile->nameKey = parts.at(0);
        positions[0] = 0;
    } else {
        qsizetype length = count - 1;
        for (const QString &part : parts) {
            length += part.size();
        }
        QString joined;
        joined.reserve(length);
        for (qsizetype k = 0; k < count; ++k) {
            const qsizetype i = sorted[k];
            if (k > 0) {
                joined.append(QLatin1Char(' '));
            }
            positions[i] = int(joined.size());
            joined.append(parts.at(i));
        }
        profile->nameKey = joined;
    }
    profile->tokens.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        profile->tokens[i] = NamePart{positions[i], int(parts.at(i).size())};
    }
    // Parts with letters are the words; the others the name's numbers.
    QVarLengthArray<const QString *, 8> numbers;
    qsizetype firstWord = -1;
    qsizetype lastWord = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (hasLetter(QStringView(parts.at(i)))) {
            firstWord = firstWord < 0 ? i : firstWord;
            lastWord = i;
        } else {
            numbers.append(&parts.at(i));
        }
    }
    profile->numbers = sortedJoined(numbers.constData(), numbers.size());
    profile->suffix = parsed.suffix;
    profile->organization = parsed.organization;
    if (firstWord >= 0 && lastWord != firstWord) {
        profile->given = profile->token(firstWord);
        profile->family = profile->token(lastWord);
        profile->formalGiven = formalName(profile->given);
    }
}

using Texts = PersonTexts;

// Whether every element of @p list is a string: its texts are then the
// elements themselves, whatever QVariant's conversions would make of others.
bool allStrings(const QVariantList &list)
{
    return std::all_of(list.cbegin(), list.cend(), [](const QVariant &element) {
        return element.userType() == QMetaType::QString;
    });
}

// The texts of a property value, as QVariant::toStringList() gives them. The
// forms sources use (a string, a list of strings, a list of string variants)
// are read in place; only other values go through the conversion and its list.
void appendTexts(const QVariant &value, Texts *texts)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return;
    case QMetaType::QString:
        texts->append(*static_cast<const QString *>(value.constData()));
        return;
    case QMetaType::QStringList:
        for (const QString &text : *static_cast<const QStringList *>(value.constData())) {
            texts->append(text);
        }
        return;
    case QMetaType::QVariantList: {
        const auto &list = *static_cast<const QVariantList *>(value.constData());
        if (allStrings(list)) {
            for (const QVariant &element : list) {
                texts->append(*static_cast<const QString *>(element.constData()));
            }
            return;
        }
        break;
    }
    default:
        break;
    }
    const QStringList converted = value.toStringList();
    for (const QString &text : converted) {
        texts->append(text);
    }
}

template<typename SmallTexts>
void sortUnique(SmallTexts *texts)
{
    if (texts->size() > 1) {
        std::sort(texts->begin(), texts->end());
        texts->resize(std::unique(texts->begin(), texts->end()) - texts->begin());
    }
}

// The given names and the family name of a vCard's structured name (N:
// family;given;additional;prefixes;suffixes), for contacts without a name.
QString structuredName(const QString &vcard)
{
    if (vcard.isEmpty()) {
        return QString();
    }
    const QStringList lines = vcard.left(64 * 1024).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            continue;
        }
        QString name = line.left(colon).section(QLatin1Char(';'), 0, 0);
        name = name.section(QLatin1Char('.'), -1);
        if (name.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0) {
            continue;
        }
        QStringList components;
        QString current;
        const QString value = line.mid(colon + 1);
        for (int i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c == QLatin1Char('\\') && i + 1 < value.size()) {
                current.append(value.at(++i));
            } else if (c == QLatin1Char(';')) {
                components.append(current);
                current.clear();
            } else {
                current.append(c);
            }
        }
        components.append(current);
        const QString text =
            QStringList{components.value(1), components.value(2), components.value(0)}.join(
                QLatin1Char(' '));
        return text.trimmed();
    }
    return QString();
}

} // namespace

MatchRulesPrivate::MatchRulesPrivate(MatchRules::Rules rules)
    : rules(rules)
    , localeRegion([] {
        // "en_US" names the country after the underscore; "C" names none.
        const QString name = QLocale().name();
        const qsizetype underscore = name.indexOf(QLatin1Char('_'));
        const QString country = underscore > 0 ? name.mid(underscore + 1, 2) : QString();
        return country.size() == 2 ? country : QStringLiteral("US");
    }())
{
}

QString MatchRulesPrivate::effectiveRegion() const
{
    return region.isEmpty() ? localeRegion : region;
}

void MatchRulesPrivate::readValues(const AbstractContact::Ptr &contact, PersonValues *values) const
{
    if (!contact) {
        return;
    }
    // The lists hold every address and number, the preferred ones among
    // them; those are read alone only from sources without the lists.
    if (rules & MatchRules::Email) {
        appendTexts(contact->customProperty(AbstractContact::AllEmailsProperty), &values->emails);
        if (values->emails.isEmpty()) {
            appendTexts(contact->customProperty(AbstractContact::EmailProperty), &values->emails);
        }
    }
    if (rules & MatchRules::PhoneNumber) {
        appendTexts(contact->customProperty(AbstractContact::AllPhoneNumbersProperty),
                    &values->phoneNumbers);
        if (values->phoneNumbers.isEmpty()) {
            appendTexts(contact->customProperty(AbstractContact::PhoneNumberProperty),
                        &values->phoneNumbers);
        }
    }
    if (rules & (MatchRules::NormalizedName | MatchRules::SimilarName)) {
        const QVariant name = contact->customProperty(AbstractContact::NameProperty);
        values->name = name.isValid() ? name.toString().trimmed() : QString();
        if (values->name.isEmpty()) {
            values->vcard = contact->customProperty(AbstractContact::VCardProperty).toString();
        }
    }
}

PersonProfile MatchRulesPrivate::profile(const PersonValues &values, PhoneCache *cache) const
{
    PersonProfile profile;
    const bool names = rules & (MatchRules::NormalizedName | MatchRules::SimilarName);
    const bool emails = rules & MatchRules::Email;
    const bool phones = rules & MatchRules::PhoneNumber;

    if (emails) {
        Texts addresses = values.emails;
        sortUnique(&addresses);
        for (const QString &address : qAsConst(addresses)) {
            const QString normalized = MatchRules::normalizedEmail(address);
            if (!normalized.isNull()) {
                profile.emails.append(normalized);
            }
        }
    }
    QString name;
    if (names) {
        name = values.name.isEmpty() ? structuredName(values.vcard) : values.name;
        // Sources that know only an address or a number show it as the name:
        // it is then evidence of its kind, not a name.
        if (name.contains(QLatin1Char('@'))) {
            const QString address = MatchRules::normalizedEmail(name);
            if (!address.isNull()) {
                if (emails) {
                    profile.emails.append(address);
                }
                name.clear();
            }
        }
    }
    ParsedName parsed = names ? parseName(name) : ParsedName();
    const bool nameIsNumber = !parsed.parts.isEmpty() && !hasLetter(parsed.parts);
    if (phones) {
        Texts numbers = values.phoneNumbers;
        if (nameIsNumber) {
            numbers.append(name);
        }
        sortUnique(&numbers);
        const QString region = contactRegion(numbers, profile.emails, cache);
        for (const QString &text : qAsConst(numbers)) {
            const QString normalized = phoneNumber(text, cache, region);
            if (!normalized.isEmpty()) {
                profile.phoneNumbers.append(normalized);
            }
        }
    }
    if (names && !nameIsNumber && !parsed.parts.isEmpty()) {
        setName(parsed, &profile);
        if (hasUmlaut(name)) {
            PersonProfile alternate;
            setName(parseName(name, Umlauts::WithE), &alternate);
            profile.alternates.push_back(std::move(alternate));
        }
        if (hasOtherScript(name)) {
            for (const QString &reading : latinReadings(name.left(MaxNameLength))) {
                const ParsedName latin = parseName(reading);
                if (hasLetter(latin.parts)) {
                    PersonProfile alternate;
                    setName(latin, &alternate);
                    alternate.transliterated = true;
                    profile.alternates.push_back(std::move(alternate));
                }
            }
        }
    }
    sortUnique(&profile.emails);
    sortUnique(&profile.phoneNumbers);
    return profile;
}

Match MatchRulesPrivate::compare(const PersonProfile &a, const PersonProfile &b) const
{
    Match match;
    const NameRelation relation = nameRelation(a, b);
    const bool nameEvidence =
        (relation == NameRelation::Equal && (rules & MatchRules::NormalizedName))
        || (relation == NameRelation::Similar && (rules & MatchRules::SimilarName));
    match.matchedEmails = sharedValues(a.emails, b.emails);
    match.matchedPhoneNumbers = sharedValues(a.phoneNumbers, b.phoneNumbers);
    const bool sharesEmail = !match.matchedEmails.isEmpty();
    const bool sharesPhone = !match.matchedPhoneNumbers.isEmpty();

    if (nameEvidence) {
        match.reasons.append(Match::NameMatch);
    }
    if (sharesEmail) {
        match.reasons.append(Match::EmailMatch);
    }
    if (sharesPhone) {
        match.reasons.append(Match::PhoneMatch);
    }

    const bool bothReachable = (!a.emails.isEmpty() || !a.phoneNumbers.isEmpty())
        && (!b.emails.isEmpty() || !b.phoneNumbers.isEmpty());
    const bool contradicted = bothReachable && !sharesEmail && !sharesPhone;
    bool suggested = !match.reasons.isEmpty();
    if (relation == NameRelation::Different || relation == NameRelation::Similar) {
        // Clearly different names: a shared address is worth a look, a shared
        // number alone is a household's or an office's. So is an address
        // shared by two given names of one family ("Anna Miller" and "Tom
        // Miller" at millers@): a couple's or a family's mailbox.
        if (relation == NameRelation::Different && (!sharesEmail || sameFamily(a, b))) {
            suggested = false;
        }
        // A similar name whose owner is reached elsewhere stays a weak
        // suggestion: whether it is specific enough to show depends on the
        // rest of the book, which the search weighs (see specificMatches()).
        match.confidence = relation == NameRelation::Similar && (sharesEmail || sharesPhone)
            ? Match::Strong
            : Match::Weak;
    } else {
        match.confidence = contradicted ? Match::Weak : Match::Strong;
    }
    if (!suggested) {
        match.reasons.clear();
        match.matchedEmails.clear();
        match.matchedPhoneNumbers.clear();
        match.confidence = Match::Weak;
        return match;
    }
    // What agreed and what did not, for showing why: only for suggestions,
    // since every candidate pair of a search is compared.
    if (a.hasName() && b.hasName()) {
        match.comparedNames = QStringList{readingOf(a), readingOf(b)};
    }
    match.otherEmails = unsharedValues(a.emails, b.emails);
    match.otherPhoneNumbers = unsharedValues(a.phoneNumbers, b.phoneNumbers);
    // What speaks against the match: names that differ, and values of a
    // kind that both have and none of which agree (a work card and a home
    // card of one human can differ so, but so do two namesakes).
    if (relation == NameRelation::Different) {
        match.contradictions.append(Match::NameMatch);
    }
    if (!a.emails.isEmpty() && !b.emails.isEmpty() && !sharesEmail) {
        match.contradictions.append(Match::EmailMatch);
    }
    if (!a.phoneNumbers.isEmpty() && !b.phoneNumbers.isEmpty() && !sharesPhone) {
        match.contradictions.append(Match::PhoneMatch);
    }
    return match;
}

namespace
{
// A key of several parts, hashed without building it: the kind, then each
// part in turn, under two seeds for the two halves.
quint64 keyHash(char kind, std::initializer_list<QStringView> parts)
{
    auto high = qHash(kind, 0x9e3779b9u);
    auto low = qHash(kind, 0x85ebca6bu);
    for (const QStringView part : parts) {
        high = qHash(part, high);
        low = qHash(part, low ^ 0x27d4eb2fu);
    }
    return (quint64(high) << 32) ^ quint64(low);
}
} // namespace

bool MatchRulesPrivate::reachedElsewhere(const PersonProfile &first, const PersonProfile &second)
{
    return !first.emails.isEmpty() && !second.emails.isEmpty() && !first.phoneNumbers.isEmpty()
        && !second.phoneNumbers.isEmpty() && sharedValues(first.emails, second.emails).isEmpty()
        && sharedValues(first.phoneNumbers, second.phoneNumbers).isEmpty();
}

bool PersonProfile::sameCompactName(const PersonProfile &other) const
{
    // Walks both names' parts in reading order, letter by letter.
    qsizetype part = 0;
    qsizetype at = 0;
    qsizetype otherPart = 0;
    qsizetype otherAt = 0;
    const auto next = [](const PersonProfile &profile, qsizetype *p, qsizetype *a) {
        while (*p < profile.tokens.size() && *a >= profile.tokens[*p].length) {
            ++*p;
            *a = 0;
        }
        return *p < profile.tokens.size();
    };
    for (;;) {
        const bool more = next(*this, &part, &at);
        const bool otherMore = next(other, &otherPart, &otherAt);
        if (!more || !otherMore) {
            return more == otherMore;
        }
        if (token(part).at(at) != other.token(otherPart).at(otherAt)) {
            return false;
        }
        ++at;
        ++otherAt;
    }
}

quint64 PersonProfile::compactNameHash() const
{
    // FNV-1a over the letters, then mixed: the kind 'c' first, so that no
    // key of another kind is meant to equal it.
    quint64 hash = 0xcbf29ce484222325ull;
    const auto add = [&hash](char16_t unit) {
        hash ^= unit;
        hash *= 0x100000001b3ull;
    };
    add(u'c');
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        for (const QChar c : token(i)) {
            add(c.unicode());
        }
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

NameKeys MatchRulesPrivate::nameKeys(const PersonProfile &profile)
{
    // A name in another script counts among the bearers of its reading in
    // Latin letters, where the same name written by others is; its own
    // family name, like that of the second reading of an umlaut, is the
    // other spelling of the family.
    const auto transliteration =
        std::find_if(profile.alternates.cbegin(), profile.alternates.cend(),
                     [](const PersonProfile &alternate) { return alternate.transliterated; });
    const PersonProfile &reading =
        transliteration != profile.alternates.cend() ? *transliteration : profile;
    const PersonProfile *other = nullptr;
    if (&reading != &profile) {
        other = &profile;
    } else if (!profile.alternates.empty()) {
        other = &profile.alternates.front();
    }
    NameKeys keys;
    if (!reading.family.isEmpty() && !reading.organization) {
        keys.family = keyHash('F', {reading.family});
        keys.given = keyHash('G', {reading.formalGiven});
        keys.initial = keyHash('I', {reading.formalGiven.left(1)});
        if (other && !other->family.isEmpty() && other->family != reading.family) {
            keys.otherFamily = keyHash('F', {other->family});
        }
    }
    return keys;
}

int MatchRulesPrivate::nameRank(const PersonProfile &first, const PersonProfile &second) const
{
    switch (nameRelation(first, second)) {
    case NameRelation::Equal:
        return 2;
    case NameRelation::Similar:
        return 1;
    default:
        return 0;
    }
}

void MatchRulesPrivate::appendCandidateKeys(const PersonProfile &profile,
                                            std::vector<quint64> *keys) const
{
    // The kind first, so no key of one kind equals a key of another.
    const auto appendNameKeys = [this, keys](const PersonProfile &reading) {
        keys->push_back(keyHash('k', {reading.nameKey}));
        if (reading.tokens.size() > 1) {
            keys->push_back(reading.compactNameHash());
        }
        if (!reading.family.isEmpty() && !reading.organization
            && (rules & MatchRules::SimilarName)) {
            // Same family name and the same initial: initials, middle names,
            // typos in the given name, nicknames (below). Same given name and
            // the family's initial: typos in the family name. Similar names
            // have equal numbers, so the numbers narrow each key.
            const QStringView family(reading.family);
            const QStringView given(reading.given);
            keys->push_back(keyHash('f', {family, given.left(1), reading.numbers}));
            // A nickname also files under its formal name's initial, where
            // the formal name and its other nicknames are.
            if (reading.formalGiven.at(0) != reading.given.at(0)) {
                keys->push_back(keyHash(
                    'f', {family, QStringView(reading.formalGiven).left(1), reading.numbers}));
            }
            keys->push_back(keyHash('g', {given, family.left(1), reading.numbers}));
        }
    };
    if (profile.hasName()) {
        appendNameKeys(profile);
        for (const PersonProfile &alternate : profile.alternates) {
            appendNameKeys(alternate);
        }
    }
    for (const QString &email : profile.emails) {
        keys->push_back(keyHash('e', {email}));
    }
    for (const QString &number : profile.phoneNumbers) {
        keys->push_back(keyHash('p', {number}));
    }
}

MatchRules::MatchRules()
    : MatchRules(ExactName)
{
}

MatchRules::MatchRules(Rules rules)
    : d(new MatchRulesPrivate(rules))
{
}

MatchRules::MatchRules(const MatchRules &other) = default;
MatchRules &MatchRules::operator=(const MatchRules &other) = default;
MatchRules::~MatchRules() = default;

MatchRules MatchRules::exactName()
{
    return MatchRules(ExactName);
}

MatchRules MatchRules::everyday()
{
    return MatchRules(NormalizedName | SimilarName | Email | PhoneNumber);
}

MatchRules::Rules MatchRules::rules() const
{
    return d->rules;
}

bool MatchRules::isExactName() const
{
    return d->rules & ExactName;
}

QString MatchRules::defaultRegion() const
{
    return d->effectiveRegion();
}

void MatchRules::setDefaultRegion(const QString &region)
{
    d->region = region.trimmed().toUpper();
}

Match MatchRules::compare(const AbstractContact::Ptr &first,
                          const AbstractContact::Ptr &second) const
{
    if (isExactName()) {
        // The original rule is not symmetric for names of other types than
        // strings; both directions are asked so that compare() is.
        Match match;
        match.reasons = Match::matchAt(first, second);
        if (match.reasons.isEmpty()) {
            match.reasons = Match::matchAt(second, first);
        }
        return match;
    }
    return d->compare(d->profile(first), d->profile(second));
}

QString MatchRules::normalizedName(const QString &name)
{
    const ParsedName parsed = parseName(name);
    if (parsed.parts.isEmpty()) {
        return QString();
    }
    QString normalized = parsed.parts.join(QLatin1Char(' '));
    if (!parsed.suffix.isEmpty()) {
        normalized += QLatin1Char(' ') + parsed.suffix;
    }
    return normalized;
}

QString MatchRules::normalizedEmail(const QString &address)
{
    QStringView text = QStringView(address).trimmed();
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == text.size() - 1 || text.size() > MaxEmailLength) {
        return QString();
    }
    bool ascii = true;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            return QString();
        }
        ascii = ascii && c.unicode() < 128;
    }
    // "anna+shop@" reaches "anna@": every provider that delivers plus
    // addresses drops the tag. Gmail alone also ignores the dots in the
    // name and answers under both of its domains.
    QStringView local = text.left(at);
    const QStringView domain = text.mid(at + 1);
    const qsizetype plus = local.indexOf(QLatin1Char('+'));
    if (plus > 0) {
        local = local.left(plus);
    }
    const bool gmail = domain.compare(QLatin1String("gmail.com"), Qt::CaseInsensitive) == 0
        || domain.compare(QLatin1String("googlemail.com"), Qt::CaseInsensitive) == 0;
    // Written in one block, as a search reads every address of the book;
    // addresses with other letters than ASCII are lower-cased by QString,
    // whose mapping of a letter may be longer than the letter.
    QString normalized;
    if (ascii) {
        normalized.reserve(local.size() + 1 + (gmail ? 9 : domain.size()));
        for (const QChar c : local) {
            const char16_t u = c.unicode();
            if (!(gmail && u == '.')) {
                normalized.append(QChar(u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u));
            }
        }
    } else {
        normalized = local.toString().toLower();
        if (gmail) {
            normalized.remove(QLatin1Char('.'));
        }
    }
    if (normalized.isEmpty()) {
        return QString();
    }
    normalized.append(QLatin1Char('@'));
    if (gmail) {
        normalized.append(QLatin1String("gmail.com"));
    } else if (ascii) {
        for (const QChar c : domain) {
            const char16_t u = c.unicode();
            normalized.append(QChar(u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u));
        }
    } else {
        normalized.append(domain.toString().toLower());
    }
    return normalized;
}

QString MatchRules::normalizedPhoneNumber(const QString &number) const
{
    return d->phoneNumber(number, nullptr);
}

} // namespace Amity
