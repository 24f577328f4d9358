#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>
#include <memory>

namespace grubble {

// The encoded thumbnails of the images now listed, by image id. The panel model fills it on
// the main thread; Qt Quick reads it from its image threads.
class ThumbnailStore {
public:
    void replace(QHash<qint64, QByteArray> thumbnails);
    // Adds to those held (a next page read): an id already held takes the new bytes.
    void add(const QHash<qint64, QByteArray>& thumbnails);
    QByteArray find(qint64 imageId) const;

private:
    mutable QMutex lock_;
    QHash<qint64, QByteArray> thumbnails_;
};

// "image://thumbnail/<image id>/<corner radius>": the stored thumbnail, filled into the size
// asked for with rounded corners; a null image (the view shows its placeholder) when there is
// none or it does not decode. The full-size file is never read.
class ThumbnailImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "thumbnail";

    explicit ThumbnailImageProvider(std::shared_ptr<const ThumbnailStore> store);

    // The address of image `imageId`'s thumbnail with corners of `cornerRadius` pixels: the one
    // place it is made, as requestImage() is the one that reads it.
    static QString source(qint64 imageId, double cornerRadius);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<const ThumbnailStore> store_;
};

}  // namespace grubble
