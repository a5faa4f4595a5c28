#include "avatarimageprovider.h"

#include "amityquick_debug.h"

#include <amity/persondata.h>
#include <amity/personmanager.h>

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QQuickTextureFactory>

#include <limits>

namespace Amity
{

namespace
{
// Cached pictures, in kilobytes: a few hundred placeholder-sized avatars.
constexpr int cacheCostLimit = 32 * 1024;

// As Image.sourceSize scales pictures from files: into the requested box,
// keeping the proportions, one side given sets that side; never larger than
// the picture itself, so no request makes a huge image.
QImage scaledToRequest(const QImage &image, const QSize &requested)
{
    if (image.isNull()) {
        return image;
    }
    QSize box = requested;
    if (box.width() <= 0 && box.height() <= 0) {
        return image;
    }
    // One side given: the other one does not limit.
    if (box.width() <= 0) {
        box.setWidth(std::numeric_limits<int>::max());
    } else if (box.height() <= 0) {
        box.setHeight(std::numeric_limits<int>::max());
    }
    const QSize target = image.size().scaled(box, Qt::KeepAspectRatio);
    if (target.width() >= image.width() || target.isEmpty()) {
        return image;
    }
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

// One request: created on the reader thread and living there, finished from
// there once the resolver has handed it a picture or an error. The engine
// keeps it until finished() is emitted, also after cancel().
class AvatarResponse : public QQuickImageResponse
{
public:
    explicit AvatarResponse(const QSize &requestedSize)
        : m_requestedSize(requestedSize)
    {
    }

    // Runs on the response's (reader) thread: scaling there keeps large
    // photos off the thread that owns the models.
    void finish(const QImage &picture, const QString &error)
    {
        m_image = scaledToRequest(picture, m_requestedSize);
        m_error = error;
        Q_EMIT finished();
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override
    {
        return m_error;
    }

private:
    const QSize m_requestedSize;
    QImage m_image;
    QString m_error;
};

// Looks persons up on the thread that owns the store and the data sources,
// and keeps their pictures. Each cached entry holds the live person object,
// whose dataChanged() drops the entry, so a changed picture is served fresh.
class AvatarResolver : public QObject
{
public:
    AvatarResolver()
    {
        m_cache.setMaxCost(cacheCostLimit);
        // A merge or unmerge can change whose picture a person URI shows.
        PersonManager *store = PersonManager::instance();
        connect(store, &PersonManager::contactAddedToPerson, this, &AvatarResolver::clear);
        connect(store, &PersonManager::contactRemovedFromPerson, this, &AvatarResolver::clear);
    }

    void resolve(const QString &id, AvatarResponse *response)
    {
        QString error;
        const QImage picture = pictureFor(id, &error);
        // Queued to the response's own thread, where the engine listens for finished().
        QMetaObject::invokeMethod(
            response, [response, picture, error] { response->finish(picture, error); },
            Qt::QueuedConnection);
    }

private:
    // The person object is a child of the resolver, so that the resolver's
    // end deletes it at once; an entry dropped earlier, possibly from within
    // the person's own signal, lets it go later.
    struct Entry
    {
        ~Entry()
        {
            person->deleteLater();
        }
        PersonData *person = nullptr;
        QImage picture;
    };

    QImage pictureFor(const QString &id, QString *error)
    {
        const QString personUri = AvatarImageProvider::personUriFromId(id);
        if (personUri.isEmpty()) {
            *error = QStringLiteral("Not an avatar URI: %1").arg(id);
            qCWarning(AMITY_QUICK_LOG) << "amity-avatar: not a Base64-encoded person URI:" << id;
            return QImage();
        }
        if (const Entry *cached = m_cache.object(personUri)) {
            return cached->picture;
        }
        auto entry = std::make_unique<Entry>();
        // The person object goes with the entry, also on the early returns.
        entry->person = new PersonData(personUri, this);
        if (!entry->person->isValid() || entry->person->contactUris().isEmpty()) {
            *error = QStringLiteral("No such person: %1").arg(personUri);
            qCWarning(AMITY_QUICK_LOG) << "amity-avatar: no person" << personUri;
            return QImage();
        }
        entry->picture = entry->person->photo().toImage();
        const QImage picture = entry->picture;
        connect(entry->person, &PersonData::dataChanged, this,
                [this, personUri] { m_cache.remove(personUri); });
        const int cost = std::max(1, int(picture.sizeInBytes() / 1024));
        m_cache.insert(personUri, entry.release(), cost);
        return picture;
    }

    void clear()
    {
        m_cache.clear();
    }

    QCache<QString, Entry> m_cache;
};

AvatarImageProvider::AvatarImageProvider()
    : m_resolver(std::make_unique<AvatarResolver>())
{
}

AvatarImageProvider::~AvatarImageProvider() = default;

QString AvatarImageProvider::personUriFromId(const QString &id)
{
    // The engine passes everything after the host, fragment included.
    const QString encoded = id.section(QLatin1Char('#'), 0, 0);
    if (encoded.isEmpty()) {
        return QString();
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return QString();
    }
    const QString uri = QString::fromUtf8(decoded.decoded);
    // Invalid UTF-8 turns into replacement characters; no URI holds them.
    if (uri.contains(QChar::ReplacementCharacter) || uri.toUtf8() != decoded.decoded) {
        return QString();
    }
    return uri;
}

QQuickImageResponse *AvatarImageProvider::requestImageResponse(const QString &id,
                                                               const QSize &requestedSize)
{
    auto *response = new AvatarResponse(requestedSize);
    AvatarResolver *resolver = m_resolver.get();
    QMetaObject::invokeMethod(
        resolver, [resolver, id, response] { resolver->resolve(id, response); },
        Qt::QueuedConnection);
    return response;
}

} // namespace Amity
