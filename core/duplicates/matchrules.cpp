#include "matchrules.h"
#include "matchrules_p.h"
#include "namefolding_p.h"

#include <QLocale>
#include <QSet>
#include <QVarLengthArray>
#include <QVector>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <memory>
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

// Hyphens inside a name join its halves: "Anne-Marie" is "AnneMarie", and a
// compound family name ("García-López") stays one part.
bool isJoiningHyphen(uint c)
{
    return c == '-' || c == 0x2010 || c == 0x2011 || c == 0x00AD;
}

bool isMark(uint c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// foldedParts() for plain ASCII, the common case, without decomposing: each
// run of letters and digits becomes a part, lower-cased where needed.
QStringList foldedAsciiParts(QStringView text)
{
    QStringList parts;
    const auto size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const auto isPart = [](char16_t u) {
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                || u == '\'' || u == '`' || u == '-';
        };
        while (i < size && !isPart(text.at(i).unicode())) {
            ++i;
        }
        const qsizetype start = i;
        bool plain = true;
        while (i < size && isPart(text.at(i).unicode())) {
            const char16_t u = text.at(i).unicode();
            plain = plain && !(u >= 'A' && u <= 'Z') && u != '\'' && u != '`' && u != '-';
            ++i;
        }
        if (i == start) {
            break;
        }
        if (plain) {
            parts.append(text.mid(start, i - start).toString());
            continue;
        }
        // Written in place into one block: the part is at most as long as the run.
        QString part(i - start, Qt::Uninitialized);
        QChar *out = part.data();
        qsizetype length = 0;
        for (qsizetype j = start; j < i; ++j) {
            const char16_t u = text.at(j).unicode();
            if (u == '\'' || u == '`' || u == '-') {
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

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128) {
            return false;
        }
    }
    return true;
}

// How umlauts are read: as the plain vowel ("Krüger" as "kruger", the
// reading of every other accent) or as the vowel and an "e" ("krueger"),
// the German way of writing them without the dots.
enum class Umlauts {
    AsVowel,
    WithE,
};

bool isUmlautVowel(uint c)
{
    return c == 'a' || c == 'o' || c == 'u' || c == 'A' || c == 'O' || c == 'U';
}

// The parts of a name in plain letters and digits, in the order written.
QStringList foldedParts(QStringView text, Umlauts umlauts = Umlauts::AsVowel)
{
    if (isAscii(text)) {
        return foldedAsciiParts(text);
    }
    const QVector<uint> codePoints =
        text.toString().normalized(QString::NormalizationForm_KD).toUcs4();
    QString folded;
    folded.reserve(codePoints.size() + 4);
    uint previous = 0;
    for (uint c : codePoints) {
        const uint before = previous;
        previous = c;
        if (c == 0x0308 && umlauts == Umlauts::WithE && isUmlautVowel(before)) {
            folded.append(QLatin1Char('e'));
            continue;
        }
        if (isMark(c) || isApostrophe(c) || isJoiningHyphen(c)) {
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

// Whether @p text has an umlaut ("ä", "ö", "ü", precomposed or not), which
// gives the name a second reading.
bool hasUmlaut(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == 0x00E4 || u == 0x00F6 || u == 0x00FC || u == 0x00C4 || u == 0x00D6 || u == 0x00DC
            || (u == 0x0308 && i > 0 && isUmlautVowel(text.at(i - 1).unicode()))) {
            return true;
        }
    }
    return false;
}

// What a word beside a name can be other than a part of it.
enum class WordKind : quint8 {
    Plain,
    // Before the name only: "Dr.", "Herr", "Sra.", "Me", "dhr."
    Honorific,
    // After the name: "Jr.", "Sr.", "III", and their forms in other
    // languages. A part of the name that must agree.
    Generational,
    // After the name: "PhD", "M.D.", "Esq.": left out.
    Academic,
    // After the name: "Inc", "GmbH", "S.A.": the name is an organisation's.
    LegalForm,
};

struct AffixWord
{
    WordKind kind = WordKind::Plain;
    // For a generational suffix, the form all its spellings compare as.
    QLatin1String suffix;
};

// The words, folded and without dots ("m.d." is "md"), that stand before or
// after names. Each language's common forms; words that are also common
// names or name parts ("Don", "Ma", "Van") are not among them.
const QHash<QString, AffixWord> &affixWords()
{
    static const QHash<QString, AffixWord> table = [] {
        QHash<QString, AffixWord> words;
        for (const char *word :
             {"mr",           "mrs",     "ms",      "miss",     "mx",   "dr",       "prof",
              "sir",          "dame",    "rev",     "herr",     "frau", "hr",       "fr",
              "frl",          "sr",      "sra",     "srta",     "sres", "sig",      "sigra",
              "sigg",         "signor",  "signora", "me",       "mme",  "mlle",     "mmes",
              "pan",          "pani",    "panna",   "dhr",      "mevr", "mw",       "mej",
              "dott",         "dottssa", "ing",     "mag",      "dipl", "monsieur", "madame",
              "mademoiselle", "senor",   "senora",  "senorita", "fru",  "hrn",      "gospodin",
              "gospoda",      "ks",      "mgr"}) {
            words.insert(QString::fromLatin1(word), AffixWord{WordKind::Honorific, {}});
        }
        const std::pair<const char *, const char *> generations[] = {
            {"jr", "jr"},   {"jnr", "jr"},    {"junior", "jr"}, {"fils", "jr"},   {"filho", "jr"},
            {"hijo", "jr"}, {"sr", "sr"},     {"snr", "sr"},    {"senior", "sr"}, {"pere", "sr"},
            {"ii", "ii"},   {"2nd", "ii"},    {"iii", "iii"},   {"3rd", "iii"},   {"iv", "iv"},
            {"4th", "iv"},  {"neto", "neto"},
        };
        for (const auto &[word, suffix] : generations) {
            // "sr" before a name is "Señor", after it "Senior": the
            // position decides, the table keeps the later meaning.
            words.insert(QString::fromLatin1(word),
                         AffixWord{WordKind::Generational, QLatin1String(suffix)});
        }
        for (const char *word : {"phd",  "md",  "dds", "dmd", "esq",   "mba",   "msc",     "bsc",
                                 "llm",  "jd",  "cpa", "rn",  "mphil", "dphil", "dipling", "facs",
                                 "frcs", "mbe", "obe", "cbe", "kbe",   "ceng"}) {
            words.insert(QString::fromLatin1(word), AffixWord{WordKind::Academic, {}});
        }
        for (const char *word :
             {"inc", "incorporated", "corp", "corporation", "co",   "ltd", "limited", "llc",
              "llp", "lp",           "plc",  "gmbh",        "ag",   "kg",  "ohg",     "gbr",
              "ug",  "ev",           "sa",   "sas",         "sarl", "sl",  "spa",     "srl",
              "bv",  "nv",           "vof",  "ab",          "asa",  "oy",  "oyj",     "aps",
              "pty", "pte",          "kk",   "sro",         "kft",  "doo", "sp",      "zoo",
              "cie", "kgaa",         "se",   "lda",         "ltda", "sae", "as"}) {
            words.insert(QString::fromLatin1(word), AffixWord{WordKind::LegalForm, {}});
        }
        return words;
    }();
    return table;
}

// @p word as affixWords() files it, or a null string when it cannot be one.
QString affixKey(QStringView word)
{
    if (word.isEmpty() || word.size() > 16) {
        return QString();
    }
    QString key;
    key.reserve(word.size());
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u == '.') {
            continue;
        }
        if (u >= 'A' && u <= 'Z') {
            key.append(QChar(char16_t(u + ('a' - 'A'))));
        } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            key.append(c);
        } else if (u >= 128) {
            return foldedParts(word).join(QString());
        } else {
            return QString();
        }
    }
    return key;
}

