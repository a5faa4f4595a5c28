#ifndef AMITY_MEMORYDATASOURCE_H
#define AMITY_MEMORYDATASOURCE_H

#include "fakecontactsource.h"

#include <QMap>

namespace AmityBench
{

using ContactMap = QMap<QString, Amity::AbstractContact::Ptr>;

// The benchmarks' data source "mem": the tests' in-memory source, whose
// all-contacts monitor has finished its first fetch as soon as it exists, under
// the names the benchmarks use. Every change made through it is reported
// through that monitor exactly as a real source reports its own changes.
class MemoryDataSource : public AmityTest::FakeContactSource
{
public:
    static const QString Id;

    MemoryDataSource();
    ~MemoryDataSource() override;

    // Replaces the whole set without reporting anything: for preparing the
    // source before a persons model is built on it.
    void setContacts(const ContactMap &contacts);

    // Stores a contact and reports it, as a source does; removeContact() forgets
    // one and reports that.
    void addContact(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    using AmityTest::FakeContactSource::addContact;

    // The two halves apart, so that a benchmark can time what the report
    // costs its consumers without the source's own bookkeeping.
    void insertContact(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void takeContact(const QString &uri);
    void reportContactAdded(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    // Reports a change of a contact that was changed in place.
    void reportContactChanged(const QString &uri, const Amity::AbstractContact::Ptr &contact);
    void reportContactRemoved(const QString &uri);
};

} // namespace AmityBench

#endif
