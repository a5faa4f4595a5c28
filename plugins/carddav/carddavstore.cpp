/*
 * Keeps one contact object per served card, indexed by URI, in step with the cache in both
 * directions. A sync rewrites the stamp file, whose watcher starts a short timer that runs
 * reload(); this compares the served cards with m_contacts and emits signals for the differences.
 * Local edits, additions and deletions go to the cache first, then to the history, then to
 * m_contacts, and last to the signals, so listeners find the new state already in place. While
 * there is no cache file, a folder watcher waits for it instead.
 */
#include "carddavstore.h"

#include "carddav_debug.h"
#include "vcard.h"
#include "vcardfields.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <amity/history.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace
{

QString encoded(const QString &part)
{
    // Escapes a slash inside a part too, so that splitUri() can split on slashes: the book "a/b"
    // becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

QString decoded(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toLatin1());
}

QByteArray textOf(const VCard &card)
{
    // An untouched card keeps its original bytes instead of being written anew.
    return card.isModified() ? VCardWriter::write(card) : card.rawText();
}

bool isOneShotProcess()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && application->property("amityOneShot").toBool();
}

// A card's name on the server, from its UID where that is a safe file name.
QString resourceFor(const QString &uid)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9@._-]{1,100}$"));
    // The UID "ada-1" gives "ada-1.vcf"; "a/b" does not match and gets a random name.
    const QString base =
        safe.match(uid).hasMatch() ? uid : QUuid::createUuid().toString(QUuid::WithoutBraces);
    return base + QLatin1String(".vcf");
}

} // namespace

CardDavStore::CardDavStore(const QString &cachePath, QObject *parent)
    : QObject(parent)
    , m_cache(std::make_unique<CardDavCache>(cachePath))
{
    // Without a copy there is no account yet: nothing to serve, and no file is
    // made for it; the copy is opened once an account brings it.
    if (!QFile::exists(cachePath)) {
        // Counts as valid although the cache is not open: m_contacts is empty, so edits and
        // deletions stop at the lookup, and addCard() opens the cache itself.
        m_valid = true;
        if (!isOneShotProcess()) {
            waitForCache();
        }
        return;
    }
    m_valid = m_cache->open();
    if (m_valid) {
        reload();
        if (!isOneShotProcess()) {
            watch();
        }
    }
}

void CardDavStore::waitForCache()
{
    // The nearest folder on the way to the copy that exists, watched until the copy appears.
    QString folder = QFileInfo(m_cache->path()).absolutePath();
    // Climbs to the first existing folder and ends at the root, which is its own parent. With /a
    // existing but not /a/b, a copy at /a/b/c.db makes /a the watched folder.
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder) {
        folder = QFileInfo(folder).absolutePath();
    }
    if (!m_folderWatcher) {
        m_folderWatcher = new QFileSystemWatcher(this);
        connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            if (!QFile::exists(m_cache->path())) {
                waitForCache(); // a folder on the way appeared: watch the next one
                return;
            }
            // Not deleted here: this runs inside the watcher's own signal.
            m_folderWatcher->deleteLater();
            // Cleared at once, since deleteLater() leaves the old object alive until the event
            // loop runs.
            m_folderWatcher = nullptr;
            if (m_cache->open()) {
                reload();
                watch();
            }
        });
    }
    const QStringList watched = m_folderWatcher->directories();
    // Only the nearest folder stays watched; the ones from earlier rounds are dropped.
    if (!watched.isEmpty()) {
        m_folderWatcher->removePaths(watched);
    }
    m_folderWatcher->addPath(folder);
}

CardDavStore::~CardDavStore() = default;

QString CardDavStore::scheme()
{
    return QStringLiteral("carddav");
}

QString CardDavStore::contactUri(const QString &account, const QString &book,
                                 const QString &resource)
{
    // "Work", "My Friends" and "ada.vcf" give "carddav:/Work/My%20Friends/ada.vcf".
    return scheme() + QLatin1String(":/") + encoded(account) + u'/' + encoded(book) + u'/'
        + encoded(resource);
}

bool CardDavStore::splitUri(const QString &contactUri, QString *account, QString *book,
                            QString *resource)
{
    const QString prefix = scheme() + QLatin1String(":/");
    if (!contactUri.startsWith(prefix)) {
        return false;
    }
    const QStringList parts = contactUri.mid(prefix.size()).split(u'/');
    // Exactly three non-empty parts are accepted, checked before decoding;
    // "carddav:/Work//ada.vcf" fails, with the outputs untouched.
    if (parts.size() != 3 || parts.contains(QString())) {
        return false;
    }
    *account = decoded(parts.at(0));
    *book = decoded(parts.at(1));
    *resource = decoded(parts.at(2));
    return true;
}

bool CardDavStore::isValid() const
{
    return m_valid;
}

CardDavCache *CardDavStore::cache() const
{
    return m_cache.get();
}

