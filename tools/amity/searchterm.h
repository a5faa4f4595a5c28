#ifndef AMITY_SEARCHTERM_H
#define AMITY_SEARCHTERM_H

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace Amity
{
class PersonsModel;
}

namespace AmityTool
{

/**
 * What "amity list TERM", "amity show TERM", "amity email TERM" look for.
 *
 * A person matches when every word of the term is found in one of its
 * contacts' names, nicknames, organisations or e-mail addresses, compared
 * without regard to case and accents ("muller" finds "Müller"), or, for a word
 * of digits, in one of its phone numbers, compared by digits alone
 * ("030 123" finds "+49 (30) 1234"). A term that reads as a phone number as a
 * whole ("+49 30 1234") is compared as one number.
 */
class SearchTerm
{
public:
    explicit SearchTerm(const QString &term);

    /** True for an empty term, which every person matches. */
    bool isEmpty() const;
    /** True when the person row @p person of @p model matches. */
    bool matches(const Amity::PersonsModel *model, const QModelIndex &person) const;

    /** What a term is compared with: folded texts and the digits of phone numbers. */
    struct Fields
    {
        QStringList texts;
        QStringList numbers;
    };
    /** The contact properties that addFields() reads, in the order it reads them. */
    static QStringList keys();
    /** Adds what the term is compared with of one contact, whose @p values are those of keys(). */
    static void addFields(const QVariantList &values, Fields *fields);
    /** True when the fields of all of a person's contacts, @p fields, match. */
    bool matches(const Fields &fields) const;
    /**
     * Texts and digits of which a matching person's contacts hold at least
     * one (in a folded text, or in the digits of a number): every person
     * that matches has a contact that contains one of them, so a lookup can
     * pick its candidates by them. Both empty for an empty term.
     */
    void candidateNeedles(QStringList *texts, QStringList *numbers) const;

    /** @p text in lower case without accents: the form in which text is compared. */
    static QString folded(const QString &text);
    /** The digits of @p text, in order. */
    static QString digits(const QString &text);

private:
    struct Word
    {
        QString text;
        QString digits;
    };

    bool matchesWord(const Word &word, const QStringList &texts, const QStringList &numbers) const;
    static bool matchesNumber(const QString &digits, const QStringList &numbers);

    QVector<Word> m_words;
};

} // namespace AmityTool

#endif
