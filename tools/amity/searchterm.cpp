#include "searchterm.h"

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

namespace
{

// As Amity::PersonSearch::appendFields() takes a value: a text, or each text of a list.
void appendStrings(const QVariant &value, QStringList *strings)
{
    if (value.userType() == QMetaType::QString) {
        const QString string = value.toString();
        if (!string.isEmpty()) {
            strings->append(string);
        }
        return;
    }
    if (!value.canConvert<QVariantList>()) {
        return;
    }
    const QVariantList list = value.toList();
    for (const QVariant &item : list) {
        const QString string = item.toString();
        if (!string.isEmpty()) {
            strings->append(string);
        }
    }
}

} // namespace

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
        appendStrings(values.value(key), &texts);
    }
    // Sources without the lists give the preferred value alone.
    QStringList emails;
    appendStrings(values.value(3), &emails);
    if (emails.isEmpty()) {
        appendStrings(values.value(4), &emails);
    }
    QStringList numbers;
    appendStrings(values.value(5), &numbers);
    if (numbers.isEmpty()) {
        appendStrings(values.value(6), &numbers);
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
    // Every word of the search must be found, so the one the last part of
    // the text belongs to is. If that word is text, its folded form is in a
    // text of the person; if it is a phone number written in groups, that
    // number's folded form is in a text or one of its forms is in a number's
    // digits, and every form ends with the last digits typed, at least three
    // of them (a form is never shorter). A piece of the last part's folding,
    // and its last three digits, are therefore in every person found.
    const QStringList parts = m_search.text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return;
    }
    const QString last = parts.constLast();
    const QStringList pieces =
        Amity::PersonSearch::foldedText(last).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString digits = Amity::PersonSearch::phoneDigits(last);
    if (pieces.isEmpty() && digits.isEmpty()) {
        // A part that narrows nothing: no candidates can be told from it.
        return;
    }
    if (!pieces.isEmpty()) {
        texts->append(*std::max_element(
            pieces.cbegin(), pieces.cend(),
            [](const QString &a, const QString &b) { return a.size() < b.size(); }));
    }
    if (!digits.isEmpty()) {
        numbers->append(digits.right(3));
    }
}

} // namespace AmityTool