QMap<QString, Amity::AbstractContact::Ptr> CardDavStore::contacts() const
{
    QMap<QString, Amity::AbstractContact::Ptr> result;
    for (auto it = m_contacts.cbegin(); it != m_contacts.cend(); ++it) {
        // Refers to the stored object itself, so callers see later setText() updates.
        result.insert(it.key(), Amity::AbstractContact::Ptr(it->data()));
    }
    return result;
}

CardDavContact *CardDavStore::contact(const QString &contactUri) const
{
    const auto it = m_contacts.constFind(contactUri);
    return it == m_contacts.cend() ? nullptr : it->data();
}

void CardDavStore::watch()
{
    QFile stamp(m_cache->stampPath());
    // A file watcher cannot watch a path that does not exist, so an empty stamp is made first.
    if (!stamp.exists() && stamp.open(QIODevice::WriteOnly)) {
        stamp.close();
    }
    m_watcher = new QFileSystemWatcher(this);
    auto *debounce = new QTimer(this);
    debounce->setSingleShot(true);
    // A sync rewrites the stamp once per run; a short wait folds bursts of runs together.
    debounce->setInterval(100);
    connect(debounce, &QTimer::timeout, this, &CardDavStore::reload);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            [this, debounce](const QString &path) {
                // The watcher forgets a file that was deleted or replaced by a new one; without
                // adding it again, the first such rewrite would be the last one noticed.
                if (!m_watcher->files().contains(path) && QFile::exists(path)) {
                    m_watcher->addPath(path);
                }
                // Restarts the wait: signals at 0 and 60 ms give one reload at about 160 ms.
                debounce->start();
            });
    m_watcher->addPath(m_cache->stampPath());
}

void CardDavStore::reload()
{
    if (!m_cache->isOpen()) {
        return;
    }
    const QVector<CardDavCache::ServedCard> served = m_cache->servedCards();
    QSet<QString> seen;
    seen.reserve(served.size());
    for (const CardDavCache::ServedCard &card : served) {
        const QString uri = contactUri(card.account, card.book, card.resource);
        seen.insert(uri);
        if (CardDavContact *existing = contact(uri)) {
            // Equal text emits nothing, so a reload after this object's own edit, which already
            // set the text, stays silent.
            if (existing->text() != card.text) {
                existing->setText(card.text);
                Q_EMIT contactChanged(uri, Amity::AbstractContact::Ptr(existing));
            }
            continue;
        }
        QExplicitlySharedDataPointer<CardDavContact> created(
            new CardDavContact(this, uri, card.text));
        m_contacts.insert(uri, created);
        Q_EMIT contactAdded(uri, Amity::AbstractContact::Ptr(created.data()));
    }
    // keys() gives a copy, so entries can be removed while looping.
    const QStringList known = m_contacts.keys();
    for (const QString &uri : known) {
        if (!seen.contains(uri)) {
            m_contacts.remove(uri);
            Q_EMIT contactRemoved(uri);
        }
    }
}

bool CardDavStore::findCard(const QString &contactUri, CardDavCard *card)
{
    QString account;
    QString bookName;
    QString resource;
    if (!splitUri(contactUri, &account, &bookName, &resource)) {
        return false;
    }
    const QVector<CardDavBook> books = m_cache->books(account);
    for (const CardDavBook &book : books) {
        if (book.name == bookName) {
            return m_cache->card(book.id, resource, card);
        }
    }
    return false;
}

// Every local change is recorded in the history right after it is written,
// under the card's URI, so that undo can put the local copy back (and the
// next sync then sends that).
bool CardDavStore::writeCard(const CardDavCard &card)
{
    if (!m_cache->saveCard(card)) {
        return false;
    }
    // Only after a successful save. Recording in the history is left to the callers, which have
    // the text before and after.
    m_cache->notifyChanged();
    return true;
}

