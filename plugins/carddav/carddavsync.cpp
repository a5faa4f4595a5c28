#include "carddavsync.h"

#include "carddav_debug.h"
#include "cardmerge.h"
#include "davxml.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <amity/translation.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLockFile>

#include <algorithm>
#include <memory>

namespace
{

QString prop(const QString &ns, const char *name)
{
    return ns + u'|' + QLatin1String(name);
}

// The last segment of a URL's path, decoded: a book's or a card's name.
QString lastSegment(const QUrl &url)
{
    const QString path = DavXml::pathKey(url);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QUrl asCollection(QUrl url)
{
    if (!url.path().endsWith(u'/')) {
        url.setPath(url.path() + u'/');
    }
    return url;
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The one card of @p text; false when the text is not exactly one card that parses.
bool parseCard(const QByteArray &text, VCard *card, QString *error = nullptr)
{
    const VCardDocument document = VCardParser::parse(text);
    if (document.cardCount() != 1 || !document.card(0).isValid()) {
        if (error) {
            *error = document.cardCount() == 1
                ? document.card(0).errorString()
                : Amity::translate("%1 cards instead of one", document.cardCount());
        }
        return false;
    }
    *card = document.card(0);
    return true;
}

QByteArray textOf(const VCard &card)
{
    return card.isModified() ? VCardWriter::write(card) : card.rawText();
}

} // namespace

bool CardDavSyncReport::isComplete() const
{
    return errors().isEmpty();
}

QStringList CardDavSyncReport::errors() const
{
    QStringList result;
    if (!error.isEmpty()) {
        result.append(error);
    }
    for (const CardDavBookReport &book : books) {
        if (!book.error.isEmpty()) {
            result.append(book.error);
        }
    }
    return result;
}

CardDavSync::CardDavSync(CardDavCache *cache, const CardDavAccount &account,
                         const QString &password)
    : m_cache(cache)
    , m_account(account)
    , m_client(
          DavClient::Settings{account.user, password, account.caFile, DavClient::DefaultTimeout})
{
}

CardDavSync::~CardDavSync() = default;

void CardDavSync::warnError(const QString &error) const
{
    if (m_options.warnErrors) {
        qCWarning(CARDDAV_LOG).noquote() << error;
    }
}

QString CardDavSync::syncLockPath(const QString &cachePath, const QString &account)
{
    return cachePath + QLatin1String(".sync-")
        + QString::fromLatin1(QUrl::toPercentEncoding(account)) + QLatin1String(".lock");
}

bool CardDavSync::tooManyDeletes(qsizetype deletes, qsizetype total) const
{
    return !m_options.allowDeletes && deletes > MassDeleteMinimum && deletes * 10 > total;
}

void CardDavSync::notifyProgress(const CardDavBookReport &book)
{
    m_progress.book = book.displayName.isEmpty() ? book.name : book.displayName;
    m_progress.fetched = book.fetched;
    m_progress.sent = book.sent;
    m_progress.merged = book.merged;
    if (m_options.progress) {
        m_options.progress(m_progress);
    }
}

CardDavSyncReport CardDavSync::run(const Options &options)
{
    m_options = options;
    CardDavSyncReport result;
    QUrl homeSet;
    QVector<RemoteBook> remotes;
    QString error;
    if (!m_cache->open()) {
        result.error = Amity::translate("The local copy of the address books cannot be opened");
        return result;
    }
    // One sync of an account at a time, across processes (the app and the
    // command): two would fetch and send the same changes against each other.
    QLockFile lock(syncLockPath(m_cache->path(), m_account.name));
    lock.setStaleLockTime(0); // a lock of a process that died is taken over all the same
    if (!lock.tryLock(0)) {
        result.error = Amity::translate("Another sync of %1 is running").arg(m_account.name);
        warnError(result.error);
        return result;
    }
    // Every change to the served cards is journaled with the change, for the
    // history; a sync whose changes could not be recorded makes none.
    if (!m_cache->startJournal()) {
        result.error = Amity::translate("The local copy of the address books cannot be written");
        warnError(result.error);
        return result;
    }
    const std::unique_ptr<CardDavCache, void (*)(CardDavCache *)> journal(
        m_cache, [](CardDavCache *cache) { cache->stopJournal(); });
    if (!discover(&homeSet, &remotes, &error)) {
        result.error = Amity::translate("%1: %2").arg(m_account.name, error);
        warnError(result.error);
        result.requests = m_client.requestCount();
        return result;
    }
    if (homeSet != m_account.homeSet) {
        m_account.homeSet = homeSet;
        m_cache->saveAccount(m_account);
    }

    const QVector<CardDavBook> known = m_cache->books(m_account.name);
    for (CardDavBook book : known) {
        const bool listed =
            std::any_of(remotes.cbegin(), remotes.cend(),
                        [&book](const RemoteBook &r) { return r.name == book.name; });
        if (listed) {
            continue;
        }
        // A book gone from the server: its cards go too, unless that loses
        // changes made here or is a mass delete the user did not allow.
        CardDavBookReport gone;
        gone.name = book.name;
        gone.displayName = book.displayName;
        const int pending = m_cache->pendingCount(book.id);
        const int count = m_cache->cardCount(book.id);
        if (pending > 0) {
            gone.error =
                Amity::translate("The address book %1 is no longer on the server: its %2 cards "
                                 "are kept here, with changes not sent yet")
                    .arg(book.displayName)
                    .arg(count);
        } else if (tooManyDeletes(count, count)) {
            gone.error =
                Amity::translate("The address book %1 is no longer on the server: its %2 cards "
                                 "are kept here until a sync that allows deletes")
                    .arg(book.displayName)
                    .arg(count);
        } else {
            m_cache->removeBook(book.id);
            gone.removedHere = count;
        }
        if (!gone.error.isEmpty()) {
            book.lastError = gone.error;
            m_cache->saveBook(&book);
            warnError(gone.error);
        }
        result.books.append(gone);
    }

    m_progress.books = remotes.size();
    for (int i = 0; i < remotes.size(); ++i) {
        const RemoteBook &remote = remotes.at(i);
        CardDavBook book;
        for (const CardDavBook &candidate : known) {
            if (candidate.name == remote.name) {
                book = candidate;
            }
        }
        book.account = m_account.name;
        book.name = remote.name;
        book.url = remote.url;
        book.displayName = remote.displayName;
        if (!m_cache->saveBook(&book)) {
            CardDavBookReport failed;
            failed.name = remote.name;
            failed.error =
                Amity::translate("The local copy of the address books cannot be written");
            result.books.append(failed);
            continue;
        }
        m_progress.bookIndex = i + 1;
        CardDavBookReport bookReport;
        syncBook(remote, &book, &bookReport);
        result.books.append(bookReport);
    }
    m_cache->notifyChanged();
    result.requests = m_client.requestCount();
    return result;
}

bool CardDavSync::discover(QUrl *homeSet, QVector<RemoteBook> *books, QString *error)
{
    if (!m_client.isValid()) {
        *error = m_client.errorString();
        return false;
    }
    // The home set found before is listed straight away: one request when
    // nothing moved.
    if (m_account.homeSet.isValid() && listBooks(m_account.homeSet, books, error)) {
        *homeSet = m_account.homeSet;
        return true;
    }
    books->clear();
    return findHomeSet(homeSet, error) && listBooks(*homeSet, books, error);
}

bool CardDavSync::findHomeSet(QUrl *homeSet, QString *error)
{
    const QUrl wellKnown = m_account.url.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
    QVector<QUrl> candidates;
    const bool bareServer = m_account.url.path().isEmpty() || m_account.url.path() == u'/';
    if (bareServer) {
        candidates = {wellKnown, m_account.url};
    } else {
        candidates = {m_account.url, wellKnown};
    }
    const QByteArray body = DavXml::propfind({prop(DavXml::DavNs, "current-user-principal"),
                                              prop(DavXml::CardDavNs, "addressbook-home-set"),
                                              prop(DavXml::DavNs, "resourcetype")});
    const DavClient::Headers depth0 = {{"Depth", "0"}};
    QString lastProblem;
    for (const QUrl &candidate : qAsConst(candidates)) {
        const DavResponse response = m_client.send("PROPFIND", candidate, body, depth0);
        if (response.status != 207) {
            lastProblem = Amity::translate("%1: %2").arg(candidate.toString(), response.describe());
            if (response.status == 401) {
                *error = Amity::translate("The server refused the user name or password");
                return false;
            }
            if (response.certificateRefused) {
                *error = response.error;
                return false;
            }
            continue;
        }
        const DavMultiStatus answer = DavXml::parseMultiStatus(response.body, response.url);
        if (!answer.error.isEmpty() || answer.resources.isEmpty()) {
            lastProblem = answer.error;
            continue;
        }
        const DavResource &resource = answer.resources.first();
        if (const DavProperty *home = resource.property(DavXml::CardDavNs, "addressbook-home-set");
            home && !home->hrefs.isEmpty()) {
            *homeSet = asCollection(response.url.resolved(QUrl(home->hrefs.first())));
            return true;
        }
        const DavProperty *type = resource.property(DavXml::DavNs, "resourcetype");
        if (type && type->children.contains(prop(DavXml::CardDavNs, "addressbook"))) {
            // The address of a book: its books are those beside it.
            *homeSet = asCollection(resource.url).resolved(QUrl(QStringLiteral("..")));
            return true;
        }
        const DavProperty *principal = resource.property(DavXml::DavNs, "current-user-principal");
        if (principal && !principal->hrefs.isEmpty()) {
            const QUrl principalUrl = response.url.resolved(QUrl(principal->hrefs.first()));
            const DavResponse found = m_client.send(
                "PROPFIND", principalUrl,
                DavXml::propfind({prop(DavXml::CardDavNs, "addressbook-home-set")}), depth0);
            const DavMultiStatus principalAnswer = DavXml::parseMultiStatus(found.body, found.url);
            if (found.status == 207 && !principalAnswer.resources.isEmpty()) {
                if (const DavProperty *home = principalAnswer.resources.first().property(
                        DavXml::CardDavNs, "addressbook-home-set");
                    home && !home->hrefs.isEmpty()) {
                    *homeSet = asCollection(found.url.resolved(QUrl(home->hrefs.first())));
                    return true;
                }
            }
            lastProblem = Amity::translate("the principal %1 names no address books")
                              .arg(principalUrl.toString());
        }
    }
    *error = Amity::translate("No address books found at %1 (%2)")
                 .arg(m_account.url.toString(), lastProblem);
    return false;
}

bool CardDavSync::listBooks(const QUrl &homeSet, QVector<RemoteBook> *books, QString *error)
{
    const DavResponse response = m_client.send(
        "PROPFIND", homeSet,
        DavXml::propfind({prop(DavXml::DavNs, "resourcetype"), prop(DavXml::DavNs, "displayname"),
                          prop(DavXml::CalendarServerNs, "getctag"),
                          prop(DavXml::DavNs, "sync-token")}),
        {{"Depth", "1"}});
    if (response.status != 207) {
        *error = Amity::translate("Listing the address books at %1 failed: %2")
                     .arg(homeSet.toString(), response.describe());
        return false;
    }
    const DavMultiStatus answer = DavXml::parseMultiStatus(response.body, response.url);
    if (!answer.error.isEmpty()) {
        *error = Amity::translate("Listing the address books at %1 failed: %2")
                     .arg(homeSet.toString(), answer.error);
        return false;
    }
    for (const DavResource &resource : answer.resources) {
        const DavProperty *type = resource.property(DavXml::DavNs, "resourcetype");
        if (!type || !type->children.contains(prop(DavXml::CardDavNs, "addressbook"))) {
            continue;
        }
        RemoteBook book;
        book.url = asCollection(resource.url);
        book.name = lastSegment(book.url);
        const DavProperty *name = resource.property(DavXml::DavNs, "displayname");
        book.displayName =
            name && !name->text.trimmed().isEmpty() ? name->text.trimmed() : book.name;
        if (const DavProperty *token = resource.property(DavXml::DavNs, "sync-token")) {
            book.syncToken = token->text.trimmed();
            book.hasSyncToken = !book.syncToken.isEmpty();
        }
        if (const DavProperty *ctag = resource.property(DavXml::CalendarServerNs, "getctag")) {
            book.ctag = ctag->text.trimmed();
        }
        books->append(book);
    }
    return true;
}

void CardDavSync::syncBook(const RemoteBook &remote, CardDavBook *book, CardDavBookReport *report)
{
    report->name = remote.name;
    report->displayName = remote.displayName;
    notifyProgress(*report);
    if (pull(remote, book, report)) {
        push(book, report);
    }
    if (report->error.isEmpty()) {
        book->lastSync = now();
    } else {
        warnError(report->error);
    }
    book->lastError = report->error;
    m_cache->saveBook(book);
    notifyProgress(*report);
}

namespace
{

// The card resources of a multi-status answer (not the book itself, no
// sub-collections) by name, with their ETags and, where sent, their texts.
// Removed ones (a 404 response of a sync report) go to @p removed.
void collectCards(const DavMultiStatus &answer, const QString &bookKey,
                  CardDavSync::RemoteCards *cards, QStringList *removed, bool *more)
{
    for (const DavResource &resource : answer.resources) {
        if (DavXml::pathKey(resource.url) == bookKey) {
            // A sync report that answers in parts marks the book itself with 507.
            *more = *more || resource.status == 507;
            continue;
        }
        const QString name = lastSegment(resource.url);
        const DavProperty *type = resource.property(DavXml::DavNs, "resourcetype");
        if (type && type->children.contains(prop(DavXml::DavNs, "collection"))) {
            continue;
        }
        const DavProperty *etag = resource.property(DavXml::DavNs, "getetag");
        const DavProperty *data = resource.property(DavXml::CardDavNs, "address-data");
        if (resource.status == 404 || resource.status == 410
            || (!etag && !data && resource.status != 0 && resource.status != 200)) {
            removed->append(name);
            cards->remove(name);
            continue;
        }
        CardDavSync::RemoteCard card;
        card.href = resource.url.path(QUrl::FullyEncoded);
        card.etag = etag ? etag->text.trimmed().toUtf8() : QByteArray();
        card.hasText = data != nullptr;
        card.text = data ? data->text.toUtf8() : QByteArray();
        cards->insert(name, card);
    }
}

} // namespace

bool CardDavSync::listChanges(const RemoteBook &remote, const CardDavBook &book,
                              RemoteCards *present, QStringList *removed, bool *complete,
                              QString *newToken, QString *error)
{
    *complete = false;
    const QString bookKey = DavXml::pathKey(book.url);
    if (remote.hasSyncToken) {
        *newToken = remote.syncToken;
        if (book.syncToken == remote.syncToken) {
            return true;
        }
        QString token = book.syncToken;
        *complete = token.isEmpty();
        for (int part = 0; part < 10000; ++part) {
            const DavResponse response =
                m_client.send("REPORT", book.url, DavXml::syncCollection(token));
            if ((response.status == 403 || response.status == 409 || response.status == 400)
                && !token.isEmpty()) {
                // The token is no longer valid: start over with a full listing.
                token.clear();
                *complete = true;
                present->clear();
                removed->clear();
                continue;
            }
            if (response.status != 207) {
                *error = response.describe();
                return false;
            }
            const DavMultiStatus answer = DavXml::parseMultiStatus(response.body, response.url);
            if (!answer.error.isEmpty()) {
                *error = answer.error;
                return false;
            }
            bool more = false;
            collectCards(answer, bookKey, present, removed, &more);
            *newToken = answer.syncToken.isEmpty() ? remote.syncToken : answer.syncToken;
            if (!more || answer.syncToken.isEmpty() || answer.syncToken == token) {
                return true;
            }
            token = answer.syncToken;
        }
        return true;
    }
    if (!remote.ctag.isEmpty() && remote.ctag == book.ctag) {
        return true;
    }
    const DavResponse response = m_client.send(
        "PROPFIND", book.url,
        DavXml::propfind({prop(DavXml::DavNs, "getetag"), prop(DavXml::DavNs, "resourcetype")}),
        {{"Depth", "1"}});
    if (response.status != 207) {
        *error = response.describe();
        return false;
    }
    const DavMultiStatus answer = DavXml::parseMultiStatus(response.body, response.url);
    if (!answer.error.isEmpty()) {
        *error = answer.error;
        return false;
    }
    bool more = false;
    collectCards(answer, bookKey, present, removed, &more);
    *complete = true;
    return true;
}

bool CardDavSync::pull(const RemoteBook &remote, CardDavBook *book, CardDavBookReport *report)
{
    QHash<QString, CardDavCard> cached = m_cache->cards(book->id);
    RemoteCards present;
    QStringList removed;
    bool complete = false;
    QString newToken;
    QString error;
    if (!listChanges(remote, *book, &present, &removed, &complete, &newToken, &error)) {
        report->error =
            Amity::translate("Listing the changes of %1 failed: %2").arg(remote.displayName, error);
        return false;
    }
    if (complete) {
        for (auto it = cached.cbegin(); it != cached.cend(); ++it) {
            if (!present.contains(it.key()) && it->state != CardDavState::Added
                && !removed.contains(it.key())) {
                removed.append(it.key());
            }
        }
    }
    // What changed: a card not here yet, or with another ETag than here.
    RemoteCards changed;
    QStringList toFetch;
    int withoutEtag = 0;
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        const auto known = cached.constFind(it.key());
        withoutEtag += it->etag.isEmpty() ? 1 : 0;
        if (known != cached.cend() && known->etag == it->etag && !it->etag.isEmpty()) {
            continue;
        }
        if (it->hasText) {
            changed.insert(it.key(), *it);
        } else {
            toFetch.append(it->href);
        }
    }
    int deletes = 0;
    for (const QString &resource : qAsConst(removed)) {
        const auto known = cached.constFind(resource);
        if (known != cached.cend() && known->state == CardDavState::Synced) {
            ++deletes;
        }
    }
    if (tooManyDeletes(deletes, cached.size())) {
        report->error =
            Amity::translate("The server deleted %1 of the %2 cards of %3: not deleting them here "
                             "without a sync that allows deletes")
                .arg(deletes)
                .arg(cached.size())
                .arg(remote.displayName);
        return false;
    }

    // A large change here is the user's to allow: a server that lost or
    // rewrote a book should not take the address book with it unasked.
    int removing = 0;
    for (const QString &resource : qAsConst(removed)) {
        removing += cached.contains(resource) ? 1 : 0;
    }
    const int changes = int(changed.size() + toFetch.size()) + removing;
    QString refusal;
    if (m_options.confirmChanges && !cached.isEmpty() && changes > MassDeleteMinimum
        && !m_options.confirmChanges(
            remote.displayName.isEmpty() ? remote.name : remote.displayName, changes, &refusal)) {
        report->error = refusal;
        return false;
    }

    m_progress.toFetch = changed.size() + toFetch.size();
    notifyProgress(*report);
    applyFetched(*book, changed, &cached, report);
    std::sort(toFetch.begin(), toFetch.end());
    // More than a few cards come in one query of the whole book, a few by name:
    // Xandikos answers a multiget at a cost that grows with the book for every
    // card named (100 of 10,000 cards take 13 s, the whole book 1 s), and a
    // server that answers multigets cheaply loses little by sending the book.
    if (toFetch.size() > WholeBookQueryMinimum) {
        RemoteCards fetched;
        if (!fetchCards(*book, toFetch, true, &fetched, &error)) {
            report->error = Amity::translate("Fetching the cards of %1 failed: %2")
                                .arg(remote.displayName, error);
            return false;
        }
        // Only what the listing named as changed; the rest is here already.
        // What the query did not bring (a server may answer it in part) is
        // asked for by name below.
        QSet<QString> wanted(toFetch.cbegin(), toFetch.cend());
        for (auto it = fetched.begin(); it != fetched.end();) {
            it = wanted.remove(it->href) ? std::next(it) : fetched.erase(it);
        }
        applyFetched(*book, fetched, &cached, report);
        toFetch = QStringList(wanted.cbegin(), wanted.cend());
        std::sort(toFetch.begin(), toFetch.end());
    }
    for (int start = 0; start < toFetch.size(); start += MultigetBatch) {
        RemoteCards fetched;
        if (!fetchCards(*book, toFetch.mid(start, MultigetBatch), false, &fetched, &error)) {
            report->error = Amity::translate("Fetching the cards of %1 failed: %2")
                                .arg(remote.displayName, error);
            return false;
        }
        applyFetched(*book, fetched, &cached, report);
    }
    if (withoutEtag > 0) {
        qCWarning(CARDDAV_LOG).noquote()
            << Amity::translate(
                   "The server sends no ETag for %1 cards of %2: they are fetched on every sync "
                   "and changes to them are not sent")
                   .arg(withoutEtag)
                   .arg(remote.displayName);
    }

    if (!m_cache->transaction()) {
        report->error = Amity::translate("The local copy of the address books cannot be written");
        return false;
    }
    for (const QString &resource : qAsConst(removed)) {
        const auto known = cached.find(resource);
        if (known == cached.end()) {
            continue;
        }
        switch (known->state) {
        case CardDavState::Synced:
        case CardDavState::Unreadable:
            m_cache->removeCard(book->id, resource);
            ++report->removedHere;
            break;
        case CardDavState::Edited:
            // Deleted there, changed here: the change wins and goes back as a new card.
            known->state = CardDavState::Added;
            known->etag.clear();
            known->base.clear();
            m_cache->saveCard(*known);
            report->conflicts.append(
                Amity::translate("%1: deleted on the server, kept with the changes made here")
                    .arg(resource));
            break;
        case CardDavState::Deleted:
            m_cache->removeCard(book->id, resource);
            break;
        case CardDavState::Added:
            break;
        }
    }
    book->syncToken = newToken;
    book->ctag = remote.ctag;
    m_cache->saveBook(book);
    return m_cache->commit();
}

void CardDavSync::applyFetched(const CardDavBook &book, const RemoteCards &fetched,
                               QHash<QString, CardDavCard> *cached, CardDavBookReport *report)
{
    // A transaction per few hundred cards: each is kept once it is in, and
    // the copy stays readable by others in between.
    const int chunk = 500;
    int inChunk = 0;
    bool open = false;
    for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
        if (!open) {
            open = m_cache->transaction();
        }
        auto known = cached->find(it.key());
        CardDavCard card = known != cached->end() ? *known : CardDavCard();
        applyRemote(book, &card, known != cached->end(), it->href, it->etag, it->text, report);
        cached->insert(it.key(), card);
        if (++inChunk == chunk) {
            if (open) {
                m_cache->commit();
            }
            open = false;
            inChunk = 0;
            notifyProgress(*report);
        }
    }
    if (open) {
        m_cache->commit();
    }
    notifyProgress(*report);
}

