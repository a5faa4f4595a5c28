#include "quickpersonstore.h"

#include "amityquick_debug.h"

#include <amity/personmanager.h>

namespace Amity
{

QuickPersonStore::QuickPersonStore(QObject *parent)
    : QObject(parent)
{
}

QuickPersonStore::~QuickPersonStore() = default;

void QuickPersonStore::merge(const QStringList &uris)
{
    // Queued on this object, so a call whose caller is already gone is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this, uris] {
            const QString person = PersonManager::instance()->mergeContacts(uris);
            if (person.isEmpty()) {
                qCWarning(AMITY_QUICK_LOG) << "PersonStore: could not merge" << uris;
            }
            Q_EMIT mergeFinished(uris, person.isNull() ? QString() : person);
        },
        Qt::QueuedConnection);
}

void QuickPersonStore::unmerge(const QString &uri)
{
    QMetaObject::invokeMethod(
        this,
        [this, uri] {
            const bool done = PersonManager::instance()->unmergeContact(uri);
            if (!done) {
                qCWarning(AMITY_QUICK_LOG) << "PersonStore: could not unmerge" << uri;
            }
            Q_EMIT unmergeFinished(uri, done);
        },
        Qt::QueuedConnection);
}

void QuickPersonStore::keepApart(const QStringList &uris)
{
    QMetaObject::invokeMethod(
        this,
        [this, uris] {
            const bool done = PersonManager::instance()->keepApart(uris);
            if (!done) {
                qCWarning(AMITY_QUICK_LOG) << "PersonStore: could not keep apart" << uris;
            }
            Q_EMIT keepApartFinished(uris, done);
        },
        Qt::QueuedConnection);
}

void QuickPersonStore::clearKeptApart(const QStringList &uris)
{
    QMetaObject::invokeMethod(
        this,
        [this, uris] {
            const bool done = PersonManager::instance()->clearKeptApart(uris);
            if (!done) {
                qCWarning(AMITY_QUICK_LOG)
                    << "PersonStore: could not clear the decisions of" << uris;
            }
            Q_EMIT clearKeptApartFinished(uris, done);
        },
        Qt::QueuedConnection);
}

} // namespace Amity
