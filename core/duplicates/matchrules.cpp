#include "matchrules.h"
#include "matchrules_p.h"
#include "namefolding_p.h"

#include <QLocale>
#include <QSet>
#include <QVarLengthArray>
#include <QVector>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <set>
#include <string>

namespace Amity
{

namespace
{

// Longer texts are cut before they are read: no real name or number comes
// close, and the cost of a comparison stays bounded whatever a source holds.
constexpr int MaxNameLength = 256;
constexpr int MaxPhoneLength = 64;
constexpr int MaxEmailLength = 320;

// Parts a given name can be shortened to or stand beside a name without being
// part of it.
bool isTitle(const QString &token)
{
    // Every title has two to four letters; most parts are ruled out by their
    // length before any text is compared.
    if (token.size() < 2 || token.size() > 4) {
        return false;
    }
    // And begins with one of six letters.
    switch (token.at(0).unicode()) {
    case 'd':
    case 'i':
    case 'j':
    case 'm':
    case 'p':
    case 's':
        break;
    default:
        return false;
    }
    static const QLatin1String titles[] = {
        QLatin1String("mr"), QLatin1String("mrs"), QLatin1String("ms"),   QLatin1String("miss"),
        QLatin1String("mx"), QLatin1String("dr"),  QLatin1String("prof"), QLatin1String("sir"),
        QLatin1String("jr"), QLatin1String("sr"),  QLatin1String("ii"),   QLatin1String("iii"),
        QLatin1String("iv"), QLatin1String("phd"), QLatin1String("md"),
    };
    return std::any_of(std::begin(titles), std::end(titles),
                       [&token](QLatin1String title) { return token == title; });
}

// Common English nicknames and short forms, each with its formal name. Only
// the first name is looked up, and a nickname counts as weak evidence.
// Sorted by the nickname, so that a view of a name is looked up without
// building a string of it.
using FormalNames = std::vector<std::pair<QString, QString>>;

const FormalNames &formalNames()
{
    static const FormalNames table = [] {
        const char *const groups[][8] = {
            {"robert", "bob", "bobby", "rob", "robbie", "bert", nullptr},
            {"william", "bill", "billy", "will", "willy", "liam", nullptr},
            {"elizabeth", "liz", "lizzy", "beth", "betty", "eliza", "lisa", nullptr},
            {"james", "jim", "jimmy", "jamie", nullptr},
            {"michael", "mike", "mikey", "mick", "mickey", nullptr},
            {"thomas", "tom", "tommy", nullptr},
            {"richard", "dick", "rick", "ricky", "rich", nullptr},
            {"david", "dave", "davy", nullptr},
            {"daniel", "dan", "danny", nullptr},
            {"joseph", "joe", "joey", nullptr},
            {"katherine", "kate", "katie", "kathy", "cathy", "catherine", "kathryn", nullptr},
            {"margaret", "meg", "maggie", "peggy", "greta", nullptr},
            {"susan", "sue", "susie", "suzy", nullptr},
            {"anthony", "tony", nullptr},
            {"andrew", "andy", "drew", nullptr},
            {"alexander", "alex", "sasha", "sandy", nullptr},
            {"christopher", "chris", "kit", nullptr},
            {"matthew", "matt", nullptr},
            {"nicholas", "nick", "nicky", nullptr},
            {"steven", "steve", "stephen", nullptr},
            {"samuel", "sam", "sammy", nullptr},
            {"benjamin", "ben", "benny", nullptr},
            {"edward", "ed", "eddie", "ted", "teddy", nullptr},
            {"frederick", "fred", "freddie", nullptr},
            {"gregory", "greg", nullptr},
            {"john", "johnny", "jack", "jon", nullptr},
            {"jennifer", "jen", "jenny", nullptr},
            {"patricia", "pat", "patty", "trish", nullptr},
            {"rebecca", "becky", "becca", nullptr},
            {"victoria", "vicky", "tori", nullptr},
            {"deborah", "debbie", "deb", nullptr},
            {"charles", "charlie", "chuck", nullptr},
            {"lawrence", "larry", nullptr},
            {"henry", "harry", "hank", nullptr},
            {"peter", "pete", nullptr},
            {"philip", "phil", nullptr},
            {"ronald", "ron", "ronnie", nullptr},
            {"donald", "don", "donnie", nullptr},
            {"kenneth", "ken", "kenny", nullptr},
            {"timothy", "tim", "timmy", nullptr},
            {"joshua", "josh", nullptr},
            {"jonathan", "jonny", nullptr},
            {"nathaniel", "nate", "nat", nullptr},
            {"abigail", "abby", "abbie", nullptr},
            {"barbara", "barb", "barbie", nullptr},
            {"jessica", "jess", "jessie", nullptr},
            {"samantha", "sammie", nullptr},
            {"theodore", "theo", nullptr},
            {"francis", "frank", "frankie", nullptr},
        };
        FormalNames formal;
        for (const auto &group : groups) {
            for (int i = 1; i < 8 && group[i]; ++i) {
                formal.emplace_back(QString::fromLatin1(group[i]), QString::fromLatin1(group[0]));
            }
        }
        std::sort(formal.begin(), formal.end());
        return formal;
    }();
    return table;
}

// The formal name, a view of the static table, or @p given itself.
QStringView formalName(QStringView given)
{
    // Per first letter, the lengths of its nicknames as bits: most names
    // are no nickname and are told so without searching the table.
    static const std::array<quint32, 26> lengths = [] {
        std::array<quint32, 26> bits{};
        for (const auto &entry : formalNames()) {
            bits[size_t(entry.first.at(0).unicode() - 'a')] |= quint32(1) << entry.first.size();
        }
        return bits;
    }();
    const char16_t first = given.isEmpty() ? 0 : given.at(0).unicode();
    if (first < 'a' || first > 'z' || given.size() > 31
        || !(lengths[size_t(first - 'a')] & (quint32(1) << given.size()))) {
        return given;
    }
    const FormalNames &table = formalNames();
    const auto found =
        std::lower_bound(table.cbegin(), table.cend(), given,
                         [](const std::pair<QString, QString> &entry, QStringView name) {
                             return QStringView(entry.first) < name;
                         });
    return found != table.cend() && QStringView(found->first) == given ? QStringView(found->second)
                                                                       : given;
}

// Letters that decomposition leaves whole but that people write without
// their stroke or as two letters ("Sørensen" and "Sorensen").
const char *spelledOut(uint c)
{
    switch (c) {
    case 0x00D8:
    case 0x00F8:
        return "o"; // Ø ø
    case 0x00C6:
    case 0x00E6:
        return "ae"; // Æ æ
    case 0x0152:
    case 0x0153:
        return "oe"; // Œ œ
    case 0x00DF:
    case 0x1E9E:
        return "ss"; // ß ẞ
    case 0x0141:
    case 0x0142:
        return "l"; // Ł ł
    case 0x0110:
    case 0x0111:
    case 0x00D0:
    case 0x00F0:
        return "d"; // Đ đ Ð ð
    case 0x00DE:
    case 0x00FE:
        return "th"; // Þ þ
    case 0x0131:
        return "i"; // ı
    case 0x0126:
    case 0x0127:
        return "h"; // Ħ ħ
    case 0x0166:
    case 0x0167:
        return "t"; // Ŧ ŧ
    default:
        return nullptr;
    }
}

bool isApostrophe(uint c)
{
    return c == '\'' || c == '`' || c == 0x2019 || c == 0x2018 || c == 0x02BC || c == 0x00B4;
}

bool isMark(uint c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// foldedParts() for plain ASCII, the common case, without decomposing: each
// run of letters and digits becomes a part, lower-cased where needed.
QStringList foldedAsciiParts(const QString &text)
{
    QStringList parts;
    const auto size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const auto isPart = [](char16_t u) {
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                || u == '\'' || u == '`';
        };
        while (i < size && !isPart(text.at(i).unicode())) {
            ++i;
        }
        const qsizetype start = i;
        bool plain = true;
        while (i < size && isPart(text.at(i).unicode())) {
            const char16_t u = text.at(i).unicode();
            plain = plain && !(u >= 'A' && u <= 'Z') && u != '\'' && u != '`';
            ++i;
        }
        if (i == start) {
            break;
        }
        if (plain) {
            parts.append(text.mid(start, i - start));
            continue;
        }
        // Written in place into one block: the part is at most as long as the run.
        QString part(i - start, Qt::Uninitialized);
        QChar *out = part.data();
        qsizetype length = 0;
        for (qsizetype j = start; j < i; ++j) {
            const char16_t u = text.at(j).unicode();
            if (u == '\'' || u == '`') {
                continue;
            }
            out[length++] = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u);
        }
        if (length > 0) {
            part.truncate(length);
            parts.append(part);
        }
    }
    return parts;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128) {
            return false;
        }
    }
    return true;
}

