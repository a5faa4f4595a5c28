#ifndef AMITY_ABSTRACTPERSONACTION_H
#define AMITY_ABSTRACTPERSONACTION_H

#include <amity/amitybackend_export.h>

#include <QList>
#include <QObject>

class QAction;

namespace Amity
{

class PersonData;

/**
 * Base class of action plug-ins: the actions a plug-in offers for one person.
 *
 * Threads: made and used on the GUI thread, as the actions it creates.
 */
class AMITYBACKEND_EXPORT AbstractPersonAction : public QObject
{
    Q_OBJECT
public:
    /** Creates the plug-in object, a child of @p parent. */
    explicit AbstractPersonAction(QObject *parent = nullptr);
    ~AbstractPersonAction() override;

    /** The actions offered for @p data, each a child of @p parent. */
    virtual QList<QAction *> actionsForPerson(const PersonData &data, QObject *parent) const = 0;

private:
    Q_DISABLE_COPY(AbstractPersonAction)
};

} // namespace Amity

#endif