bool CardDavSync::fetchCards(const CardDavBook &book, const QStringList &hrefs, bool wholeBook,
                             RemoteCards *fetched, QString *error)
{
    const DavResponse response =
        m_client.send("REPORT", book.url,
                      wholeBook ? DavXml::addressbookQuery() : DavXml::addressbookMultiget(hrefs),
                      {{"Depth", "1"}});
    if (wholeBook && response.status != 207 && response.error.isEmpty()) {
        // A server that wants a filter in its queries: ask for the cards by name.
        for (int start = 0; start < hrefs.size(); start += MultigetBatch) {
            if (!fetchCards(book, hrefs.mid(start, MultigetBatch), false, fetched, error)) {
                return false;
            }
        }
        return true;
    }
    if (response.status != 207) {
        *error = response.describe();
        return false;
    }
    const DavMultiStatus answer = DavXml::parseMultiStatus(response.body, response.url);
    if (!answer.error.isEmpty()) {
        *error = answer.error;
        return false;
    }
    QStringList gone;
    bool more = false;
    RemoteCards cards;
    collectCards(answer, DavXml::pathKey(book.url), &cards, &gone, &more);
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        // A card without its text is gone since the listing: the next sync lists it as removed.
        if (it->hasText) {
            fetched->insert(it.key(), *it);
        }
    }
    return true;
}

