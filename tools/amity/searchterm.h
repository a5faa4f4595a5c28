#ifndef AMITY_SEARCHTERM_H
#define AMITY_SEARCHTERM_H

#include <amity/personsearch.h>

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace AmityTool
{

/**
 * What "amity list TERM", "amity show TERM", "amity email TERM" look for:
 * the persons that Amity::PersonSearch finds for the term, the search of the
 * library's proxy and of the Qt Quick filter, so that a term finds the same
 * persons in the command as in the programs built on the libraries.
 */
class SearchTerm
{
public:
    explicit SearchTerm(const QString &term);

    /** True for a term without a word that narrows the search, which every person matches. */
    bool isEmpty() const;
    /** True when the person or contact row @p index of the persons model matches. */
    bool matches(const QModelIndex &index) const;

    /** What a term is compared with, as an index keeps it: folded texts and phone digits. */
    struct Fields
    {
        /** Names, nicknames, organisations and e-mail addresses, folded. */
        QStringList texts;
        /** The digits of the phone numbers. */
        QStringList numbers;
    };
    /** The contact properties that addFields() reads, in the order it reads them. */
    static QStringList keys();
    /**
     * Adds what the search compares of one contact whose values of keys()
     * are @p values, as Amity::PersonSearch::appendFields() reads a contact.
     */
    static void addFields(const QVariantList &values, Fields *fields);
    /** True when a person whose contacts' fields are @p fields matches. */
    bool matches(const Fields &fields) const;
    /**
     * Texts and digits of which every person that matches has at least one
     * in a contact (in a folded text, or in the digits of a number), so that
     * a lookup can pick its candidates by them; both empty when the term
     * gives none (then every person is a candidate).
     */
    void candidateNeedles(QStringList *texts, QStringList *numbers) const;

private:
    Amity::PersonSearch m_search;
};

} // namespace AmityTool

#endif
