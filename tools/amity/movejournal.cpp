#include "movejournal.h"

#include "addressbooks.h"
#include "command.h"
#include "personssession.h"

#include <vcarddocument.h>
#include <vcardparser.h>

#include <amity/basepersonsdatasource.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/personsmodel.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AmityTool
{

namespace
{

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray toJson(const MoveJournal::Move &move)
{
    QJsonObject object;
    object.insert(QStringLiteral("contact"), move.contactUri);
    object.insert(QStringLiteral("uid"), move.uid);
    object.insert(QStringLiteral("book"), move.book);
    object.insert(QStringLiteral("person"), move.person);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool fromJson(const QByteArray &data, MoveJournal::Move *move)
{
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    move->contactUri = object.value(QLatin1String("contact")).toString();
    move->uid = object.value(QLatin1String("uid")).toString();
    move->book = object.value(QLatin1String("book")).toString();
    move->person = object.value(QLatin1String("person")).toString();
    return !move->contactUri.isEmpty() && !move->uid.isEmpty()
        && AddressBooks::isValidName(move->book);
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    auto left = size_t(data.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        next += written;
        left -= size_t(written);
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || data.size() > 64 * 1024) {
            return data;
        }
        data.append(buffer, int(got));
    }
}

// Whether the model shows @p contactUri; waits for the change a write or a
// merge started to arrive first.
void waitUntilShown(PersonsSession *session, const QString &contactUri, bool shown)
{
    session->waitFor([&] { return session->contactIndex(contactUri).isValid() == shown; },
                     PersonsSession::defaultTimeout());
}

// Joins @p copy to @p person, unless it belongs to a person already or the
// person is gone, and waits until the model shows it there: the command that
// runs after the recovery reads the person from the model, which learns of the
// merge through the event loop.
void joinPerson(PersonsSession *session, const QString &person, const QString &copy)
{
    PersonManager *store = PersonManager::instance();
    if (person.isEmpty() || !store->personUriForContact(copy).isEmpty()
        || store->contactsForPersonUri(person).isEmpty()) {
        return;
    }
    const QString joined = Amity::mergeContacts({person, copy});
    if (joined.isEmpty()) {
        return;
    }
    session->waitFor(
        [&] {
            return session->contactIndex(copy)
                       .parent()
                       .data(Amity::PersonsModel::PersonUriRole)
                       .toString()
                == joined;
        },
        PersonsSession::defaultTimeout());
}

// Whether the card @p contactUri (with the UID @p uid) is known to be gone:
// its file was read in full without it, or the file is gone from a book that
// is there. A book or file that cannot be read proves nothing.
bool isKnownGone(const QString &contactUri, const QString &uid)
{
    const QString path =
        AddressBooks::folder() + QLatin1Char('/') + AddressBooks::relativeFileOf(contactUri);
    const QFileInfo info(path);
    if (!info.exists()) {
        return QFileInfo(info.absolutePath()).isDir();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) {
        return false;
    }
    const VCardDocument document = VCardParser::parse(file.readAll());
    if (document.hasErrors()) {
        return false;
    }
    const QVector<VCard> cards = document.cards();
    return std::none_of(cards.cbegin(), cards.cend(),
                        [&uid](const VCard &card) { return card.uid() == uid; });
}

// Ends one recorded move whose process is gone; false when it can be neither
// finished nor undone now.
bool recoverMove(PersonsSession *session, const MoveJournal::Move &move)
{
    const QString copy = MoveJournal::findCard(*session, move.book, move.uid);
    const QString &original = move.contactUri;
    if (copy.isEmpty()) {
        // Stopped before its copy was written: the card is where it was.
        printNote(translate("an interrupted move of \"%1\" into \"%2\" left no copy; "
                            "nothing was moved")
                      .arg(original, move.book));
        return true;
    }
    PersonManager *store = PersonManager::instance();
    if (!session->contactIndex(original).isValid()) {
        if (!isKnownGone(original, move.uid)) {
            printError(translate("an interrupted move of \"%1\" cannot be ended while its "
                                 "file cannot be read; it is tried again on the next run")
                           .arg(original));
            return false;
        }
        // Stopped after removing the original: only the person is left to mend.
        joinPerson(session, move.person, copy);
        if (!store->personUriForContact(original).isEmpty()) {
            Amity::unmergeContact(original);
        }
        printNote(translate("finished an interrupted move of \"%1\": it is now \"%2\"")
                      .arg(original, copy));
        return true;
    }
    const QString person = store->personUriForContact(original);
    joinPerson(session, person.isEmpty() ? move.person : person, copy);
    if (MoveJournal::removeCard(original)) {
        waitUntilShown(session, original, false);
        printNote(translate("finished an interrupted move of \"%1\": it is now \"%2\"")
                      .arg(original, copy));
        return true;
    }
    if (MoveJournal::removeCard(copy)) {
        waitUntilShown(session, copy, false);
        printNote(translate("undid an interrupted move of \"%1\": the original cannot be "
                            "removed, so its copy \"%2\" was")
                      .arg(original, copy));
        return true;
    }
    printError(translate("an interrupted move of \"%1\" left a copy \"%2\"; neither can be "
                         "removed now, so it is tried again on the next run")
                   .arg(original, copy));
    return false;
}

} // namespace

MoveJournal::MoveJournal() = default;

MoveJournal::~MoveJournal()
{
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock; the record stays
    }
}

