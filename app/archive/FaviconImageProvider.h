#pragma once

#include <QPointer>
#include <QQuickAsyncImageProvider>

#include "archive/FaviconCache.h"

namespace grubble {

// Site icons for QML, from a FaviconCache:
//     Image { source: "image://favicon/" + encodeURIComponent(faviconURL) }
// The id is the percent-encoded favicon URL. An icon that cannot be had ends in Image.Error,
// where the row shows its letter placeholder; Image.sourceSize bounds the image (icons are
// only ever scaled down).
class FaviconImageProvider : public QQuickAsyncImageProvider {
public:
    // The provider's name in "image://favicon/...".
    static constexpr char kProviderId[] = "favicon";

    // `cache` must outlive every engine the provider is added to (the engine owns the
    // provider): a request handed to a cache that is being destroyed is never answered.
    explicit FaviconImageProvider(FaviconCache* cache);

    // Called on Qt Quick's image-loading thread.
    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override;

private:
    QPointer<FaviconCache> cache_;
};

}  // namespace grubble
