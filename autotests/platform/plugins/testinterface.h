#ifndef AMITY_TESTINTERFACE_H
#define AMITY_TESTINTERFACE_H

// An interface class compiled into both a test plug-in and the test itself,
// so that each has its own copy of the meta-object.

#include <QObject>
#include <QVariant>

class TestInterface : public QObject
{
    Q_OBJECT
public:
    explicit TestInterface(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    virtual QString greeting() const = 0;
};

#endif
