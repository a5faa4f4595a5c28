#ifndef AMITY_PERSONFINDER_H
#define AMITY_PERSONFINDER_H

#include <QModelIndex>
#include <QString>
#include <QVector>

namespace AmityTool
{

class PersonsSession;

/**
 * Turns what a user typed after a command into one person or one contact:
 * a person URI, a contact URI, or a search term (see SearchTerm).
 *
 * When a term matches several, a person at a terminal picks one from a
 * numbered list; otherwise the error names the candidates, so that a script
 * can be given the right URI.
 */
class PersonFinder
{
public:
    explicit PersonFinder(PersonsSession *session);

    /** The person row for @p argument; invalid, with @p error set, when there is none or none was
     * picked. */
    QModelIndex person(const QString &argument, QString *error) const;
    /**
     * The URI of one contact for @p argument: a contact URI itself, or the
     * contact of a person that has one, else the one picked. Empty, with
     * @p error set, otherwise.
     */
    QString contact(const QString &argument, QString *error) const;
    /**
     * The URI for @p argument: a person URI or a contact URI as given (when a
     * person or contact has it, or it is a person URI at all, so that the
     * caller names what is missing), else the URI of the person a search term
     * finds. Empty, with @p error set, otherwise.
     */
    QString uri(const QString &argument, QString *error) const;
    /**
     * What a command that acts on one contact or one person starts with:
     * contact() (or uri()) of @p argument, or an empty string after its error
     * was printed as the command's one error line.
     */
    QString contactOrPrintError(const QString &argument) const;
    QString uriOrPrintError(const QString &argument) const;
    /**
     * uri() of each of @p arguments, into @p uris; false, with the error
     * printed, when one finds nothing or two name the same person.
     */
    bool uris(const QStringList &arguments, QStringList *uris) const;
    /** Every person row that @p term matches, sorted by name. */
    QVector<QModelIndex> matches(const QString &term) const;

private:
    // Lets the user pick one of @p labels; -1 when not at a terminal or cancelled.
    int choose(const QString &question, const QStringList &labels, bool *asked) const;

    PersonsSession *m_session;
};

} // namespace AmityTool

#endif
