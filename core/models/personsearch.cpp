#include "personsearch.h"

#include "namefolding_p.h"
#include "personsmodel.h"

#include <QModelIndex>
#include <QSharedData>
#include <QVector>

#include <algorithm>

namespace Amity
{

namespace
{

// At least this many digits make a word a phone number: fewer are read as
// text only ("12" of "Flat 12").
constexpr int MinPhoneDigits = 3;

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
    return digitCount >= MinPhoneDigits;
}

// A part of a number as people write one: digits and the signs of numbers only.
bool isNumberPart(const QString &text)
{
    bool hasDigit = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            hasDigit = true;
        } else if (!QStringLiteral("+-./()").contains(c)) {
            return false;
        }
    }
    return hasDigit;
}

QString withoutTrunkZeros(const QString &digits)
{
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0')) {
        ++zeros;
    }
    return digits.mid(zeros);
}

// A property that holds one string or a list of them, without empty ones.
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

class PersonSearchPrivate : public QSharedData
{
public:
    struct Word
    {
        // Folded, as texts are compared; empty for a word without letters
        // or digits.
        QString text;
        // The forms of a phone number in which it is looked for among the
        // numbers' digits; empty for a word that is not a number.
        QStringList numberForms;
    };

    explicit PersonSearchPrivate(const QString &text);

    static QStringList numberForms(const QString &typed);
    bool matchesWord(const Word &word, const QStringList &texts, const QStringList &numbers) const;

    QString text;
    QVector<Word> words;
};

PersonSearchPrivate::PersonSearchPrivate(const QString &searchText)
    : text(searchText)
{
    const QStringList parts = searchText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto addText = [this](const QString &part) {
        const QString folded = PersonSearch::foldedText(part);
        if (!folded.isEmpty()) {
            words.append({folded, QStringList()});
        }
    };
    // Numbers are written in groups ("+49 30 1234567"): a run of parts made
    // of digits and the signs of numbers is one word, a number if it has
    // enough digits, else its parts are words of text.
    QStringList run;
    const auto endRun = [&] {
        const QString number = run.join(QLatin1Char(' '));
        if (isPhoneLike(number)) {
            words.append({PersonSearch::foldedText(number), numberForms(number)});
        } else {
            std::for_each(run.cbegin(), run.cend(), addText);
        }
        run.clear();
    };
    for (const QString &part : parts) {
        if (isNumberPart(part)) {
            run.append(part);
            continue;
        }
        endRun();
        addText(part);
    }
    endRun();
}

QStringList PersonSearchPrivate::numberForms(const QString &typed)
{
    // "+" is the international prefix, written 00 where it cannot be typed.
    const QString digits = typed.trimmed().startsWith(QLatin1Char('+'))
        ? QStringLiteral("00") + PersonSearch::phoneDigits(typed)
        : PersonSearch::phoneDigits(typed);
    // The same number is written nationally (with a trunk 0: "030 1234567") and
    // internationally ("+49 30 1234567", "0049 30 1234567"): besides the digits
    // as typed, look for the national part, without the trunk 0 and, for a
    // number in international form, without a country code of one to three
    // digits. The numbers searched are compared with and without their own
    // leading zeros (matchesFolded()), so either form finds the other.
    QStringList forms{digits};
    const QString national = withoutTrunkZeros(digits);
    if (national.size() >= MinPhoneDigits && national != digits) {
        forms.append(national);
    }
    if (digits.startsWith(QLatin1String("00"))) {
        // What is left without the country code is at least a subscriber number.
        for (int length = 1; length <= 3; ++length) {
            if (national.size() - length >= 6) {
                forms.append(national.mid(length));
            }
        }
    }
    return forms;
}