void CardDavSync::applyRemote(const CardDavBook &book, CardDavCard *cached, bool known,
                              const QString &href, const QByteArray &etag, const QByteArray &text,
                              CardDavBookReport *report)
{
    ++report->fetched;
    const QString resource = lastSegment(book.url.resolved(QUrl(href)));
    VCard remoteCard;
    QString problem;
    if (!parseCard(text, &remoteCard, &problem)) {
        qCWarning(CARDDAV_LOG).noquote()
            << Amity::translate("Skipping the card %1 of %2, which does not parse "
                                "(%3); it stays on the server")
                   .arg(resource, book.displayName, problem);
        if (known && cached->isPending()) {
            return; // the change made here waits; its send fails on the ETag and is reported
        }
        cached->book = book.id;
        cached->resource = resource;
        cached->href = href;
        cached->etag = etag;
        cached->base = text;
        cached->text = text;
        cached->state = CardDavState::Unreadable;
        m_cache->saveCard(*cached);
        return;
    }
    if (!known) {
        cached->book = book.id;
        cached->resource = resource;
        cached->state = CardDavState::Synced;
        cached->text = text;
    }
    cached->href = href;
    const QByteArray base = cached->base;
    cached->etag = etag;
    cached->base = text;
    switch (known ? cached->state : CardDavState::Synced) {
    case CardDavState::Synced:
    case CardDavState::Unreadable:
        // The server's normalisation of the same card is no change: the text
        // served stays as it is.
        if (!(cached->state == CardDavState::Synced
              && CardMerge::sameContent(cached->text, text))) {
            cached->text = text;
        }
        cached->state = CardDavState::Synced;
        break;
    case CardDavState::Edited:
    case CardDavState::Added: {
        VCard baseCard;
        VCard localCard;
        if (!base.isEmpty()) {
            parseCard(base, &baseCard);
        }
        if (!parseCard(cached->text, &localCard)) {
            cached->text = text;
            cached->state = CardDavState::Synced;
            break;
        }
        const CardMerge::Result merged = CardMerge::merge(baseCard, localCard, remoteCard);
        cached->text = textOf(merged.card);
        cached->state = CardMerge::sameContent(merged.card, remoteCard) ? CardDavState::Synced
                                                                        : CardDavState::Edited;
        ++report->merged;
        if (!merged.clashes.isEmpty()) {
            cached->conflicts = merged.clashes.join(u',');
            report->conflicts.append(
                Amity::translate("%1: %2 changed here and on the server, both kept")
                    .arg(resource, merged.clashes.join(QLatin1String(", "))));
        }
        break;
    }
    case CardDavState::Deleted:
        // Deleted here, changed there: the change wins and the card stays.
        cached->text = text;
        cached->state = CardDavState::Synced;
        report->conflicts.append(
            Amity::translate("%1: deleted here but changed on the server, kept").arg(resource));
        break;
    }
    m_cache->saveCard(*cached);
}

