#ifndef AMITY_AVATARIMAGEPROVIDER_H
#define AMITY_AVATARIMAGEPROVIDER_H

#include <QQuickAsyncImageProvider>

#include <memory>

namespace Amity
{

class AvatarResolver;

/**
 * The image provider "amity-avatar": serves the picture of the person whose
 * URI, Base64-encoded, follows "image://amity-avatar/" (the form the persons
 * model's photoImageProviderUri role hands out; anything after a "#" is
 * ignored, it only makes each URI fresh). A person without a usable picture
 * gets the placeholder avatar.
 *
 * The engine asks from its image reader thread. The person is looked up on
 * the thread that created the provider (the store and the data sources live
 * there), the picture is fitted into the requested size, keeping its
 * proportions and never enlarged, on the reader thread.
 * Pictures are cached per person until that person's data changes or a merge
 * or unmerge is announced.
 *
 * A URI that is not Base64 or names no person gives an error (the Image's
 * status becomes Image.Error) and one warning in the "amity.quick" category.
 */
class AvatarImageProvider : public QQuickAsyncImageProvider
{
public:
    AvatarImageProvider();
    ~AvatarImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

    /** The URI of the person named by @p id, or a null string when @p id is malformed. */
    static QString personUriFromId(const QString &id);

private:
    Q_DISABLE_COPY(AvatarImageProvider)
    std::unique_ptr<AvatarResolver> m_resolver;
};

} // namespace Amity

#endif