// The parts of a name in plain letters and digits, in the order written.
QStringList foldedParts(const QString &text)
{
    if (isAscii(text)) {
        return foldedAsciiParts(text);
    }
    const QVector<uint> codePoints = text.normalized(QString::NormalizationForm_KD).toUcs4();
    QString folded;
    folded.reserve(codePoints.size());
    for (uint c : codePoints) {
        if (isMark(c) || isApostrophe(c)) {
            continue;
        }
        if (const char *letters = spelledOut(c)) {
            folded.append(QLatin1String(letters));
        } else if (QChar::isLetterOrNumber(c)) {
            const uint lower = QChar::toCaseFolded(c);
            if (QChar::requiresSurrogates(lower)) {
                folded.append(QChar(QChar::highSurrogate(lower)));
                folded.append(QChar(QChar::lowSurrogate(lower)));
            } else {
                folded.append(QChar(lower));
            }
        } else {
            folded.append(QLatin1Char(' '));
        }
    }
    return folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList withoutTitles(const QStringList &parts)
{
    if (std::none_of(parts.cbegin(), parts.cend(), isTitle)) {
        return parts;
    }
    QStringList kept;
    for (const QString &part : parts) {
        if (!isTitle(part)) {
            kept.append(part);
        }
    }
    return kept.isEmpty() ? parts : kept;
}

QStringList nameParts(const QString &name)
{
    const QString text = name.left(MaxNameLength);
    // "Family, Given": the order in which address books file names.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma > 0) {
        const QStringList family = withoutTitles(foldedParts(text.left(comma)));
        const QStringList given = withoutTitles(foldedParts(text.mid(comma + 1)));
        if (!family.isEmpty() && !given.isEmpty()) {
            return given + family;
        }
    }
    return withoutTitles(foldedParts(text));
}

