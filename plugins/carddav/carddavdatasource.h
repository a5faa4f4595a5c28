#ifndef AMITY_CARDDAVDATASOURCE_H
#define AMITY_CARDDAVDATASOURCE_H

#include <amity/basepersonsdatasource.h>

#include <QString>
#include <QVariant>

#include <memory>

class CardDavHistory;
class CardDavStore;

/**
 * The data source "carddav": the cards of the CardDAV accounts' books, served
 * from their local copy (CardDavStore) so that they are there at once and
 * with no network. Edits, new cards and deletions are kept in the copy and
 * sent by the next sync (CardDavSync, run by `amity sync` or the app).
 *
 * The first element of the plug-in argument list, when it is a string, names
 * another cache file; tests and tools use it.
 */
class CardDavDataSource : public Amity::BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    CardDavDataSource(QObject *parent, const QVariantList &args);
    ~CardDavDataSource() override;

    QString dataSourceId() const override;
    /**
     * Adds a card to a book: "book" names it ("ACCOUNT/BOOK", or the book's
     * name alone when only one account has it; may be left out when there is
     * one book). The other keys are those the vCard source takes, or "vcard"
     * with the whole card as text.
     */
    bool addContact(const QVariantMap &properties) override;
    /** Deletes the card here and, on the next sync, on the server. */
    bool deleteContact(const QString &contactUri) override;

    CardDavStore *store() const;

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override;

private:
    CardDavStore *m_store;
    // Lets an undo in this process put the cards of the local copy back.
    std::unique_ptr<CardDavHistory> m_history;
};

#endif
