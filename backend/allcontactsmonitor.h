#ifndef AMITY_ALLCONTACTSMONITOR_H
#define AMITY_ALLCONTACTSMONITOR_H

#include <amity/abstractcontact.h>
#include <amity/amitybackend_export.h>

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

namespace Amity
{

class AllContactsMonitorPrivate;

/**
 * Reports the whole contact set of one data source.
 *
 * Created by BasePersonsDataSource::allContactsMonitor() and shared by all its
 * consumers; it has no parent and lives as long as a QSharedPointer holds it.
 *
 * Threads: used on the thread it lives on, where its signals are emitted; a source
 * that reads on other threads hands their results to that thread first.
 */
class AMITYBACKEND_EXPORT AllContactsMonitor : public QObject
{
    Q_OBJECT
public:
    AllContactsMonitor();
    ~AllContactsMonitor() override;

    /** Every contact the monitor currently knows, by contact URI. Empty in the base class. */
    virtual QMap<QString, AbstractContact::Ptr> contacts();

    /** True once the data source has finished its first load. */
    bool isInitialFetchComplete() const;
    /** Whether the first load succeeded; meaningful only once isInitialFetchComplete(). */
    bool initialFetchSuccess() const;

Q_SIGNALS:
    /** The contact @p contactUri has new property values, given by @p contact. */
    void contactChanged(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    /** The data source has a new contact @p contact under @p contactUri. */
    void contactAdded(const QString &contactUri, const Amity::AbstractContact::Ptr &contact);
    /** The contact @p contactUri is gone from the data source. */
    void contactRemoved(const QString &contactUri);
    /** The first load has ended; @p success is false when it failed. */
    void initialFetchComplete(bool success);

protected Q_SLOTS:
    /** Records the end of the first load and emits initialFetchComplete(success). */
    void emitInitialFetchComplete(bool success);

private:
    Q_DISABLE_COPY(AllContactsMonitor)
    Q_DECLARE_PRIVATE(AllContactsMonitor)
    const std::unique_ptr<AllContactsMonitorPrivate> d_ptr;
};

} // namespace Amity

#endif
