/*
 * Passes each call on to the base class under the benchmarks' own names. Storing a contact and
 * reporting it are separate calls here, so a caller that uses the halves must pair them itself.
 */
#include "memorydatasource.h"

namespace AmityBench
{

// The constructor hands this to the base class, so no source may be constructed during the static
// initialisation of another translation unit.
const QString MemoryDataSource::Id = QStringLiteral("mem");

MemoryDataSource::MemoryDataSource()
    : AmityTest::FakeContactSource(Id)
{
}

MemoryDataSource::~MemoryDataSource() = default;

void MemoryDataSource::setContacts(const ContactMap &contacts)
{
    setContactsQuietly(contacts);
}

void MemoryDataSource::addContact(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    insertContactObject(uri, contact);
}

void MemoryDataSource::insertContact(const QString &uri, const Amity::AbstractContact::Ptr &contact)
{
    insertContactQuietly(uri, contact);
}

void MemoryDataSource::takeContact(const QString &uri)
{
    takeContactQuietly(uri);
}

void MemoryDataSource::reportContactAdded(const QString &uri,
                                          const Amity::AbstractContact::Ptr &contact)
{
    reportAdded(uri, contact);
}

void MemoryDataSource::reportContactChanged(const QString &uri,
                                            const Amity::AbstractContact::Ptr &contact)
{
    reportChangedWith(uri, contact);
}

void MemoryDataSource::reportContactRemoved(const QString &uri)
{
    reportRemoved(uri);
}

} // namespace AmityBench
