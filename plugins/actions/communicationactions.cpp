/*
 * Collects a person's e-mail addresses and phone numbers, removes repeats and makes one action for
 * each entry that yields a valid URL. The two static collectors only gather and compare;
 * actionsForPerson() does the final filtering.
 */
#include "communicationactions.h"

#include "audiocallaction.h"
#include "propertystrings.h"
#include "sendemailaction.h"

#include <amity/abstractcontact.h>
#include <amity/persondata.h>
#include <amity/pluginfactory.h>

#include <QSet>

using AmityPluginSupport::propertyStrings;

CommunicationActions::CommunicationActions(QObject *parent, const QVariantList &args)
    : Amity::AbstractPersonAction(parent)
{
    Q_UNUSED(args)
}

QStringList CommunicationActions::emailAddresses(const Amity::PersonData &data)
{
    QStringList addresses = propertyStrings(data.allEmails());
    if (addresses.isEmpty()) {
        addresses = propertyStrings(data.email());
    }
    // The same address in two cards of one person is one action. Addresses
    // compare without regard to case.
    QStringList unique;
    // The set answers whether a key was met before, while the list keeps the order. Of two
    // spellings that differ only in case, the first survives as written.
    QSet<QString> seen;
    for (const QString &address : qAsConst(addresses)) {
        const QString key = address.toCaseFolded();
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.append(address);
        }
    }
    return unique;
}

QStringList CommunicationActions::phoneNumbers(const Amity::PersonData &data)
{
    const QStringList numbers =
        AmityPluginSupport::personStrings(data, Amity::AbstractContact::AllPhoneNumbersProperty,
                                          Amity::AbstractContact::PhoneNumberProperty);
    // "+1 555 0100" and "+1-555-0100" dial the same number.
    QStringList unique;
    QSet<QString> seen;
    for (const QString &number : qAsConst(numbers)) {
        // The key is the dialable URL, but the number is kept as the person's data spells it.
        // Numbers without a digit all share the key of an invalid URL, so at most one of them
        // remains, and actionsForPerson() then skips it.
        const QString key = AudioCallAction::telUrl(number).toString();
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.append(number);
        }
    }
    return unique;
}

QList<QAction *> CommunicationActions::actionsForPerson(const Amity::PersonData &data,
                                                        QObject *parent) const
{
    QList<QAction *> actions;
    for (const QString &address : emailAddresses(data)) {
        // Checked before construction, so that no action is made for an entry that has nothing to
        // open.
        if (SendEmailAction::mailtoUrl(address).isValid()) {
            actions.append(new SendEmailAction(address, parent));
        }
    }
    for (const QString &number : phoneNumbers(data)) {
        if (AudioCallAction::telUrl(number).isValid()) {
            actions.append(new AudioCallAction(number, parent));
        }
    }
    return actions;
}

AMITY_PLUGIN_CLASS_WITH_JSON(CommunicationActions, "communicationactions.json")

#include "communicationactions.moc"
