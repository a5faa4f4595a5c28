#include "namefolding_p.h"

#include <QHash>
#include <QVarLengthArray>
#include <QVector>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <vector>

namespace Amity
{

namespace
{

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

} // namespace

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

namespace
{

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

// appendFoldedParts() for plain ASCII, the common case, without
// decomposing: each run of letters and digits becomes a part, lower-cased
// where needed.
void appendFoldedAsciiParts(QStringView text, QStringList *result)
{
    QStringList &parts = *result;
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

bool isUmlautVowel(uint c)
{
    return c == 'a' || c == 'o' || c == 'u' || c == 'A' || c == 'O' || c == 'U';
}

// Appends the parts of a name in plain letters and digits, in the order
// written, to @p parts.
void appendFoldedParts(QStringView text, Umlauts umlauts, QStringList *parts)
{
    if (isAscii(text)) {
        appendFoldedAsciiParts(text, parts);
        return;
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
    *parts += folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList foldedParts(QStringView text, Umlauts umlauts = Umlauts::AsVowel)
{
    QStringList parts;
    appendFoldedParts(text, umlauts, &parts);
    return parts;
}

} // namespace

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

namespace
{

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

// affixWords() sorted by the word, so that a word is looked up through a
// view of a buffer on the stack, without building a string of it.
using SortedAffixWords = std::vector<std::pair<QString, AffixWord>>;

const SortedAffixWords &sortedAffixWords()
{
    static const SortedAffixWords table = [] {
        const QHash<QString, AffixWord> &words = affixWords();
        SortedAffixWords sorted;
        sorted.reserve(size_t(words.size()));
        for (auto it = words.cbegin(); it != words.cend(); ++it) {
            sorted.emplace_back(it.key(), it.value());
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        return sorted;
    }();
    return table;
}

AffixWord affixWordOfKey(QStringView key)
{
    const SortedAffixWords &table = sortedAffixWords();
    const auto found = std::lower_bound(table.cbegin(), table.cend(), key,
                                        [](const std::pair<QString, AffixWord> &entry,
                                           QStringView k) { return QStringView(entry.first) < k; });
    return found != table.cend() && QStringView(found->first) == key ? found->second : AffixWord();
}

AffixWord affixWord(QStringView word)
{
    if (word == QLatin1String("&")) {
        return AffixWord{WordKind::LegalForm, {}};
    }
    // The word folded and without dots ("M.D." is "md"); a word that cannot
    // be one is told so without a look-up.
    if (word.isEmpty() || word.size() > 16) {
        return AffixWord();
    }
    QVarLengthArray<QChar, 16> key;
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
            return affixWordOfKey(foldedParts(word).join(QString()));
        } else {
            return AffixWord();
        }
    }
    if (key.isEmpty()) {
        return AffixWord();
    }
    return affixWordOfKey(QStringView(key.constData(), key.size()));
}

// The words of a name, most often two or three: held without a heap block.
using Words = QVarLengthArray<QStringView, 8>;

// Appends the words of @p text to @p words.
void appendWords(QStringView text, Words *words)
{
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
            words->append(text.mid(start, i - start));
        }
    }
}

Words wordsOf(QStringView text)
{
    Words words;
    appendWords(text, &words);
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
void stripAffixes(Words *words, ParsedName *parsed, bool leading, bool trailing)
{
    while (trailing && words->size() > 1) {
        const AffixWord word = affixWord(words->last());
        if (!isSuffixKind(word.kind)) {
            break;
        }
        takeSuffix(word, parsed);
        words->removeLast();
    }
    qsizetype first = 0;
    while (leading && words->size() - first > 1) {
        const AffixWord word = affixWord(words->at(first));
        // "Sr." first is "Señor".
        if (word.kind != WordKind::Honorific
            && !(word.kind == WordKind::Generational && word.suffix == QLatin1String("sr"))) {
            break;
        }
        ++first;
    }
    if (first > 0) {
        words->remove(0, first);
    }
}

QStringList foldedWords(const Words &words, Umlauts umlauts)
{
    QStringList parts;
    for (const QStringView word : words) {
        appendFoldedParts(word, umlauts, &parts);
    }
    return parts;
}

} // namespace

ParsedName parseName(const QString &name, Umlauts umlauts)
{
    ParsedName parsed;
    const QString text = name.left(MaxNameLength);
    QVarLengthArray<QStringView, 4> segments;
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
        const Words words = wordsOf(segments.last());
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
    if (segments.size() > 1 && !segments.first().trimmed().isEmpty()) {
        Words family = wordsOf(segments.first());
        Words given;
        for (qsizetype i = 1; i < segments.size(); ++i) {
            appendWords(segments.at(i), &given);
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
    Words words;
    for (const QStringView segment : qAsConst(segments)) {
        appendWords(segment, &words);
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

namespace
{

// The ways of writing a name in Latin letters: ICU's general transliteration
// (a scholarly one: "Σοφία" as "Sophia", "Юрий" as "Urij"), and the
// romanisations that people use for their own names in passports and
// e-mail addresses: for Greek the UN's ("Sofia", "Christos"), for Russian
// the BGN's ("Yuriy", "Shchukin").
enum class Romanisation {
    General,
    Greek,
    Russian,
};

constexpr const char *romanisationIds[] = {
    "Any-Latin; Latin-ASCII",
    "Greek-Latin/UNGEGN; Latin-ASCII",
    "Russian-Latin/BGN; Latin-ASCII",
};

// @p text in Latin letters without accents, through ICU's transliterator. A
// transliterator is not safe to share between threads, so each thread clones
// its own from one made once per process; a null string when ICU has none.
QString transliterated(Romanisation romanisation, const QString &text)
{
    constexpr size_t Count = std::size(romanisationIds);
    static const std::array<std::unique_ptr<icu::Transliterator>, Count> prototypes = [] {
        std::array<std::unique_ptr<icu::Transliterator>, Count> made;
        for (size_t i = 0; i < Count; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            made[i].reset(icu::Transliterator::createInstance(
                icu::UnicodeString::fromUTF8(romanisationIds[i]), UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                made[i].reset();
            }
        }
        return made;
    }();
    const auto index = size_t(romanisation);
    if (!prototypes[index]) {
        return QString();
    }
    thread_local std::array<std::unique_ptr<icu::Transliterator>, Count> own;
    if (!own[index]) {
        own[index].reset(prototypes[index]->clone());
        if (!own[index]) {
            return QString();
        }
    }
    icu::UnicodeString string(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    own[index]->transliterate(string);
    return QString(reinterpret_cast<const QChar *>(string.getBuffer()), string.length());
}

bool hasScript(const QString &text, QChar::Script script)
{
    const QVector<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(),
                       [script](uint c) { return QChar::script(c) == script; });
}

bool isHanWord(const QString &word)
{
    const QVector<uint> codePoints = word.toUcs4();
    return !codePoints.isEmpty() && std::all_of(codePoints.cbegin(), codePoints.cend(), [](uint c) {
        return QChar::script(c) == QChar::Script_Han;
    });
}

// A name in Han characters in pinyin as it is written in Latin letters: the
// transliteration gives a syllable per character ("zhao xiu ying"), while
// the given name's syllables are one word ("Zhao Xiuying", "Xiuying Zhao").
// A name written as one word of two to four characters is a family name of
// one character and the given name, read given name first as the other
// names are ("xiuying zhao"), so that the family names compare as such;
// words written apart are kept apart.
QString hanReading(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList read;
    const auto joined = [](const QString &han) {
        return transliterated(Romanisation::General, han).remove(QLatin1Char(' '));
    };
    for (const QString &word : words) {
        if (!isHanWord(word)) {
            read.append(transliterated(Romanisation::General, word));
            continue;
        }
        const QVector<uint> codePoints = word.toUcs4();
        if (words.size() == 1 && codePoints.size() >= 2 && codePoints.size() <= 4) {
            read.append(
                joined(QString::fromUcs4(codePoints.constData() + 1, int(codePoints.size() - 1))));
            read.append(joined(QString::fromUcs4(codePoints.constData(), 1)));
        } else {
            read.append(joined(word));
        }
    }
    return read.join(QLatin1Char(' '));
}

} // namespace

QStringList latinReadings(const QString &text)
{
    QStringList readings;
    const auto add = [&readings](const QString &reading) {
        if (!reading.trimmed().isEmpty() && !readings.contains(reading)) {
            readings.append(reading);
        }
    };
    if (hasScript(text, QChar::Script_Han)) {
        add(hanReading(text));
    }
    if (hasScript(text, QChar::Script_Greek)) {
        add(transliterated(Romanisation::Greek, text));
    }
    if (hasScript(text, QChar::Script_Cyrillic)) {
        add(transliterated(Romanisation::Russian, text));
    }
    add(transliterated(Romanisation::General, text));
    return readings;
}

QStringList foldedNameParts(const QString &text)
{
    return foldedParts(text);
}

} // namespace Amity
