#ifndef AMITY_QUICKPERSONSTORE_H
#define AMITY_QUICKPERSONSTORE_H

#include <QObject>
#include <QStringList>

namespace Amity
{

/**
 * The QML singleton PersonStore: merging and unmerging from QML.
 *
 * The calls return at once; the change runs from the event loop and ends
 * with mergeFinished() or unmergeFinished(). Every process's models, and the
 * PersonData objects of this module, follow the change through the store's
 * announcements on the session bus.
 */
class QuickPersonStore : public QObject
{
    Q_OBJECT
public:
    explicit QuickPersonStore(QObject *parent = nullptr);
    ~QuickPersonStore() override;

    /**
     * Joins the persons and contacts @p uris into one person. mergeFinished()
     * carries the URI of the resulting person, or an empty string when nothing
     * was merged (fewer than two URIs, a malformed person URI, a contact of
     * another person, or the store could not be written).
     */
    Q_INVOKABLE void merge(const QStringList &uris);

    /**
     * Dissolves the person @p uri, or takes the contact @p uri out of its
     * person. unmergeFinished() tells whether the store was changed as asked.
     */
    Q_INVOKABLE void unmerge(const QString &uri);

    // A keep-apart call (the store's keepApart(QStringList)) belongs here, with
    // its own finished signal, in the same form as merge().

Q_SIGNALS:
    void mergeFinished(const QStringList &uris, const QString &personUri);
    void unmergeFinished(const QString &uri, bool success);
};

} // namespace Amity

#endif
