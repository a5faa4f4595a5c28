#ifndef AMITYTEST_FAKECONTACT_H
#define AMITYTEST_FAKECONTACT_H

#include <amity/abstractcontact.h>

#include <QVariantMap>

// A contact that answers the properties it was given, and nothing else.
class FakeContact : public Amity::AbstractContact
{
public:
    explicit FakeContact(const QVariantMap &properties = {})
        : m_properties(properties)
    {
    }

    QVariant customProperty(const QString &key) const override
    {
        return m_properties.value(key);
    }

    // A contact named @p name; an invalid @p name gives a contact without a name.
    static Amity::AbstractContact::Ptr named(const QVariant &name)
    {
        QVariantMap properties;
        if (name.isValid()) {
            properties.insert(Amity::AbstractContact::NameProperty, name);
        }
        return Amity::AbstractContact::Ptr(new FakeContact(properties));
    }

private:
    const QVariantMap m_properties;
};

#endif
