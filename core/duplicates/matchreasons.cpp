#include "matchreasons_p.h"

#include <amity/translation.h>

#include <QStringList>

namespace Amity
{
QString reasonsWithValues(const Match &match)
{
    QStringList parts;
    for (const Match::MatchReason reason : match.reasons) {
        // The text of the one reason, taken from matchReasons() so that the
        // names stay in one place; empty for a reason this version lacks.
        Match single;
        single.reasons = {reason};
        const QStringList text = single.matchReasons();
        if (text.isEmpty()) {
            continue;
        }
        const QStringList values = match.matchedValues(reason);
        parts.append(values.isEmpty()
                         ? text.constFirst()
                         : translateWithContext("reason: values", "%1 %2", text.constFirst(),
                                                values.join(QStringLiteral(", "))));
    }
    return parts.join(translateWithContext("reasons join", ", "));
}
} // namespace Amity