AffixWord affixWord(QStringView word)
{
    if (word == QLatin1String("&")) {
        return AffixWord{WordKind::LegalForm, {}};
    }
    const QString key = affixKey(word);
    if (key.isEmpty()) {
        return AffixWord();
    }
    return affixWords().value(key);
}

// A name split into its parts, with what stood beside them.
struct ParsedName
{
    QStringList parts;
    QString suffix;
    bool organization = false;
};

QVector<QStringView> wordsOf(QStringView text)
{
    QVector<QStringView> words;
    qsizetype i = 0;
    const auto size = text.size();
    while (i < size) {
        while (i < size && text.at(i).isSpace()) {
            ++i;
        }
        const qsizetype start = i;
        while (i < size && !text.at(i).isSpace()) {
            ++i;
        }
        if (i > start) {
            words.append(text.mid(start, i - start));
        }
    }
    return words;
}

// Records a suffix word of @p kind: a generational suffix (the first one
// counts), a legal form; academic titles are only left out.
void takeSuffix(const AffixWord &word, ParsedName *parsed)
{
    if (word.kind == WordKind::Generational && parsed->suffix.isEmpty()) {
        parsed->suffix = word.suffix;
    } else if (word.kind == WordKind::LegalForm) {
        parsed->organization = true;
    }
}

