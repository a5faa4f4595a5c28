#ifndef AMITYBENCH_MEMORYDATASOURCE_H
#define AMITYBENCH_MEMORYDATASOURCE_H

#include <amity/basepersonsdatasource.h>

#include <QMap>
#include <QPointer>

namespace AmityBench {

class MemoryContactsMonitor;

using ContactMap = QMap<QString, Amity::AbstractContact::Ptr>;

// A data source registered by hand that serves a prepared map of contacts.
// Its all-contacts monitor has finished its first fetch as soon as it exists,
// and every change made through this class is reported through that monitor
// exactly as a real source reports its own changes.
class MemoryDataSource : public Amity::BasePersonsDataSource
{
    Q_OBJECT
public:
    static const QString Id;

    explicit MemoryDataSource(QObject *parent = nullptr);
    ~MemoryDataSource() override;

    QString dataSourceId() const override;

    // The current contact set. The monitor answers contacts() from it, so
    // replacing it does not copy a single contact.
    ContactMap contacts() const;
    // Replaces the whole set without reporting anything: for preparing the
    // source before a persons model is built on it.
    void setContacts(const ContactMap &contacts);

    // Stores or forgets a contact and reports it, as a source does.
    void addContact(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void removeContact(const QString &uri);

    // The two halves apart, so that a benchmark can time what the report
    // costs its consumers without the source's own bookkeeping.
    void insertContact(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void takeContact(const QString &uri);
    void reportContactAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    // Reports a change of a contact that was changed in place.
    void reportContactChanged(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void reportContactRemoved(const QString &uri);

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override;

private:
    ContactMap m_contacts;
    QPointer<MemoryContactsMonitor> m_monitor;
};

} // namespace AmityBench

#endif
