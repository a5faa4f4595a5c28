/*
 * Gets, stores and removes account passwords, either by running the account's shell command or by
 * calling libsecret through function pointers resolved at run time. Work with the service starts
 * from secretLibrary(), which loads the libraries once and shares the result. Lookup, store and
 * clear name an entry by the same schema and the same account and user pair, so they must stay in
 * step. Errors from the library are turned into text and released by takeError().
 */
#include "carddavcredentials.h"

#include "carddavcache.h"

#include <amity/translation.h>

#include <QLibrary>
#include <QProcess>

namespace
{

// The parts of libsecret's C interface that are used, declared here so that
// the library is needed only where it is installed; the layouts are those of
// libsecret 0.18 and later, whose interface is stable.
struct SecretSchemaAttribute
{
    const char *name;
    int type; // SECRET_SCHEMA_ATTRIBUTE_STRING = 0
};

struct SecretSchema
{
    const char *name;
    int flags; // SECRET_SCHEMA_NONE = 0
    // The fixed length sets the offsets of the fields behind it, so it must match the library's
    // own struct even though schema() fills just two entries.
    SecretSchemaAttribute attributes[32];
    int reserved;
    void *reserved1;
    void *reserved2;
    void *reserved3;
    void *reserved4;
    void *reserved5;
    void *reserved6;
    void *reserved7;
};

struct GError
{
    quint32 domain;
    int code;
    char *message;
};

typedef char *(*LookupFunction)(const SecretSchema *, void *, GError **, ...);
typedef int (*StoreFunction)(const SecretSchema *, const char *, const char *, const char *, void *,
                             GError **, ...);
typedef int (*ClearFunction)(const SecretSchema *, void *, GError **, ...);
typedef void (*FreeFunction)(char *);
typedef void (*ErrorFreeFunction)(GError *);

struct SecretLibrary
{
    LookupFunction lookup = nullptr;
    StoreFunction store = nullptr;
    ClearFunction clear = nullptr;
    FreeFunction free = nullptr;
    ErrorFreeFunction errorFree = nullptr;