bool CardDavStore::editContact(const QString &contactUri, const QString &key, const QVariant &value)
{
    CardDavContact *target = contact(contactUri);
    CardDavCard stored;
    if (!target || !findCard(contactUri, &stored)) {
        qCWarning(CARDDAV_LOG) << "Not changing" << contactUri << ": no such card";
        return false;
    }
    if (stored.text != target->text()) {
        // A sync changed the card meanwhile: an edit is never made on top of a
        // version the user has not seen.
        qCWarning(CARDDAV_LOG) << "Not changing" << contactUri
                               << ": it changed in the meantime; read it again";
        reload();
        return false;
    }
    // Edits are made on a copy, so a refusal below leaves the contact as it was.
    VCard card = target->card();
    if (key == Amity::AbstractContact::VCardProperty) {
        QByteArray data = value.toString().toUtf8();
        if (!data.endsWith('\n')) {
            data += card.lineEnding();
        }
        VCard replacement;
        QString error;
        // A value of another type is refused even if it converts to a string.
        if (value.userType() != QMetaType::QString
            || !VCardParser::parseSingleCard(data, &replacement, &error)) {
            qCWarning(CARDDAV_LOG) << "Not replacing the card" << contactUri << ":" << error;
            return false;
        }
        // The UID identifies the card, so a replacement may change everything else but not this.
        if (replacement.uid() != card.uid()) {
            qCWarning(CARDDAV_LOG) << "Not replacing the card" << contactUri << ": its UID"
                                   << card.uid() << "would change to" << replacement.uid();
            return false;
        }
        card = replacement;
    } else if (!card.isValid() || !VCardFields::writableKeys().contains(key)
               || !VCardFields::write(&card, key, value)) {
        qCWarning(CARDDAV_LOG) << "Not changing" << contactUri << ": cannot store" << value << "as"
                               << key;
        return false;
    }
    const QByteArray text = textOf(card);
    // No difference counts as success, but with no write, history entry or signal.
    if (text == stored.text) {
        return true;
    }
    const QByteArray before = stored.text;
    stored.text = text;
    // An edit after a merge is the user's answer to its clashes.
    stored.conflicts.clear();
    // An Added card stays Added: it is not on the server yet, and deleteContact() relies on the
    // state to drop it outright.
    if (stored.state == CardDavState::Synced) {
        stored.state = CardDavState::Edited;
    }
    if (!writeCard(stored)) {
        return false;
    }
    Amity::History::recordCardChange(contactUri, contactUri, &before, &text);
    target->setText(text);
    Q_EMIT contactChanged(contactUri, Amity::AbstractContact::Ptr(target));
    return true;
}

QString CardDavStore::addCard(const VCard &given, const QString &bookSpec)
{
    if (!m_cache->isOpen() && !m_cache->open()) {
        return QString();
    }
    // "Work/Friends" gives account "Work" and book "Friends"; "Friends" alone leaves the account
    // empty. Only the first slash separates, so "Work/a/b" means the book "a/b".
    const qsizetype slash = bookSpec.indexOf(u'/');
    const QString accountName = slash >= 0 ? bookSpec.left(slash) : QString();
    const QString bookName = slash >= 0 ? bookSpec.mid(slash + 1) : bookSpec;
    QVector<CardDavBook> candidates;
    const QVector<CardDavBook> books = m_cache->books(accountName);
    for (const CardDavBook &book : books) {
        // An empty book name matches each book, which leaves exactly one candidate if only one
        // exists.
        if (bookName.isEmpty() || book.name == bookName || book.displayName == bookName) {
            candidates.append(book);
        }
    }
    if (candidates.size() != 1) {
        qCWarning(CARDDAV_LOG).noquote()
            << (candidates.isEmpty()
                    ? QStringLiteral("Not adding a contact: there is no CardDAV address book %1")
                          .arg(bookSpec)
                    : QStringLiteral("Not adding a contact: name one of the CardDAV address "
                                     "books as ACCOUNT/BOOK"));
        return QString();
    }
    const CardDavBook &book = candidates.first();
    VCard card = given;
    if (card.uid().isEmpty()) {
        card.appendProperty(VCardProperty(QStringLiteral("UID"),
                                          QUuid::createUuid().toString(QUuid::WithoutBraces)));
    }
    QString resource = resourceFor(card.uid());
    CardDavCard existing;
    // A taken name is replaced by a random one until a free one is found; the card's UID stays as
    // it is.
    while (m_cache->card(book.id, resource, &existing)) {
        resource = resourceFor(QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    CardDavCard added;
    added.book = book.id;
    added.resource = resource;
    added.text = textOf(card);
    added.state = CardDavState::Added;
    if (!writeCard(added)) {
        return QString();
    }
    const QString uri = contactUri(book.account, book.name, resource);
    // The null pointer stands for no card before the change; deleteContact() passes it for the
    // side after.
    Amity::History::recordCardChange(uri, uri, nullptr, &added.text);
    QExplicitlySharedDataPointer<CardDavContact> created(new CardDavContact(this, uri, added.text));
    m_contacts.insert(uri, created);
    Q_EMIT contactAdded(uri, Amity::AbstractContact::Ptr(created.data()));
    return uri;
}

bool CardDavStore::deleteContact(const QString &contactUri)
{
    CardDavCard stored;
    if (!contact(contactUri) || !findCard(contactUri, &stored)) {
        qCWarning(CARDDAV_LOG) << "Not deleting" << contactUri << ": no such card";
        return false;
    }
    bool written = false;
    // The server does not have an Added card, so its row can go. Any other card stays in the cache
    // marked Deleted, for the next sync to delete it on the server.
    if (stored.state == CardDavState::Added) {
        written = m_cache->removeCard(stored.book, stored.resource);
        m_cache->notifyChanged();
    } else {
        stored.state = CardDavState::Deleted;
        written = writeCard(stored);
    }
    if (!written) {
        return false;
    }
    Amity::History::recordCardChange(contactUri, contactUri, &stored.text, nullptr);
    // Removed before the signal, so contacts() called by a listener no longer lists it.
    m_contacts.remove(contactUri);
    Q_EMIT contactRemoved(contactUri);
    return true;
}
