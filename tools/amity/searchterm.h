#ifndef AMITY_SEARCHTERM_H
#define AMITY_SEARCHTERM_H

#include <amity/personsearch.h>

#include <QModelIndex>
#include <QString>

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

private:
    Amity::PersonSearch m_search;
};

} // namespace AmityTool

#endif