bool isSuffixKind(WordKind kind)
{
    return kind == WordKind::Generational || kind == WordKind::Academic
        || kind == WordKind::LegalForm;
}

// Leaves out the honorifics before @p words and the suffixes after them,
// recording those in @p parsed; at least one word stays.
void stripAffixes(QVector<QStringView> *words, ParsedName *parsed, bool leading, bool trailing)
{
    while (trailing && words->size() > 1) {
        const AffixWord word = affixWord(words->constLast());
        if (!isSuffixKind(word.kind)) {
            break;
        }
        takeSuffix(word, parsed);
        words->removeLast();
    }
    while (leading && words->size() > 1) {
        const AffixWord word = affixWord(words->constFirst());
        // "Sr." first is "Señor".
        if (word.kind != WordKind::Honorific
            && !(word.kind == WordKind::Generational && word.suffix == QLatin1String("sr"))) {
            break;
        }
        words->removeFirst();
    }
}

QStringList foldedWords(const QVector<QStringView> &words, Umlauts umlauts)
{
    QStringList parts;
    for (const QStringView word : words) {
        parts += foldedParts(word, umlauts);
    }
    return parts;
}

ParsedName parseName(const QString &name, Umlauts umlauts = Umlauts::AsVowel)
{
    ParsedName parsed;
    const QString text = name.left(MaxNameLength);
    QVector<QStringView> segments;
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text.at(i) == QLatin1Char(',')) {
                segments.append(QStringView(text).mid(start, i - start));
                start = i + 1;
            }
        }
    }
    // Comma-separated suffixes at the end: "John Smith, Jr.", "Smith, John, PhD".
    while (segments.size() > 1) {
        const QVector<QStringView> words = wordsOf(segments.constLast());
        const bool allSuffixes = std::all_of(words.cbegin(), words.cend(), [](QStringView word) {
            return isSuffixKind(affixWord(word).kind);
        });
        if (!allSuffixes) {
            break;
        }
        for (const QStringView word : words) {
            takeSuffix(affixWord(word), &parsed);
        }
        segments.removeLast();
    }
    // "Family, Given": the order in which address books file names.
    if (segments.size() > 1 && !segments.constFirst().trimmed().isEmpty()) {
        QVector<QStringView> family = wordsOf(segments.constFirst());
        QVector<QStringView> given;
        for (qsizetype i = 1; i < segments.size(); ++i) {
            given += wordsOf(segments.at(i));
        }
        ParsedName comma = parsed;
        stripAffixes(&family, &comma, true, true);
        stripAffixes(&given, &comma, true, true);
        const QStringList familyParts = foldedWords(family, umlauts);
        const QStringList givenParts = foldedWords(given, umlauts);
        if (!familyParts.isEmpty() && !givenParts.isEmpty()) {
            comma.parts = givenParts + familyParts;
            return comma;
        }
    }
    QVector<QStringView> words;
    for (const QStringView segment : qAsConst(segments)) {
        words += wordsOf(segment);
    }
    stripAffixes(&words, &parsed, true, true);
    parsed.parts = foldedWords(words, umlauts);
    return parsed;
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
    if (a.compactKey == b.compactKey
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
    profile->compactKey = count == 1 ? parts.at(0) : parts.join(QString());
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

QString MatchRulesPrivate::phoneNumber(const QString &text, PhoneCache *cache,
                                       const QString &region) const
{
    QString number = text.trimmed();
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        number = number.mid(4);
    }
    if (number.isEmpty() || number.size() > MaxPhoneLength) {
        return QString();
    }
    // "00" is the international prefix of most of the world, and people
    // write it wherever they live: read as "+" in every region, also where
    // the region's own prefix is another ("011" in the US, which the full
    // parse reads).
    if (number.startsWith(QLatin1String("00")) && number.size() > 2
        && number.at(2) != QLatin1Char('0')) {
        number.replace(0, 2, QStringLiteral("+"));
    }
    // Read without a full parse when that is safe; an empty result is an
    // impossible number, a null one asks for the full parse.
    const QString international = internationalNumber(number);
    if (!international.isNull()) {
        return international.isEmpty() ? QString() : international;
    }
    const QString fallback = effectiveRegion();
    const QString reading = region.isEmpty() ? fallback : region;
    // Only full parses are remembered: they cost far more than the look-up.
    // A number read in another region than the default is another entry.
    const QString cacheKey = reading == fallback ? number : reading + QLatin1Char(':') + number;
    if (cache) {
        const auto known = cache->constFind(cacheKey);
        if (known != cache->cend()) {
            return known.value();
        }
    }
    QString result;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    const std::string digits = number.toStdString();
    i18n::phonenumbers::PhoneNumber parsed;
    bool possible =
        util->Parse(digits, reading.toStdString(), &parsed) == PhoneNumberUtil::NO_PARSING_ERROR
        && util->IsPossibleNumber(parsed);
    // A number that is not one of the contact's region may still be one of
    // the default region.
    if (!possible && reading != fallback) {
        parsed.Clear();
        possible = util->Parse(digits, fallback.toStdString(), &parsed)
                == PhoneNumberUtil::NO_PARSING_ERROR
            && util->IsPossibleNumber(parsed);
    }
    if (possible) {
        std::string formatted;
        util->Format(parsed, PhoneNumberUtil::E164, &formatted);
        result = QString::fromStdString(formatted);
        // The office's switchboard and a desk behind it are different
        // numbers: x23 is not x45.
        if (parsed.has_extension() && !parsed.extension().empty()) {
            result += QLatin1String(";ext=") + QString::fromStdString(parsed.extension());
        }
    }
    if (cache) {
        cache->insert(cacheKey, result);
    }
    return result;
}