QString MoveJournal::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/moves");
}

bool MoveJournal::begin(const Move &move, QString *error)
{
    if (!QDir().mkpath(folder())) {
        *error = translate("cannot create the folder %1").arg(folder());
        return false;
    }
    // Written under a hidden name and renamed once it is complete and locked,
    // so that recovery never finds a record half written or not yet locked.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString hidden = folder() + QLatin1String("/.") + name;
    const QString path = folder() + QLatin1Char('/') + name;
    const QByteArray hiddenName = QFile::encodeName(hidden);
    const int fd = ::open(hiddenName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errnoText(errno);
        return false;
    }
    const bool ok = ::flock(fd, LOCK_EX) == 0 && writeAll(fd, toJson(move)) && ::fsync(fd) == 0
        && ::rename(hiddenName.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        *error = errnoText(errno);
        ::unlink(hiddenName.constData());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void MoveJournal::end()
{
    if (m_fd < 0) {
        return;
    }
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool MoveJournal::removeCard(const QString &contactUri)
{
    auto *source = qobject_cast<Amity::BasePersonsDataSourceV2 *>(
        Amity::PersonPluginManager::dataSource(QStringLiteral("vcard")));
    if (!source || !source->deleteContact(contactUri)) {
        return false;
    }
    PersonManager *store = PersonManager::instance();
    if (!store->personUriForContact(contactUri).isEmpty()) {
        Amity::unmergeContact(contactUri);
    }
    return true;
}

QString MoveJournal::findCard(const PersonsSession &session, const QString &book,
                              const QString &uid)
{
    const QString key = QLatin1Char('#') + QString::fromLatin1(QUrl::toPercentEncoding(uid));
    for (const QString &uri : session.allContactUris()) {
        if (uri.endsWith(key) && AddressBooks::bookOf(uri) == book) {
            return uri;
        }
    }
    return QString();
}

QVector<MoveJournal::Move> MoveJournal::unfinished()
{
    QVector<Move> moves;
    const QStringList names = QDir(folder()).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder() + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        Move move;
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0 && fromJson(readAll(fd), &move)) {
            moves.append(move);
        }
        ::close(fd);
    }
    return moves;
}

void MoveJournal::recover(PersonsSession *session)
{
    const QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    bool changed = false;
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder() + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        struct stat info;
        // A record locked by its process is a move under way; one without a
        // name any more was ended while it was opened here.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (name.startsWith(QLatin1Char('.'))) {
            // A record whose process died while writing it: its move wrote nothing.
            ::unlink(path.constData());
            ::close(fd);
            continue;
        }
        Move move;
        if (!fromJson(readAll(fd), &move)) {
            printError(translate("%1 is no record of a move; it is left as it is")
                           .arg(QFile::decodeName(path)));
            ::close(fd);
            continue;
        }
        changed = true;
        if (recoverMove(session, move)) {
            ::unlink(path.constData());
        }
        ::close(fd);
    }
    if (changed && PersonsSession::hasSessionBus()) {
        QString error;
        session->flushSessionBus(&error);
    }
}

} // namespace AmityTool
