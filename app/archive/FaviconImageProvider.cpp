#include "archive/FaviconImageProvider.h"

#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <algorithm>
#include <memory>
#include <utility>

namespace grubble {

namespace {

class FaviconImageResponse;

// What the cache's answer reaches the response through. Qt Quick may delete a response it no
// longer wants before the answer arrives; the answer then finds nobody and goes nowhere.
struct ResponseLink {
    QMutex mutex;
    FaviconImageResponse* response = nullptr;
};

QImage fitted(QImage image, const QSize& requested) {
    const int width = requested.width() > 0 ? requested.width() : image.width();
    const int height = requested.height() > 0 ? requested.height() : image.height();
    if (image.width() <= width && image.height() <= height) {
        return image;
    }
    const QSize size =
        image.size().scaled(width, height, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The row shows icons in a square with corners of 3 in 16; cut here, as Qt Quick's software
// renderer clips only to rectangles.
QImage rounded(const QImage& image) {
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(image.width(), image.height()) * 3.0 / 16.0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), radius, radius);
    painter.setClipPath(shape);
    painter.drawImage(QPointF(0, 0), image);
    return out;
}

class FaviconImageResponse : public QQuickImageResponse {
public:
    FaviconImageResponse(FaviconCache* cache, QString faviconURL, QSize requestedSize)
        : link_(std::make_shared<ResponseLink>()) {
        link_->response = this;
        if (cache == nullptr) {
            settle(QImage());
            return;
        }
        // Into the cache's thread; the answer comes back through the link.
        QMetaObject::invokeMethod(
            cache,
            [cache, link = link_, url = std::move(faviconURL), requestedSize] {
                cache->fetch(url, [link, requestedSize](const QImage& image) {
                    const QImage sized =
                        image.isNull() ? image : rounded(fitted(image, requestedSize));
                    const QMutexLocker lock(&link->mutex);
                    if (link->response != nullptr) {
                        link->response->settle(sized);
                    }
                });
            },
            Qt::QueuedConnection);
    }

    ~FaviconImageResponse() override {
        const QMutexLocker lock(&link_->mutex);
        link_->response = nullptr;
    }

    QQuickTextureFactory* textureFactory() const override {
        const QMutexLocker lock(&link_->mutex);
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }

    QString errorString() const override {
        const QMutexLocker lock(&link_->mutex);
        return error_;
    }

private:
    // Under the link's lock, or before anyone else can see this response.
    void settle(const QImage& image) {
        image_ = image;
        if (image.isNull()) {
            error_ = QStringLiteral("No icon");
        }
        // Emitted from the response's own thread: Qt Quick connects to finished() only after
        // requestImageResponse() returns, on that thread, so a signal sent from here could
        // come too early to be heard. Posted events die with the response.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<ResponseLink> link_;
    QImage image_;
    QString error_;
};

}  // namespace

FaviconImageProvider::FaviconImageProvider(FaviconCache* cache) : cache_(cache) {}

QQuickImageResponse* FaviconImageProvider::requestImageResponse(const QString& id,
                                                                const QSize& requestedSize) {
    const QString faviconURL = QUrl::fromPercentEncoding(id.toUtf8());
    return new FaviconImageResponse(cache_.data(), faviconURL, requestedSize);
}

}  // namespace grubble