QUrl CardDavSync::cardUrl(const CardDavBook &book, const CardDavCard &card) const
{
    if (!card.href.isEmpty()) {
        return book.url.resolved(QUrl::fromEncoded(card.href.toUtf8()));
    }
    return book.url.resolved(QUrl::fromEncoded(QUrl::toPercentEncoding(card.resource)));
}

bool CardDavSync::fetchOne(const CardDavCard &card, const CardDavBook &book, QByteArray *text,
                           QByteArray *etag, bool *gone, QString *error)
{
    const DavResponse response = m_client.send("GET", cardUrl(book, card));
    *gone = response.status == 404 || response.status == 410;
    if (*gone) {
        return true;
    }
    if (response.status != 200) {
        *error = response.describe();
        return false;
    }
    *text = response.body;
    *etag = response.etag;
    return true;
}

bool CardDavSync::push(CardDavBook *book, CardDavBookReport *report)
{
    const QHash<QString, CardDavCard> cached = m_cache->cards(book->id);
    QVector<CardDavCard> pending;
    int deletes = 0;
    for (const CardDavCard &card : cached) {
        if (card.isPending()) {
            pending.append(card);
            deletes += card.state == CardDavState::Deleted ? 1 : 0;
        }
    }
    std::sort(pending.begin(), pending.end(),
              [](const CardDavCard &a, const CardDavCard &b) { return a.resource < b.resource; });
    const bool holdDeletes = tooManyDeletes(deletes, cached.size());
    if (holdDeletes) {
        report->error =
            Amity::translate("Not deleting %1 of the %2 cards of %3 on the server without a sync "
                             "that allows deletes")
                .arg(deletes)
                .arg(cached.size())
                .arg(book->displayName);
    }
    for (const CardDavCard &card : qAsConst(pending)) {
        if (holdDeletes && card.state == CardDavState::Deleted) {
            continue;
        }
        if (!sendCard(book, card, report)) {
            return false;
        }
        notifyProgress(*report);
    }
    return true;
}

