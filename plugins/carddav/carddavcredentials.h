#ifndef AMITY_CARDDAVCREDENTIALS_H
#define AMITY_CARDDAVCREDENTIALS_H

#include <QString>

struct CardDavAccount;

/**
 * Where an account's password comes from; Amity never writes it anywhere
 * itself. Either a password command (its first line of output, as
 * "pass show …" gives it) or the desktop's Secret Service through libsecret,
 * which is loaded when first needed and is optional: without it, or without
 * a running service, only password commands work.
 */
class CardDavCredentials
{
public:
    /**
     * The password of @p account: from its password command, else from the
     * Secret Service when the account has a user, else empty. False, with
     * @p error saying why, when the command fails or the service has none.
     */
    static bool password(const CardDavAccount &account, QString *password, QString *error);

    /** Whether libsecret could be loaded (a service may still not be running). */
    static bool hasSecretService();
    /** Stores @p password for @p account in the Secret Service. */
    static bool storeSecret(const CardDavAccount &account, const QString &password, QString *error);
    /** Removes the account's password from the Secret Service, if it is there. */
    static void removeSecret(const CardDavAccount &account);

    /** The longest a password command may take, in milliseconds. */
    static const int CommandTimeout = 60000;
};

#endif
