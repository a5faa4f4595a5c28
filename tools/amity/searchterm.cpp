#include "searchterm.h"

#include "personformatter.h"

#include <amity/abstractcontact.h>

#include <algorithm>

namespace AmityTool
{

SearchTerm::SearchTerm(const QString &term)
    : m_search(term)
{
}

bool SearchTerm::isEmpty() const
{
    return m_search.isEmpty();
}

bool SearchTerm::matches(const QModelIndex &index) const
{
    return m_search.isEmpty() || m_search.matches(Amity::PersonSearch::fields(index));
}

QStringList SearchTerm::keys()
{
    return {Amity::AbstractContact::NameProperty,
            QStringLiteral("nickname"),
            QStringLiteral("organization"),
            Amity::AbstractContact::AllEmailsProperty,
            Amity::AbstractContact::EmailProperty,
            Amity::AbstractContact::AllPhoneNumbersProperty,
            Amity::AbstractContact::PhoneNumberProperty};
}

void SearchTerm::addFields(const QVariantList &values, Fields *fields)
{
    QStringList texts;
    for (int key = 0; key < 3; ++key) {
        texts += PersonFormatter::stringList(values.value(key));
    }
    // Sources without the lists give the preferred value alone.
    QStringList emails;
    emails += PersonFormatter::stringList(values.value(3));
    if (emails.isEmpty()) {
        emails += PersonFormatter::stringList(values.value(4));
    }
    QStringList numbers;
    numbers += PersonFormatter::stringList(values.value(5));
    if (numbers.isEmpty()) {
        numbers += PersonFormatter::stringList(values.value(6));
    }
    for (const QString &text : qAsConst(texts) + emails) {
        fields->texts.append(Amity::PersonSearch::foldedText(text));
    }
    for (const QString &number : qAsConst(numbers)) {
        fields->numbers.append(Amity::PersonSearch::phoneDigits(number));
    }
}

bool SearchTerm::matches(const Fields &fields) const
{
    return m_search.isEmpty() || m_search.matchesFolded(fields.texts, fields.numbers);
}

void SearchTerm::candidateNeedles(QStringList *texts, QStringList *numbers) const
{
    if (m_search.isEmpty()) {
        return;
    }
    const QStringList parts = m_search.text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto longestPiece = [](const QString &part) -> QString {
        const QStringList pieces =
            Amity::PersonSearch::foldedText(part).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString longest;
        for (const QString &piece : pieces) {
            if (piece.size() > longest.size()) {
                longest = piece;
            }
        }
        return longest;
    };
    // Every word of the search must be found. A part with a letter is a word
    // of text, never part of a phone number, and a word of text is found
    // only in a text that holds its folded form: the longest piece of the
    // longest such part is in every person found, and picks the fewest.
    QString best;
    for (const QString &part : parts) {
        const bool hasLetter =
            std::any_of(part.cbegin(), part.cend(), [](QChar c) { return c.isLetter(); });
        if (hasLetter) {
            const QString piece = longestPiece(part);
            if (piece.size() > best.size()) {
                best = piece;
            }
        }
    }
    if (!best.isEmpty()) {
        texts->append(best);
        return;
    }
    // Digits and signs alone: the word the last part belongs to is text or a
    // phone number written in groups. Its folded form is in a text, or one
    // of the number's forms in a number's digits, and every form ends with
    // the last digits typed, at least three of them (a form is never
    // shorter): a piece of the last part, or its last three digits, is in
    // every person found.
    if (parts.isEmpty()) {
        return;
    }
    const QString piece = longestPiece(parts.constLast());
    const QString digits = Amity::PersonSearch::phoneDigits(parts.constLast());
    if (piece.isEmpty() && digits.isEmpty()) {
        return; // a part that narrows nothing: no candidates can be told from it
    }
    if (!piece.isEmpty()) {
        texts->append(piece);
    }
    if (!digits.isEmpty()) {
        numbers->append(digits.right(3));
    }
}

} // namespace AmityTool
