#ifndef AMITY_EXAMPLEDATASOURCE_H
#define AMITY_EXAMPLEDATASOURCE_H

#include <amity/basepersonsdatasource.h>

#include <memory>

class ExampleDataSourcePrivate;

// A data source whose contacts live in memory. Contact URIs are
// "example:<n>", so the scheme equals the source's id.
class ExampleDataSource : public Amity::BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    ExampleDataSource(QObject *parent, const QVariantList &args);
    ~ExampleDataSource() override;

    QString dataSourceId() const override;
    bool addContact(const QVariantMap &properties) override;
    bool deleteContact(const QString &contactUri) override;

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override;

private:
    const std::unique_ptr<ExampleDataSourcePrivate> d;
};

#endif