    bool isValid() const
    {
        return lookup && store && clear && free && errorFree;
    }
};

const SecretLibrary &secretLibrary()
{
    // Runs once per process: a failed load is remembered as well, so libsecret installed later is
    // noticed only after a restart. The QLibrary objects are local, but destroying them does not
    // unload the libraries, so the pointers stay usable.
    static const SecretLibrary library = [] {
        SecretLibrary loaded;
        QLibrary secret(QStringLiteral("secret-1"), 0);
        QLibrary glib(QStringLiteral("glib-2.0"), 0);
        if (!secret.load() || !glib.load()) {
            return loaded;
        }
        loaded.lookup =
            reinterpret_cast<LookupFunction>(secret.resolve("secret_password_lookup_sync"));
        loaded.store =
            reinterpret_cast<StoreFunction>(secret.resolve("secret_password_store_sync"));
        loaded.clear =
            reinterpret_cast<ClearFunction>(secret.resolve("secret_password_clear_sync"));
        loaded.free = reinterpret_cast<FreeFunction>(secret.resolve("secret_password_free"));
        loaded.errorFree = reinterpret_cast<ErrorFreeFunction>(glib.resolve("g_error_free"));
        return loaded;
    }();
    return library;
}

// Names and types the attributes that identify an entry; the null name ends the list. Passwords
// are found again by these names, so renaming one leaves those already stored out of reach.
const SecretSchema *schema()
{
    static const SecretSchema schema = {"org.amity.CardDav",
                                        0,
                                        {{"account", 0}, {"user", 0}, {nullptr, 0}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Takes ownership of the error and frees it after copying its message; null gives an empty string,
// which password() reads as "no entry".
QString takeError(GError *error)
{
    if (!error) {
        return QString();
    }
    const QString message = QString::fromUtf8(error->message);
    secretLibrary().errorFree(error);
    return message;
}

} // namespace

bool CardDavCredentials::hasSecretService()
{
    return secretLibrary().isValid();
}

bool CardDavCredentials::password(const CardDavAccount &account, QString *password, QString *error)
{
    password->clear();
    // A command takes precedence and there is no fallback: if it fails, the Secret Service is not
    // asked.
    if (!account.passwordCommand.isEmpty()) {
        QProcess command;
        command.setProcessChannelMode(QProcess::SeparateChannels);
        command.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), account.passwordCommand});
        // False for a command that cannot start as well as for one still running after 60000 ms;
        // the calling thread is blocked meanwhile.
        if (!command.waitForFinished(CommandTimeout) || command.exitStatus() != QProcess::NormalExit
            || command.exitCode() != 0) {
            command.kill();
            QString reason = QString::fromLocal8Bit(command.readAllStandardError()).trimmed();
            if (reason.isEmpty()) {
                // kill() does not wait, so a command that timed out is still seen as running here.
                // One that ends with status 3 and prints no error gives "exit status 3".
                reason = command.state() != QProcess::NotRunning
                        || command.exitStatus() != QProcess::NormalExit
                    ? Amity::translate("it did not finish")
                    : Amity::translate("exit status %1").arg(command.exitCode());
            }
            *error =
                Amity::translate("The password command of %1 failed: %2").arg(account.name, reason);
            return false;
        }
        const QByteArray output = command.readAllStandardOutput();
        *password = QString::fromUtf8(output.left(output.indexOf('\n')));
        return true;
    }
    // Without a user there is nothing to look up: this is a success with an empty password.
    if (account.user.isEmpty()) {
        return true;
    }
    const SecretLibrary &library = secretLibrary();
    if (!library.isValid()) {
        *error = Amity::translate("%1 has no password command, and the Secret Service (libsecret) "
                                  "is not installed")
                     .arg(account.name);
        return false;
    }
    GError *failure = nullptr;
    const QByteArray name = account.name.toUtf8();
    const QByteArray user = account.user.toUtf8();
    char *secret = library.lookup(schema(), nullptr, &failure, "account", name.constData(), "user",
                                  user.constData(), nullptr);
    // Null means either no entry, with failure left null, or a real error, with failure set.
    if (!secret) {
        const QString reason = takeError(failure);
        *error = reason.isEmpty()
            ? Amity::translate("The Secret Service holds no password for %1").arg(account.name)
            : Amity::translate("The Secret Service gave no password for %1: %2")
                  .arg(account.name, reason);
        return false;
    }
    *password = QString::fromUtf8(secret);
    library.free(secret);
    return true;
}

bool CardDavCredentials::storeSecret(const CardDavAccount &account, const QString &password,
                                     QString *error)
{
    const SecretLibrary &library = secretLibrary();
    if (!library.isValid()) {
        *error = Amity::translate("The Secret Service (libsecret) is not installed");
        return false;
    }
    GError *failure = nullptr;
    const QByteArray name = account.name.toUtf8();
    const QByteArray user = account.user.toUtf8();
    const QByteArray label = "Amity CardDAV account " + name;
    const QByteArray secret = password.toUtf8();
    // The null after the schema selects the default collection. An entry with the same account and
    // user is replaced.
    if (!library.store(schema(), nullptr, label.constData(), secret.constData(), nullptr, &failure,
                       "account", name.constData(), "user", user.constData(), nullptr)) {
        *error = Amity::translate("The Secret Service did not store the password: %1")
                     .arg(takeError(failure));
        return false;
    }
    return true;
}

void CardDavCredentials::removeSecret(const CardDavAccount &account)
{
    const SecretLibrary &library = secretLibrary();
    // password() does not consult the service for such accounts, so their entries are left alone.
    if (!library.isValid() || account.user.isEmpty() || !account.passwordCommand.isEmpty()) {
        return;
    }
    GError *failure = nullptr;
    const QByteArray name = account.name.toUtf8();
    const QByteArray user = account.user.toUtf8();
    library.clear(schema(), nullptr, &failure, "account", name.constData(), "user",
                  user.constData(), nullptr);
    // The message is dropped, but the call is still needed to free the error.
    takeError(failure);
}
