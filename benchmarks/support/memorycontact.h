#ifndef AMITY_MEMORYCONTACT_H
#define AMITY_MEMORYCONTACT_H

#include <amity/abstractcontact.h>

#include <QString>

namespace AmityBench
{

// A contact that lives only in memory, as lean as a real data source's record:
// three fixed properties, answered without a property map.
class MemoryContact : public Amity::AbstractContact
{
public:
    MemoryContact(const QString &name, const QString &email, const QString &phoneNumber);
    ~MemoryContact() override;

    QVariant customProperty(const QString &key) const override;

    QString name() const;
    // Changes the contact in place, as a data source does before it reports
    // contactChanged with the same object.
    void setName(const QString &name);

private:
    QString m_name;
    QString m_email;
    QString m_phoneNumber;
};

} // namespace AmityBench

#endif