namespace
{
bool isInternationalText(const QString &text)
{
    QStringView number = QStringView(text).trimmed();
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        number = number.mid(4);
    }
    return number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1String("00"));
}

// The region an e-mail address's country domain names ("example.de": DE),
// or an empty string. Country domains that are sold as generic names
// (".io", ".co", ".me", ".tv" and the like) name none.
QString regionOfAddress(const QString &address)
{
    const int dot = address.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || address.size() - dot != 3) {
        return QString();
    }
    QString code = address.mid(dot + 1).toUpper();
    if (!code.at(0).isLetter() || !code.at(1).isLetter()) {
        return QString();
    }
    static const QStringList generic{"IO", "CO", "ME", "TV", "AI", "FM", "LY", "TO",
                                     "CC", "WS", "GG", "SH", "AM", "IM", "NU", "VC"};
    if (generic.contains(code)) {
        return QString();
    }
    if (code == QLatin1String("UK")) {
        code = QStringLiteral("GB");
    }
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(code.toStdString()) != 0
        ? code
        : QString();
}

// The region of an E.164 number's country code ("+49...": DE), or empty.
QString regionOfNumber(const QString &e164)
{
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    int code = 0;
    for (int i = 1; i <= 3 && i < e164.size(); ++i) {
        code = code * 10 + (e164.at(i).unicode() - '0');
        std::string region;
        util->GetRegionCodeForCountryCode(code, &region);
        if (region != "ZZ" && region != "001") {
            return QString::fromStdString(region);
        }
    }
    return QString();
}

