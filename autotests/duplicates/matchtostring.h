/*
 * Prints a Match in failed QCOMPAREs as its reason numbers and both rows, for example "Match(1
 * rows 0, 2)".
 */
#ifndef AMITY_MATCHTOSTRING_H
#define AMITY_MATCHTOSTRING_H

#include <amity/match.h>

#include <QTest>

// Lets QCOMPARE show which match differs.
namespace QTest
{
template<>
inline char *toString(const Amity::Match &match)
{
    QByteArray text = "Match(";
    for (Amity::Match::MatchReason reason : match.reasons) {
        text += QByteArray::number(reason) + ' ';
    }
    text += "rows " + QByteArray::number(match.indexA.row()) + ", "
        + QByteArray::number(match.indexB.row()) + ')';
    // QTest frees the text with delete[], so it needs a copy made by qstrdup().
    return qstrdup(text.constData());
}
} // namespace QTest

#endif
