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

    /**
     * Records that the persons and contacts @p uris are different people, so that
     * no duplicate search suggests them again. keepApartFinished() tells whether
     * the decision was stored.
     */
    Q_INVOKABLE void keepApart(const QStringList &uris);

    /**
     * Forgets the decisions that kept the persons and contacts @p uris apart.
     * clearKeptApartFinished() tells whether the store was changed as asked.
     */
    Q_INVOKABLE void clearKeptApart(const QStringList &uris);

    /**
     * Deletes the contact @p contactUri from the data source that holds it
     * (the one its URI's scheme names), and takes it out of its person.
     * deleteContactFinished() tells whether the data source deleted it.
     */
    Q_INVOKABLE void deleteContact(const QString &contactUri);

Q_SIGNALS:
    /** merge() has been carried out; @p personUri is empty when nothing was merged. */
    void mergeFinished(const QStringList &uris, const QString &personUri);
    /** unmerge() has been carried out. */
    void unmergeFinished(const QString &uri, bool success);
    /** keepApart() has been carried out. */
    void keepApartFinished(const QStringList &uris, bool success);
    /** clearKeptApart() has been carried out. */
    void clearKeptApartFinished(const QStringList &uris, bool success);
    /** deleteContact() has been carried out. */
    void deleteContactFinished(const QString &contactUri, bool success);
};

} // namespace Amity

#endif
