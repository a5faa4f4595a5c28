#ifndef AMITY_COUNTEDSOURCE_H
#define AMITY_COUNTEDSOURCE_H

#include "fakecontactsource.h"

#include <QCoreApplication>
#include <QVariant>

// A test plug-in's data source that counts its constructions and destructions
// in the application properties "<name>.constructed" and "<name>.destroyed",
// where the test, which cannot see the plug-in's code, reads them.
class CountedSource : public AmityTest::EmptyContactSource
{
public:
    CountedSource(const QString &id, const char *name)
        : AmityTest::EmptyContactSource(id)
        , m_name(name)
    {
        setObjectName(QLatin1String(name));
        bump(".constructed");
    }
    ~CountedSource() override
    {
        bump(".destroyed");
    }

private:
    void bump(const char *suffix)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        const QByteArray key = QByteArray(m_name) + suffix;
        app->setProperty(key.constData(), app->property(key.constData()).toInt() + 1);
    }

    const char *m_name;
};

#endif
