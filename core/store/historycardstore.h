#ifndef AMITY_HISTORYCARDSTORE_H
#define AMITY_HISTORYCARDSTORE_H

#include <amity/amitycore_export.h>
#include <amity/history.h>

#include <QByteArray>
#include <QString>
#include <QVector>

namespace Amity
{

/**
 * A place where a data source keeps cards that are not files of their own,
 * such as a local copy of a server's address book in a database, as the
 * history reads and restores them.
 *
 * The history records such a card under a key of the form "SCHEME:…" (the
 * card's contact URI, for instance "carddav:/home/contacts/a.vcf") instead of
 * a file path. To undo an entry that holds such keys, the history asks the
 * store registered for the scheme with History::addCardStore(); without one,
 * the undo fails and changes nothing.
 *
 * Both functions are called on the thread of the person store.
 */
class AMITYCORE_EXPORT HistoryCardStore
{
public:
    HistoryCardStore();
    virtual ~HistoryCardStore();
    HistoryCardStore(const HistoryCardStore &) = delete;
    HistoryCardStore &operator=(const HistoryCardStore &) = delete;

    /** The scheme of the keys this store holds, without the colon ("carddav"). */
    virtual QString scheme() const = 0;

    /**
     * Reads the card @p key as it is now: @p exists tells whether there is
     * one, @p text holds it. False, with @p error set, when it cannot be read.
     */
    virtual bool readCard(const QString &key, QByteArray *text, bool *exists,
                          QString *error) const = 0;

    /**
     * Puts back every card of @p cards at once, or none: each card's key is
     * its path, `after` (with existsAfter) is what must be there now and
     * `before` (with existedBefore) what is to be there afterwards. False,
     * with @p error set, when a card is not as expected or cannot be written;
     * nothing is changed then.
     */
    virtual bool restoreCards(const QVector<HistoryCardVersion> &cards, QString *error) = 0;
};

} // namespace Amity

#endif
