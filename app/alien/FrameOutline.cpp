/*
 * Turns the current frame into a window region, by moving a cached outline when the frame is a
 * single picture and by rendering the whole frame otherwise.
 */
#include "alien/FrameOutline.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include "scene/SceneRenderer.h"

namespace grubble {

QRegion FrameOutline::of(SceneRenderer& renderer, Scene& scene, QSize frameSize,
                         double pixelRatio) {
    if (const auto picture = renderer.solePicture(scene, pixelRatio)) {
        const qint64 key = picture->image.cacheKey();
        QRegion* outline = outlines_.object(key);
        if (outline == nullptr) {
            QImage image = picture->image;
            image.setDevicePixelRatio(1);
            // The region is in logical units: an image 300 pixels wide at ratio 2 gives an outline
            // 150 wide.
            const QSize logical = (QSizeF(image.size()) / pixelRatio).toSize();
            outline = new QRegion(QBitmap::fromImage(image.scaled(logical).createAlphaMask()));
            outlines_.insert(key, outline);  // the cache owns it from here
        }
        return outline->translated(picture->topLeft.toPoint());
    }
    QImage frame(frameSize * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(pixelRatio);
    frame.fill(Qt::transparent);
    {
        // The painter must end before the frame is read and scaled.
        QPainter painter(&frame);
        renderer.render(painter, scene);
    }
    frame.setDevicePixelRatio(1);
    return QRegion(QBitmap::fromImage(frame.scaled(frameSize).createAlphaMask()));
}

}  // namespace grubble
