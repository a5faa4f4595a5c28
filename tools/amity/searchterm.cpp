#include "searchterm.h"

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

} // namespace AmityTool
