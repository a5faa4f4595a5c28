#ifndef AMITY_TESTDATASOURCES_H
#define AMITY_TESTDATASOURCES_H

#include <amity/allcontactsmonitor.h>
#include <amity/basepersonsdatasource.h>

#include <QStringList>

// A data source with a fixed identifier and no contacts.
class FixedSource : public Amity::BasePersonsDataSource
{
public:
    explicit FixedSource(const QString &id)
        : m_id(id)
    {
    }
    QString dataSourceId() const override
    {
        return m_id;
    }

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        return new Amity::AllContactsMonitor;
    }

private:
    QString m_id;
};

// A data source that can create and delete contacts, answering every request
// with @p answer and remembering what it was asked.
class EditableSource : public Amity::BasePersonsDataSourceV2
{
public:
    EditableSource(const QString &id, bool answer)
        : m_id(id)
        , m_answer(answer)
    {
    }
    QString dataSourceId() const override
    {
        return m_id;
    }
    bool addContact(const QVariantMap &properties) override
    {
        added << properties;
        return m_answer;
    }
    bool deleteContact(const QString &contactUri) override
    {
        deleted << contactUri;
        return m_answer;
    }

    QList<QVariantMap> added;
    QStringList deleted;

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override
    {
        return new Amity::AllContactsMonitor;
    }

private:
    QString m_id;
    bool m_answer;
};

#endif
