#ifndef AMITY_CONTACTMONITOR_H
#define AMITY_CONTACTMONITOR_H

#include <amity/abstractcontact.h>
#include <amity/amitybackend_export.h>

#include <QObject>
#include <QString>

#include <memory>

namespace Amity
{

class ContactMonitorPrivate;

/**
 * Follows one contact, named by its contact URI.
 *
 * contact() is null while the contact does not exist (not yet or no longer).
 * Monitors have no parent: BasePersonsDataSource::contactMonitor() hands them
 * out through shared pointers.
 *
 * Threads: used on the thread it lives on, where its signals are emitted.
 */
class AMITYBACKEND_EXPORT ContactMonitor : public QObject
{
    Q_OBJECT
public:
    /** Creates a monitor for the contact @p contactUri, with no contact yet. */
    explicit ContactMonitor(const QString &contactUri);
    ~ContactMonitor() override;

    /** The URI of the followed contact. */
    QString contactUri() const;
    /** The contact as it is now; null while it does not exist. */
    AbstractContact::Ptr contact() const;

Q_SIGNALS:
    /** The contact was changed, appeared or went away; read contact() again. */
    void contactChanged();

protected:
    /** Replaces the current contact (null means absent) and always emits contactChanged(). */
    void setContact(const AbstractContact::Ptr &contact);

private:
    Q_DISABLE_COPY(ContactMonitor)
    Q_DECLARE_PRIVATE(ContactMonitor)
    const std::unique_ptr<ContactMonitorPrivate> d_ptr;
};

} // namespace Amity

#endif
