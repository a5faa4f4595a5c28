#include "searchterm.h"

#include "personformatter.h"

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>

#include <iterator>

namespace AmityTool
{

namespace
{

// Phone numbers are written with blanks, dashes, dots, slashes and brackets.
bool isPhoneLike(const QString &text)
{
    int digitCount = 0;
    for (const QChar c : text) {
        if (c.isDigit()) {
            ++digitCount;
        } else if (!c.isSpace() && !QStringLiteral("+-./()").contains(c)) {
            return false;
        }
    }
    return digitCount >= 3;
}

const QString s_textKeys[] = {
    QStringLiteral("name"),
    QStringLiteral("nickname"),
    QStringLiteral("organization"),
};

} // namespace

SearchTerm::SearchTerm(const QString &term)
{
    const QString trimmed = term.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    if (isPhoneLike(trimmed)) {
        // "+" is the international prefix, written 00 where it cannot be typed.
        const QString number = trimmed.startsWith(QLatin1Char('+'))
            ? QStringLiteral("00") + digits(trimmed)
            : digits(trimmed);
        m_words.append({folded(trimmed), number});
        return;
    }
    for (const QString &part : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        m_words.append({folded(part), isPhoneLike(part) ? digits(part) : QString()});
    }
}

bool SearchTerm::isEmpty() const
{
    return m_words.isEmpty();
}

QString SearchTerm::folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            result.append(c);
        }
    }
    // Letters that do not decompose but are read as a base letter plus something.
    result.replace(QChar(0x00df), QLatin1String("ss"));
    result.replace(QChar(0x00f8), QLatin1Char('o'));
    result.replace(QChar(0x00d8), QLatin1Char('o'));
    result.replace(QChar(0x0142), QLatin1Char('l'));
    result.replace(QChar(0x0141), QLatin1Char('l'));
    result.replace(QChar(0x00e6), QLatin1String("ae"));
    result.replace(QChar(0x00c6), QLatin1String("ae"));
    result.replace(QChar(0x0111), QLatin1Char('d'));
    result.replace(QChar(0x0110), QLatin1Char('d'));
    return result.toCaseFolded();
}

QString SearchTerm::digits(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c.isDigit()) {
            result.append(QChar(QLatin1Char('0').unicode() + c.digitValue()));
        }
    }
    return result;
}

bool SearchTerm::matchesNumber(const QString &digits, const QStringList &numbers)
{
    // The same number is written nationally (with a trunk 0: "030 1234567") and
    // internationally ("+49 30 1234567", "0049 30 1234567"): besides the digits
    // as typed, compare the national part, without the trunk 0 and, for a term
    // in international form, without a country code of one to three digits.
    QStringList forms{digits};
    QString national = digits;
    while (national.startsWith(QLatin1Char('0'))) {
        national.remove(0, 1);
    }
    if (national.size() >= 3) {
        forms.append(national);
    }
    if (digits.startsWith(QLatin1String("00"))) {
        for (int length = 1; length <= 3; ++length) {
            if (national.size() - length >= 6) {
                forms.append(national.mid(length));
            }
        }
    }
    for (const QString &number : numbers) {
        QString stored = number;
        while (stored.startsWith(QLatin1Char('0'))) {
            stored.remove(0, 1);
        }
        for (const QString &form : qAsConst(forms)) {
            if (number.contains(form) || stored.contains(form)) {
                return true;
            }
        }
    }
    return false;
}

bool SearchTerm::matchesWord(const Word &word, const QStringList &texts,
                             const QStringList &numbers) const
{
    if (!word.digits.isEmpty() && matchesNumber(word.digits, numbers)) {
        return true;
    }
    for (const QString &text : texts) {
        if (text.contains(word.text)) {
            return true;
        }
    }
    return false;
}

QStringList SearchTerm::keys()
{
    return {s_textKeys[0], s_textKeys[1], s_textKeys[2], Amity::AbstractContact::AllEmailsProperty,
            Amity::AbstractContact::AllPhoneNumbersProperty};
}

void SearchTerm::addFields(const QVariantList &values, Fields *fields)
{
    // Names, nicknames, organisations and e-mail addresses are texts; the last key is the numbers.
    const int textKeys = int(std::size(s_textKeys)) + 1;
    for (int i = 0; i < textKeys; ++i) {
        for (const QString &text : PersonFormatter::stringList(values.value(i))) {
            fields->texts.append(folded(text));
        }
    }
    for (const QString &phone : PersonFormatter::stringList(values.value(textKeys))) {
        fields->numbers.append(digits(phone));
    }
}

bool SearchTerm::matches(const Fields &fields) const
{
    for (const Word &word : m_words) {
        if (!matchesWord(word, fields.texts, fields.numbers)) {
            return false;
        }
    }
    return true;
}

void SearchTerm::candidateNeedles(QStringList *texts, QStringList *numbers) const
{
    if (m_words.isEmpty()) {
        return;
    }
    // Every word must match, so the first does; of the forms a number is
    // compared in (matchesNumber()), each later one is part of the earlier
    // ones, so the last is found wherever any of them is.
    const Word &word = m_words.constFirst();
    texts->append(word.text);
    if (word.digits.isEmpty()) {
        return;
    }
    QString form = word.digits;
    QString national = word.digits;
    while (national.startsWith(QLatin1Char('0'))) {
        national.remove(0, 1);
    }
    if (national.size() >= 3) {
        form = national;
    }
    if (word.digits.startsWith(QLatin1String("00"))) {
        for (int length = 1; length <= 3; ++length) {
            if (national.size() - length >= 6) {
                form = national.mid(length);
            }
        }
    }
    numbers->append(form);
}

bool SearchTerm::matches(const Amity::PersonsModel *model, const QModelIndex &person) const
{
    if (m_words.isEmpty()) {
        return true;
    }
    const QStringList readKeys = keys();
    Fields fields;
    const auto collect = [&](const QModelIndex &index) {
        QVariantList values;
        for (const QString &key : readKeys) {
            values.append(model->contactCustomProperty(index, key));
        }
        addFields(values, &fields);
    };
    const int children = model->rowCount(person);
    if (children == 0) {
        collect(person);
    }
    for (int row = 0; row < children; ++row) {
        collect(model->index(row, 0, person));
    }
    return matches(fields);
}

} // namespace AmityTool
