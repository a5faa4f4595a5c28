#include "quickpersonstore.h"

#include "amityquick_debug.h"

#include <amity/basepersonsdatasource.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QUrl>

#include <utility>

namespace Amity
{

namespace
{
// Every call runs from the event loop, queued on the store object, so that QML
// hears its result as a signal after the call returned, and a call whose
// store is already gone is dropped with it.
template<typename Work>
void runQueued(QuickPersonStore *store, Work &&work)
{
    QMetaObject::invokeMethod(store, std::forward<Work>(work), Qt::QueuedConnection);
}
} // namespace

QuickPersonStore::QuickPersonStore(QObject *parent)
    : QObject(parent)
{
}

QuickPersonStore::~QuickPersonStore() = default;

void QuickPersonStore::merge(const QStringList &uris)
{
    runQueued(this, [this, uris] {
        const QString person = PersonManager::instance()->mergeContacts(uris);
        if (person.isEmpty()) {
            qCWarning(AMITY_QUICK_LOG) << "PersonStore: could not merge" << uris;
        }
        Q_EMIT mergeFinished(uris, person.isNull() ? QString() : person);
    });
}

void QuickPersonStore::unmerge(const QString &uri)
{
    runQueued(this, [this, uri] {
        const bool done = PersonManager::instance()->unmergeContact(uri);
        if (!done) {
            qCWarning(AMITY_QUICK_LOG) << "PersonStore: could not unmerge" << uri;
        }
        Q_EMIT unmergeFinished(uri, done);
    });
}

void QuickPersonStore::keepApart(const QStringList &uris)
{
    runQueued(this, [this, uris] {
        const bool done = PersonManager::instance()->keepApart(uris);
        if (!done) {
            qCWarning(AMITY_QUICK_LOG) << "PersonStore: could not keep apart" << uris;
        }
        Q_EMIT keepApartFinished(uris, done);
    });
}

void QuickPersonStore::clearKeptApart(const QStringList &uris)
{
    runQueued(this, [this, uris] {
        const bool done = PersonManager::instance()->clearKeptApart(uris);
        if (!done) {
            qCWarning(AMITY_QUICK_LOG) << "PersonStore: could not clear the decisions of" << uris;
        }
        Q_EMIT clearKeptApartFinished(uris, done);
    });
}

void QuickPersonStore::deleteContact(const QString &contactUri)
{
    runQueued(this, [this, contactUri] {
        // Only its own source is asked (the scheme of a contact URI names it);
        // then the contact leaves its person, so that a later contact with
        // the same URI does not join the old person.
        auto *source = qobject_cast<BasePersonsDataSourceV2 *>(
            PersonPluginManager::dataSource(QUrl(contactUri, QUrl::TolerantMode).scheme()));
        PersonManager *store = PersonManager::instance();
        const bool merged = !store->personUriForContact(contactUri).isNull();
        const bool done = source && source->deleteContact(contactUri);
        if (done && merged) {
            store->unmergeContact(contactUri);
        }
        if (!done) {
            qCWarning(AMITY_QUICK_LOG) << "PersonStore: no data source deleted" << contactUri;
        }
        Q_EMIT deleteContactFinished(contactUri, done);
    });
}

} // namespace Amity
