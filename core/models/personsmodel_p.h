#ifndef AMITY_PERSONSMODEL_P_H
#define AMITY_PERSONSMODEL_P_H

#include "codefilter_p.h"
#include "metacontact.h"
#include "metacontact_p.h"
#include "personsmodel.h"
#include "rowslots_p.h"
#include "urihash_p.h"

#include <amity/abstractcontact.h>
#include <amity/allcontactsmonitor.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QVector>

namespace Amity
{

// The state of a PersonsModel. A QObject of its own, without parent, so that
// the slots that follow the data sources and the store stay out of the
// model's public interface; deleting it ends every one of those connections.
class PersonsModelPrivate : public QObject
{
    Q_OBJECT
public:
    explicit PersonsModelPrivate(PersonsModel *model);
    ~PersonsModelPrivate() override;

    // The initial load: stored persons first, then single-contact persons by URI.
    void onContactsFetched();
    // Appends a person row; @p code is the uriHashCode() of its URI.
    void addPerson(MetaContact person);
    void addPerson(MetaContact person, uint code);
    // Room for @p count more rows, so that the load never grows a container.
    void reserveRows(int count);
    // Follows the contacts the sources add, change and remove after their load.
    void connectMonitors();
    // A person's record, read without copying its lists.
    static const MetaContactData &recordOf(const MetaContact &person)
    {
        return *person.d.constData();
    }
    // The row of the person of a contact (or -1), and in @p personUri that
    // person's URI: its stored person, or the contact URI itself. With one hash
    // code of the contact URI for both tables, whose entries are fetched
    // together, so that at 100,000 persons their two cache misses overlap.
    int rowOfContactsPerson(const QString &contactUri, QString *personUri) const;
    int rowOfContactsPerson(const QString &contactUri, uint code, QString *personUri) const;
    QVariant dataForContact(const QString &personUri, const AbstractContact::Ptr &contact,
                            int role) const;

    // Announces a change of the person row; nothing when the person has no row.
    void personChanged(const QString &personUri);
    // Removes the person row; nothing when the person has no row.
    void removePerson(const QString &personUri);
    // Drops the slots that removed persons left free.
    void compactSlots();

    // The top-level row of a person, or -1. Never searches the person vector.
    int rowOfPerson(const QString &personUri) const;
    int rowOfPerson(const QString &personUri, uint code) const;
    // A new slot for a person, with the next person key.
    int takeSlot();
    // The key that the indexes of the contact rows of the person in row @p
    // row carry, and back: the row of the person with @p key, or -1 once that
    // person is gone.
    quintptr keyOfRow(int row) const;
    int rowOfKey(quintptr key) const;
    int personCount() const;
    const MetaContact &personAt(int row) const;
    MetaContact &personAt(int row);
    // Moves one contact out of the person in row @p row (child-row removal
    // notifications included) and drops the row once it is empty.
    void takeContactOutOfRow(int row, int position, const QString &contactUri);
    // Appends one contact to the person in row @p row as its last child row.
    void appendContactToRow(int row, const QString &contactUri,
                            const AbstractContact::Ptr &contact);

    PersonsModel *const q;
    // Contact URI -> stored person URI, for the contacts of stored persons.
    UriHash<QString> personOfContact;
    // The codes of personOfContact's keys (and of some removed ones): a
    // contact whose code it lacks is in no stored person, which a model of
    // 100,000 contacts learns without waiting for the table.
    CodeFilter storedContactCodes;
    // Stores @p personUri as the person of @p contactUri, whose code is @p code.
    void setPersonOfContact(const QString &contactUri, uint code, const QString &personUri);
    // The stored person of a contact, or null.
    const QString *storedPersonOf(const QString &contactUri, uint code) const;
    // Person URI -> slot in persons. A removed person frees its slot instead
    // of moving the persons behind it; rowSlots numbers the rows past the free
    // slots. So a row change costs O(log n), and the model holds no persistent
    // index of its own, which the base class would have to visit on every
    // removal of a row.
    UriHash<int> personSlots;
    QVector<MetaContact> persons;
    RowSlots rowSlots;
    // The key of the person in each slot. A contact row's index names its
    // person by this key, which, unlike a row or a slot, never changes and is
    // never handed out again: so a saved index of a contact row follows its
    // person when rows above it go, and never lands on another person. Keys
    // grow with the slots, and compaction keeps their order, so the vector
    // stays sorted. Until the first compaction every key is its own slot, so
    // the vector stays empty and costs nothing: a model that only grows (the
    // load, most sessions) never needs it.
    QVector<quintptr> slotKeys;
    quintptr nextPersonKey = 0;
    bool keysAreSlots = true;
    quintptr keyOfSlot(int slot) const;
    QVector<QSharedPointer<AllContactsMonitor>> monitors;
    // The monitors that have finished their first fetch, each counted once.
    QSet<const AllContactsMonitor *> fetchedMonitors;
    bool initialized = false;
    bool fetchFailed = false;

    // Counts the first fetch of @p monitor, announcing modelInitialized() once all are in.
    void monitorFetched(const AllContactsMonitor *monitor, bool success);

public Q_SLOTS:
    void onMonitorInitialFetchComplete(bool success = true);

    void onContactAdded(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    void onContactChanged(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    void onContactRemoved(const QString &contactUri);

    void onAddContactToPerson(const QString &contactUri, const QString &newPersonUri);
    void onRemoveContactsFromPerson(const QString &contactUri);
};

} // namespace Amity

#endif
