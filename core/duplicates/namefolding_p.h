#ifndef AMITY_NAMEFOLDING_P_H
#define AMITY_NAMEFOLDING_P_H

#include <QStringList>

namespace Amity
{

/**
 * The parts of @p text in plain letters and digits, in the order written:
 * decomposed without combining marks, letters such as "ø", "ß" and "œ" spelt
 * out, case-folded, split at everything else. It is the folding by which the
 * duplicate rules compare names (MatchRules::normalizedName() adds name order
 * and titles on top), so that a search finds what the rules take for one name.
 */
QStringList foldedNameParts(const QString &text);

} // namespace Amity

#endif
