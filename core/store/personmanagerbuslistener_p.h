#ifndef AMITY_PERSONMANAGERBUSLISTENER_P_H
#define AMITY_PERSONMANAGERBUSLISTENER_P_H

#include <QObject>
#include <QString>
#include <QTimer>

class PersonManager;
class PersonManagerPrivate;

// Takes in the broadcasts of every process and passes on, as the manager's
// signals, only those that name a contact and a canonical person and that the
// database holds: any process on the bus can send them, and a model that took
// in an empty, a contact or a malformed person URI as a person would show a
// row without a person or fold unrelated contacts together, while one that
// took in a well-formed but false change would differ from the database.
class PersonManagerBusListener : public QObject
{
    Q_OBJECT
public:
    // Checks the broadcasts against @p store's table and emits @p manager's signals.
    PersonManagerBusListener(PersonManager *manager, const PersonManagerPrivate *store);

public Q_SLOTS:
    // Every change is committed before it is announced, so the database holds
    // what a true announcement says, unless a later change has superseded it,
    // whose own announcement then follows. One indexed read per broadcast.
    void onContactAddedToPerson(const QString &contactUri, const QString &personUri);
    void onContactRemovedFromPerson(const QString &contactUri);

private:
    static bool isAnnouncedContact(const QString &uri);

    // The held removal, when its join came but could not be checked.
    void passHeldRemoval();
    void dropHeldRemoval();

    PersonManager *const m_manager;
    const PersonManagerPrivate *const m_store;
    // A removal that the database contradicts, waiting for its join.
    QString m_heldContact;
    QString m_heldPerson;
    // The join is sent right after the removal; a removal without one is
    // let go after this long even when nothing else is announced.
    QTimer m_heldTimer;
};

#endif
