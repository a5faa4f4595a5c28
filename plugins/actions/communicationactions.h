#ifndef AMITY_COMMUNICATIONACTIONS_H
#define AMITY_COMMUNICATIONACTIONS_H

#include <amity/abstractpersonaction.h>

#include <QStringList>
#include <QVariantList>

/**
 * The action plug-in: one "Send e-mail" action per e-mail address of a person
 * and one "Call" action per phone number, addresses first, each in the
 * person's order and without repeats.
 */
class CommunicationActions : public Amity::AbstractPersonAction
{
    Q_OBJECT
public:
    CommunicationActions(QObject *parent, const QVariantList &args);

    QList<QAction *> actionsForPerson(const Amity::PersonData &data,
                                      QObject *parent) const override;

    /** The person's phone numbers: every number, or the preferred one when the source has no list.
     */
    static QStringList phoneNumbers(const Amity::PersonData &data);
    /** The person's e-mail addresses: every address, or the preferred one when the source has no
     * list. */
    static QStringList emailAddresses(const Amity::PersonData &data);
};

#endif
