#ifndef AMITY_DEFAULTCONTACTMONITOR_H
#define AMITY_DEFAULTCONTACTMONITOR_H

#include <amity/allcontactsmonitor.h>
#include <amity/amitybackend_export.h>
#include <amity/contactmonitor.h>

#include <QSharedPointer>

#include <memory>

class DefaultContactMonitorPrivate;

/**
 * The contact monitor every data source gets for free: it follows one URI on
 * the data source's all-contacts monitor, which it keeps alive while it exists.
 *
 * Threads: used on the thread it lives on, where its signals are emitted.
 */
class AMITYBACKEND_EXPORT DefaultContactMonitor : public Amity::ContactMonitor
{
    Q_OBJECT
public:
    /** Follows @p contactUri on @p allContactsMonitor, starting from the contact it holds now. */
    DefaultContactMonitor(const QString &contactUri,
                          const QSharedPointer<Amity::AllContactsMonitor> &allContactsMonitor);
    ~DefaultContactMonitor() override;

private Q_SLOTS:
    void onContactAdded(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    void onContactChanged(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    void onContactRemoved(const QString &contactUri);

private:
    Q_DISABLE_COPY(DefaultContactMonitor)
    Q_DECLARE_PRIVATE(DefaultContactMonitor)
    const std::unique_ptr<DefaultContactMonitorPrivate> d_ptr;
};

#endif
