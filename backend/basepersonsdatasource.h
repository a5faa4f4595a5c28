#ifndef AMITY_BASEPERSONSDATASOURCE_H
#define AMITY_BASEPERSONSDATASOURCE_H

#include <amity/allcontactsmonitor.h>
#include <amity/amitybackend_export.h>
#include <amity/contactmonitor.h>

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <memory>

namespace Amity
{

class BasePersonsDataSourcePrivate;

/**
 * Base class of every data source.
 *
 * The data source hands out at most one live all-contacts monitor and at most
 * one live contact monitor per contact URI; it only keeps weak references, so
 * a monitor dies with its last consumer and is created afresh on the next
 * request. The scheme of every contact URI equals dataSourceId().
 *
 * A data-source plug-in implements dataSourceId() and createAllContactsMonitor(),
 * returning an AllContactsMonitor subclass that answers contacts(), reports
 * changes through its signals and calls emitInitialFetchComplete() once its
 * first load is done. It declares itself with AMITY_PLUGIN_CLASS_WITH_JSON
 * (<amity/pluginfactory.h>) and is built with amity_add_plugin(... NAMESPACE amity/datasource).
 *
 * Threads: made and used on one thread, normally the main thread, where its
 * monitors live too.
 */
class AMITYBACKEND_EXPORT BasePersonsDataSource : public QObject
{
    Q_OBJECT
public:
    /** @p args is the plug-in argument list; the base class does not use it. */
    explicit BasePersonsDataSource(QObject *parent = nullptr,
                                   const QVariantList &args = QVariantList());
    ~BasePersonsDataSource() override;

    /** The identifier of this source, and the scheme of its contact URIs. */
    virtual QString dataSourceId() const = 0;

    /** The shared monitor of all contacts, created when none is alive. */
    QSharedPointer<AllContactsMonitor> allContactsMonitor();
    /** The shared monitor of one contact, created when none is alive for @p contactUri. */
    QSharedPointer<ContactMonitor> contactMonitor(const QString &contactUri);

protected:
    /** Returns a new monitor; ownership passes to the caller. Must not return null. */
    virtual AllContactsMonitor *createAllContactsMonitor() = 0;
    /**
     * Returns a new monitor for @p contactUri; ownership passes to the caller.
     * The default is a DefaultContactMonitor on allContactsMonitor().
     */
    virtual ContactMonitor *createContactMonitor(const QString &contactUri);

private:
    Q_DISABLE_COPY(BasePersonsDataSource)
    Q_DECLARE_PRIVATE(BasePersonsDataSource)
    const std::unique_ptr<BasePersonsDataSourcePrivate> d_ptr;
};

/**
 * A data source that can also create and delete contacts.
 *
 * Threads: as BasePersonsDataSource, on one thread.
 */
class AMITYBACKEND_EXPORT BasePersonsDataSourceV2 : public BasePersonsDataSource
{
    Q_OBJECT
public:
    /** Creates the data source; @p args are the plug-in arguments, unused by the base class. */
    explicit BasePersonsDataSourceV2(QObject *parent = nullptr,
                                     const QVariantList &args = QVariantList());
    ~BasePersonsDataSourceV2() override;

    /** Creates a contact from @p properties (key to value); true on success. */
    virtual bool addContact(const QVariantMap &properties) = 0;
    /** Deletes the contact @p contactUri; true on success. */
    virtual bool deleteContact(const QString &contactUri) = 0;

private:
    Q_DISABLE_COPY(BasePersonsDataSourceV2)
};

} // namespace Amity

#endif