bool CardDavSync::sendCard(CardDavBook *book, CardDavCard card, CardDavBookReport *report)
{
    const auto failed = [&](const DavResponse &response) {
        const QString line = Amity::translate("Sending %1 to %2 failed: %3; it is kept here")
                                 .arg(card.resource, book->displayName, response.describe());
        report->error = report->error.isEmpty() ? line : report->error + u'\n' + line;
        // The server is failing or gone: the next card would fare no better.
        return !(response.status == 0 || response.status >= 500);
    };
    for (int attempt = 0; attempt <= MaxConflictRetries; ++attempt) {
        const QUrl url = cardUrl(*book, card);
        if (card.state == CardDavState::Deleted) {
            const DavResponse response =
                m_client.send("DELETE", url, {}, {{"If-Match", card.etag}});
            if (response.isSuccess() || response.status == 404 || response.status == 410) {
                m_cache->removeCard(book->id, card.resource);
                ++report->removedThere;
                return true;
            }
            if (response.status != 412) {
                return failed(response);
            }
        } else {
            if (card.state == CardDavState::Edited && !card.base.isEmpty()
                && CardMerge::sameContent(card.base, card.text)) {
                // Changed and changed back, or merged into the server's version: nothing to send.
                card.state = CardDavState::Synced;
                m_cache->saveCard(card);
                return true;
            }
            DavClient::Headers headers = {{"Content-Type", "text/vcard; charset=utf-8"}};
            if (card.state == CardDavState::Added) {
                headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
            } else if (card.etag.isEmpty()) {
                const QString line =
                    Amity::translate("Not sending %1 to %2: the server gave no ETag "
                                     "for it, so a change there could be overwritten")
                        .arg(card.resource, book->displayName);
                report->error = report->error.isEmpty() ? line : report->error + u'\n' + line;
                return true;
            } else {
                headers.append(qMakePair(QByteArray("If-Match"), card.etag));
            }
            const DavResponse response = m_client.send("PUT", url, card.text, headers);
            if (response.isSuccess()) {
                if (card.href.isEmpty()) {
                    card.href = url.path(QUrl::FullyEncoded);
                }
                card.etag = response.etag;
                card.base = card.text;
                card.state = CardDavState::Synced;
                m_cache->saveCard(card);
                ++report->sent;
                return true;
            }
            if (response.status == 404 && card.state == CardDavState::Edited) {
                card.state = CardDavState::Added;
                card.etag.clear();
                continue;
            }
            if (response.status != 412) {
                return failed(response);
            }
        }
        // 412: the server's card is not the version this change is based on.
        QByteArray text;
        QByteArray etag;
        bool gone = false;
        QString error;
        if (!fetchOne(card, *book, &text, &etag, &gone, &error)) {
            DavResponse problem;
            problem.error = error;
            return failed(problem);
        }
        if (gone) {
            if (card.state == CardDavState::Deleted) {
                m_cache->removeCard(book->id, card.resource);
                return true;
            }
            card.state = CardDavState::Added;
            card.etag.clear();
            card.base.clear();
            continue;
        }
        applyRemote(*book, &card, true, url.path(QUrl::FullyEncoded), etag, text, report);
        if (!card.isPending()) {
            return true;
        }
    }
    report->conflicts.append(
        Amity::translate("%1: changed on the server during every try; the change "
                         "made here waits for the next sync")
            .arg(card.resource));
    return true;
}