bool hasLetter(QStringView part)
{
    for (const QChar c : part) {
        if (c.isLetter() || c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

bool hasLetter(const QStringList &parts)
{
    for (const QString &part : parts) {
        if (hasLetter(part)) {
            return true;
        }
    }
    return false;
}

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
    return a.size() >= MinTypoLength && b.size() >= MinTypoLength && a.at(0) == b.at(0)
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

NameRelation nameRelation(const PersonProfile &a, const PersonProfile &b)
{
    if (!a.hasName() || !b.hasName()) {
        return NameRelation::Unknown;
    }
    if (a.nameKey == b.nameKey) {
        return NameRelation::Equal;
    }
    if (a.numbers != b.numbers) {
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

// The name key of @p parts (sorted and joined with spaces, one block) and
// every part, the given and the family name as views of it.
void setName(const QStringList &parts, PersonProfile *profile)
{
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
        const int colon = line.indexOf(QLatin1Char(':'));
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

using i18n::phonenumbers::PhoneNumberUtil;

// Whether a national number of @p length digits (the first neither 0 nor a
// trunk digit) is possible under @p countryCode. The library decides that by
// the length alone, so each country code and length is asked once per process
// instead of once per number. Entries are filled in lazily and may be
// computed twice by racing searches, which store the same answer.
bool isPossibleLength(int countryCode, int length)
{
    static std::array<std::atomic<qint8>, 1000 * 16> known{};
    std::atomic<qint8> &entry = known[size_t(countryCode) * 16 + size_t(length)];
    qint8 answer = entry.load(std::memory_order_relaxed);
    if (answer == 0) {
        quint64 national = 1;
        for (int i = 1; i < length; ++i) {
            national *= 10;
        }
        i18n::phonenumbers::PhoneNumber number;
        number.set_country_code(countryCode);
        number.set_national_number(national * 2);
        answer = PhoneNumberUtil::GetInstance()->IsPossibleNumber(number) ? 1 : -1;
        entry.store(answer, std::memory_order_relaxed);
    }
    return answer > 0;
}

// The E.164 form of an international number written with digits and
// separators only ("+46 8 123 45 67", "+1-617-555-0140"), without the regular
// expressions of a full parse, which would cost most of a search's time. A
// null string whenever the full parse could read the number differently: a
// bracket (a trunk "(0)"), letters (an extension), or a national number that
// begins like a trunk prefix, which the full parse strips.
QString internationalNumber(const QString &text)
{
    if (!text.startsWith(QLatin1Char('+'))) {
        return QString();
    }
    char16_t digits[15];
    int count = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= '0' && c <= '9') {
            if (count == 15) {
                return QString();
            }
            digits[count++] = c;
        } else if (c != ' ' && c != '-' && c != '.' && c != '/') {
            return QString();
        }
    }
    if (count < 4) {
        return QString();
    }
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    // Per country code: 0 for none, else the first digit of the trunk prefix
    // of its main region ('-' when it has none). Asked once per process.
    static const std::array<char, 1000> trunks = [util] {
        std::array<char, 1000> table{};
        for (int code = 1; code < 1000; ++code) {
            std::string region;
            util->GetRegionCodeForCountryCode(code, &region);
            if (region != "ZZ") {
                std::string trunk;
                util->GetNddPrefixForRegion(region, true, &trunk);
                table[size_t(code)] = trunk.empty() ? '-' : trunk.front();
            }
        }
        return table;
    }();
    int countryCode = 0;
    for (int length = 1; length <= 3; ++length) {
        countryCode = countryCode * 10 + (digits[length - 1] - '0');
        const char trunk = trunks[size_t(countryCode)];
        if (trunk == 0) {
            continue;
        }
        const char16_t first = length < count ? digits[length] : 0;
        if (first == 0 || first == '0' || first == '1' || first == char16_t(trunk)) {
            return QString();
        }
        if (!isPossibleLength(countryCode, count - length)) {
            return QStringLiteral("");
        }
        char16_t e164[16];
        e164[0] = '+';
        std::copy(digits, digits + count, e164 + 1);
        return QString(reinterpret_cast<const QChar *>(e164), count + 1);
    }
    return QString();
}

} // namespace

MatchRulesPrivate::MatchRulesPrivate(MatchRules::Rules rules)
    : rules(rules)
    , localeRegion([] {
        // "en_US" names the country after the underscore; "C" names none.
        const QString name = QLocale().name();
        const int underscore = name.indexOf(QLatin1Char('_'));
        const QString country = underscore > 0 ? name.mid(underscore + 1, 2) : QString();
        return country.size() == 2 ? country : QStringLiteral("US");
    }())
{
}

QString MatchRulesPrivate::effectiveRegion() const
{
    return region.isEmpty() ? localeRegion : region;
}

QString MatchRulesPrivate::phoneNumber(const QString &text, PhoneCache *cache) const
{
    QString number = text.trimmed();
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        number = number.mid(4);
    }
    if (number.isEmpty() || number.size() > MaxPhoneLength) {
        return QString();
    }
    // Read without a full parse when that is safe; an empty result is an
    // impossible number, a null one asks for the full parse.
    const QString international = internationalNumber(number);
    if (!international.isNull()) {
        return international.isEmpty() ? QString() : international;
    }
    // Only full parses are remembered: they cost far more than the look-up.
    if (cache) {
        const auto known = cache->constFind(number);
        if (known != cache->cend()) {
            return known.value();
        }
    }
    QString result;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    i18n::phonenumbers::PhoneNumber parsed;
    if (util->Parse(number.toStdString(), effectiveRegion().toStdString(), &parsed)
            == PhoneNumberUtil::NO_PARSING_ERROR
        && util->IsPossibleNumber(parsed)) {
        std::string formatted;
        util->Format(parsed, PhoneNumberUtil::E164, &formatted);
        result = QString::fromStdString(formatted);
    }
    if (cache) {
        cache->insert(number, result);
    }
    return result;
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
    if (phones) {
        Texts numbers = values.phoneNumbers;
        sortUnique(&numbers);
        for (const QString &text : qAsConst(numbers)) {
            const QString normalized = phoneNumber(text, cache);
            if (!normalized.isEmpty()) {
                profile.phoneNumbers.append(normalized);
            }
        }
    }

    if (names) {
        QString name = values.name.isEmpty() ? structuredName(values.vcard) : values.name;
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
        QStringList parts = nameParts(name);
        if (!hasLetter(parts)) {
            if (phones && !parts.isEmpty()) {
                const QString number = phoneNumber(name, cache);
                if (!number.isEmpty()) {
                    profile.phoneNumbers.append(number);
                }
            }
            parts.clear();
        }
        if (!parts.isEmpty()) {
            setName(parts, &profile);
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
        // number alone is a household's or an office's.
        if (relation == NameRelation::Different && !sharesEmail) {
            suggested = false;
        }
        // A similar name whose owner is reached elsewhere is somebody else.
        if (relation == NameRelation::Similar && contradicted) {
            suggested = false;
        }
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

void MatchRulesPrivate::appendCandidateKeys(const PersonProfile &profile,
                                            std::vector<quint64> *keys) const
{
    // The kind first, so no key of one kind equals a key of another.
    if (profile.hasName()) {
        keys->push_back(keyHash('k', {profile.nameKey}));
        if (!profile.family.isEmpty() && (rules & MatchRules::SimilarName)) {
            // Same family name and the same initial: initials, middle names,
            // typos in the given name, nicknames (below). Same given name and
            // the family's initial: typos in the family name. Similar names
            // have equal numbers, so the numbers narrow each key.
            const QStringView family(profile.family);
            const QStringView given(profile.given);
            keys->push_back(keyHash('f', {family, given.left(1), profile.numbers}));
            // A nickname also files under its formal name's initial, where
            // the formal name and its other nicknames are.
            if (profile.formalGiven.at(0) != profile.given.at(0)) {
                keys->push_back(keyHash(
                    'f', {family, QStringView(profile.formalGiven).left(1), profile.numbers}));
            }
            keys->push_back(keyHash('g', {given, family.left(1), profile.numbers}));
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

bool MatchRules::isKnownRegion(const QString &region)
{
    // The library's list, read once: some 245 two-letter codes.
    static const QSet<QString> regions = [] {
        std::set<std::string> supported;
        PhoneNumberUtil::GetInstance()->GetSupportedRegions(&supported);
        QSet<QString> result;
        for (const std::string &code : supported) {
            result.insert(QString::fromStdString(code));
        }
        return result;
    }();
    return regions.contains(region.trimmed().toUpper());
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

QStringList foldedNameParts(const QString &text)
{
    return foldedParts(text);
}

QString MatchRules::normalizedName(const QString &name)
{
    const QStringList parts = nameParts(name);
    return parts.isEmpty() ? QString() : parts.join(QLatin1Char(' '));
}

QString MatchRules::normalizedEmail(const QString &address)
{
    QString text = address.trimmed();
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    const int at = text.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == text.size() - 1 || text.size() > MaxEmailLength) {
        return QString();
    }
    for (const QChar c : qAsConst(text)) {
        if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            return QString();
        }
    }
    return text.toLower();
}

QString MatchRules::normalizedPhoneNumber(const QString &number) const
{
    return d->phoneNumber(number, nullptr);
}

} // namespace Amity