// Whether @p text holds letters of a script other than Latin (Cyrillic,
// Greek, Han and others), which a transliteration can bring to Latin letters.
bool hasOtherScript(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x0250) {
            continue;
        }
        if (c.isHighSurrogate() || c.isLowSurrogate()) {
            return true;
        }
        if (c.isLetter()) {
            const QChar::Script script = c.script();
            if (script != QChar::Script_Latin && script != QChar::Script_Common
                && script != QChar::Script_Inherited) {
                return true;
            }
        }
    }
    return false;
}

// @p text in Latin letters without accents, through ICU's transliterator
// ("Александр" as "Aleksandr", "王伟" as "wang wei"). A transliterator is
// not safe to share between threads, so each thread clones its own from one
// made once per process; a null string when ICU has none.
QString latinLetters(const QString &text)
{
    static const icu::Transliterator *const prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Transliterator *made = icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status);
        if (U_FAILURE(status)) {
            delete made;
            return static_cast<icu::Transliterator *>(nullptr);
        }
        return made;
    }();
    if (!prototype) {
        return QString();
    }
    thread_local const std::unique_ptr<icu::Transliterator> own(prototype->clone());
    if (!own) {
        return QString();
    }
    icu::UnicodeString string(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    own->transliterate(string);
    return QString(reinterpret_cast<const QChar *>(string.getBuffer()), string.length());
}
} // namespace

QString MatchRulesPrivate::contactRegion(const Texts &numbers, const ProfileTexts &emails,
                                         PhoneCache *cache) const
{
    // Only national numbers need a region.
    if (std::all_of(numbers.cbegin(), numbers.cend(), isInternationalText)) {
        return QString();
    }
    for (const QString &text : numbers) {
        if (isInternationalText(text)) {
            const QString region = regionOfNumber(phoneNumber(text, cache));
            if (!region.isEmpty()) {
                return region;
            }
        }
    }
    for (const QString &address : emails) {
        const QString region = regionOfAddress(address);
        if (!region.isEmpty()) {
            return region;
        }
    }
    return QString();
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
            const ParsedName latin = parseName(latinLetters(name.left(MaxNameLength)));
            if (hasLetter(latin.parts)) {
                PersonProfile alternate;
                setName(latin, &alternate);
                alternate.transliterated = true;
                profile.alternates.push_back(std::move(alternate));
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
        // number alone is a household's or an office's.
        if (relation == NameRelation::Different && !sharesEmail) {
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

NameKeys MatchRulesPrivate::nameKeys(const PersonProfile &profile)
{
    NameKeys keys;
    if (!profile.family.isEmpty() && !profile.organization) {
        keys.family = keyHash('F', {profile.family});
        keys.given = keyHash('G', {profile.formalGiven});
        keys.initial = keyHash('I', {profile.formalGiven.left(1)});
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
        if (reading.compactKey != reading.nameKey) {
            keys->push_back(keyHash('c', {reading.compactKey}));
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
    QString local = text.left(at).toLower();
    QString domain = text.mid(at + 1).toLower();
    // "anna+shop@" reaches "anna@": every provider that delivers plus
    // addresses drops the tag. Gmail alone also ignores the dots in the
    // name and answers under both of its domains.
    const int plus = local.indexOf(QLatin1Char('+'));
    if (plus > 0) {
        local.truncate(plus);
    }
    if (domain == QLatin1String("googlemail.com")) {
        domain = QStringLiteral("gmail.com");
    }
    if (domain == QLatin1String("gmail.com")) {
        local.remove(QLatin1Char('.'));
    }
    if (local.isEmpty()) {
        return QString();
    }
    return local + QLatin1Char('@') + domain;
}

QString MatchRules::normalizedPhoneNumber(const QString &number) const
{
    return d->phoneNumber(number, nullptr);
}

} // namespace Amity