bool PersonSearchPrivate::matchesWord(const Word &word, const QStringList &texts,
                                      const QStringList &numbers) const
{
    for (const QString &number : numbers) {
        const QString national = withoutTrunkZeros(number);
        for (const QString &form : word.numberForms) {
            if (number.contains(form) || national.contains(form)) {
                return true;
            }
        }
    }
    if (word.text.isEmpty()) {
        return false;
    }
    for (const QString &text : texts) {
        if (text.contains(word.text)) {
            return true;
        }
    }
    return false;
}

PersonSearch::PersonSearch(const QString &text)
    : d(new PersonSearchPrivate(text))
{
}

PersonSearch::PersonSearch(const PersonSearch &other) = default;
PersonSearch &PersonSearch::operator=(const PersonSearch &other) = default;
PersonSearch::~PersonSearch() = default;

QString PersonSearch::text() const
{
    return d->text;
}

bool PersonSearch::isEmpty() const
{
    return d->words.isEmpty();
}

bool PersonSearch::matchesFolded(const QStringList &foldedTexts,
                                 const QStringList &numberDigits) const
{
    for (const PersonSearchPrivate::Word &word : qAsConst(d->words)) {
        if (!d->matchesWord(word, foldedTexts, numberDigits)) {
            return false;
        }
    }
    return true;
}

bool PersonSearch::matches(const Fields &fields) const
{
    if (d->words.isEmpty()) {
        return true;
    }
    QStringList texts;
    texts.reserve(fields.texts.size() + fields.emails.size());
    for (const QString &text : fields.texts) {
        texts.append(foldedText(text));
    }
    for (const QString &email : fields.emails) {
        texts.append(foldedText(email));
    }
    QStringList numbers;
    numbers.reserve(fields.phoneNumbers.size());
    for (const QString &number : fields.phoneNumbers) {
        numbers.append(phoneDigits(number));
    }
    return matchesFolded(texts, numbers);
}

PersonSearch::Fields PersonSearch::fields(const QModelIndex &index)
{
    Fields fields;
    const QAbstractItemModel *model = index.model();
    if (!model) {
        return fields;
    }
    const auto contactOf = [](const QModelIndex &row) {
        return row.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    };
    // A person row's merged contact gives one name of many: the contacts
    // are read one by one, so that a person is found by any of its names.
    const int contacts = model->rowCount(index);
    if (contacts == 0) {
        appendFields(contactOf(index), &fields);
    }
    for (int row = 0; row < contacts; ++row) {
        appendFields(contactOf(model->index(row, 0, index)), &fields);
    }
    return fields;
}

void PersonSearch::appendFields(const AbstractContact::Ptr &contact, Fields *fields)
{
    if (!contact) {
        return;
    }
    appendStrings(contact->customProperty(AbstractContact::NameProperty), &fields->texts);
    appendStrings(contact->customProperty(QStringLiteral("nickname")), &fields->texts);
    appendStrings(contact->customProperty(QStringLiteral("organization")), &fields->texts);
    // Sources without the lists give the preferred value alone.
    const auto size = fields->emails.size();
    appendStrings(contact->customProperty(AbstractContact::AllEmailsProperty), &fields->emails);
    if (fields->emails.size() == size) {
        appendStrings(contact->customProperty(AbstractContact::EmailProperty), &fields->emails);
    }
    const auto numbers = fields->phoneNumbers.size();
    appendStrings(contact->customProperty(AbstractContact::AllPhoneNumbersProperty),
                  &fields->phoneNumbers);
    if (fields->phoneNumbers.size() == numbers) {
        appendStrings(contact->customProperty(AbstractContact::PhoneNumberProperty),
                      &fields->phoneNumbers);
    }
}

QString PersonSearch::foldedText(const QString &text)
{
    return foldedNameParts(text).join(QLatin1Char(' '));
}

QString PersonSearch::phoneDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits.append(QChar(char16_t(u'0' + c.digitValue())));
        }
    }
    return digits;
}

bool personMatchesSearch(const QString &text, const PersonSearch::Fields &fields)
{
    return PersonSearch(text).matches(fields);
}

} // namespace Amity
