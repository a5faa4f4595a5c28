#ifndef AMITY_NAMEFOLDING_P_H
#define AMITY_NAMEFOLDING_P_H

#include <QString>
#include <QStringList>
#include <QStringView>

namespace Amity
{

// Longer names are cut before they are read: no real name comes close, and
// the cost of a comparison stays bounded whatever a source holds.
constexpr int MaxNameLength = 256;

/**
 * The parts of @p text in plain letters and digits, in the order written:
 * decomposed without combining marks, letters such as "ø", "ß" and "œ" spelt
 * out, case-folded, split at everything else. It is the folding by which the
 * duplicate rules compare names (MatchRules::normalizedName() adds name order
 * and titles on top), so that a search finds what the rules take for one name.
 */
QStringList foldedNameParts(const QString &text);

// How umlauts are read: as the plain vowel ("Krüger" as "kruger", the
// reading of every other accent) or as the vowel and an "e" ("krueger"),
// the German way of writing them without the dots.
enum class Umlauts {
    AsVowel,
    WithE,
};

// A name split into its parts, with what stood beside them.
struct ParsedName
{
    QStringList parts;
    QString suffix;
    bool organization = false;
};

// @p name's folded parts without the honorifics before it and the suffixes
// after it; a generational suffix and a legal form are recorded, a "Family,
// Given" order is turned into reading order.
ParsedName parseName(const QString &name, Umlauts umlauts = Umlauts::AsVowel);

// The formal name when @p given is a known nickname (a view of a static
// table), else @p given itself.
QStringView formalName(QStringView given);

bool hasLetter(QStringView part);
bool hasLetter(const QStringList &parts);

// Whether @p text has an umlaut ("ä", "ö", "ü", precomposed or not), which
// gives the name a second reading.
bool hasUmlaut(const QString &text);

// Whether @p text holds letters of a script other than Latin (Cyrillic,
// Greek, Han and others), which a transliteration can bring to Latin letters.
bool hasOtherScript(const QString &text);

// @p text in Latin letters without accents, in each way that people write
// names of its script ("Σοφία" as "Sofia" and as "Sophia", "赵秀英" as "zhao
// xiuying"), without repeats; empty when ICU has no transliterator. Safe on
// any thread.
QStringList latinReadings(const QString &text);

} // namespace Amity

#endif
