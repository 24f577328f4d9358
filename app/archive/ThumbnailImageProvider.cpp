/*
 * Keeps encoded thumbnails behind a mutex and turns them into cell-sized pictures on request.
 * source() writes the image id and corner radius into an address, and requestImage() takes them
 * apart again, so the two must change together. Decoding and painting happen after find() has
 * released the lock, so they do not hold up replace() or add().
 */
#include "archive/ThumbnailImageProvider.h"

#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

namespace grubble {

void ThumbnailStore::replace(QHash<qint64, QByteArray> thumbnails) {
    QMutexLocker locked(&lock_);
    thumbnails_ = std::move(thumbnails);
}

void ThumbnailStore::add(const QHash<qint64, QByteArray>& thumbnails) {
    QMutexLocker locked(&lock_);
    thumbnails_.insert(thumbnails);
}

QByteArray ThumbnailStore::find(qint64 imageId) const {
    QMutexLocker locked(&lock_);
    // An unknown id gives an empty array, which decodes to a null image.
    return thumbnails_.value(imageId);
}

ThumbnailImageProvider::ThumbnailImageProvider(std::shared_ptr<const ThumbnailStore> store)
    : QQuickImageProvider(QQmlImageProviderBase::Image), store_(std::move(store)) {}

QString ThumbnailImageProvider::source(qint64 imageId, double cornerRadius) {
    return QStringLiteral("image://%1/%2/%3")
        .arg(QLatin1String(kId))
        .arg(imageId)
        .arg(cornerRadius);
}

QImage ThumbnailImageProvider::requestImage(const QString& id, QSize* size,
                                            const QSize& requestedSize) {
    bool isNumber = false;
    // For "42/6" the image id is 42 and the radius 6; a missing radius reads as 0, which leaves
    // square corners.
    const qint64 imageId = id.section(QLatin1Char('/'), 0, 0).toLongLong(&isNumber);
    const double radius = id.section(QLatin1Char('/'), 1, 1).toDouble();
    QImage image;
    if (isNumber) {
        image = QImage::fromData(store_->find(imageId));
    }
    // Without a usable requested size the thumbnail is returned as decoded, neither cropped nor
    // rounded.
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
        // Filled and cropped to the cell, with the cell's rounded corners cut here: Qt Quick's
        // software renderer clips only to rectangles.
        const QImage filled =
            image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = QImage(requestedSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(requestedSize)), radius, radius);
        painter.setClipPath(shape);
        // The offset is zero or negative, which crops both sides equally: a 120x80 thumbnail in a
        // 60x60 cell becomes 90x60 and starts at x = -15.
        painter.drawImage(QPointF((requestedSize.width() - filled.width()) / 2.0,
                                  (requestedSize.height() - filled.height()) / 2.0),
                          filled);
    }
    if (size) {
        *size = image.size();
    }
    return image;
}

}  // namespace grubble
