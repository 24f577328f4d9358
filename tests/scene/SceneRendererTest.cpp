/*
 * Renders a scene holding one node into an image and compares the box of painted device pixels
 * with a box worked out by hand. The table moves, scales and turns the node and doubles the pixel
 * density. The renderer's sole picture, when it gives one, is held to the same box as the painted
 * frame.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/RandomSource.h"
#include "platform/VirtualClock.h"
#include "scene/SceneNode.h"
#include "scene/SceneRenderer.h"

using namespace grubble;

namespace {

// The box of pixels that are not clear.
QRect drawnBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A pixel counts when it is more than half opaque, so faint pixels along a smoothed
            // edge do not widen the box.
            if (qAlpha(image.pixel(x, y)) > 128) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

}  // namespace

TEST(SceneRendererTest, PicturesLandWhereTheirNodesAreWhateverThePathDrawingThem) {
    struct Case {
        const char* what;
        QPointF position;  // scene points, y up
        double xScale, yScale, rotation;
        double ratio;
        // The first top edge is 150 - 100.4 - 10 = 39.6, expected on row 40; at ratio 2 it is (150
        // - 100.25 - 10) * 2 = 79.5, expected on row 80.
        QRect expected;  // device pixels, y down
    };
    // A 40 × 20 opaque picture in a 150 × 150 scene.
    const std::vector<Case> cases = {
        {"moved only", {75, 100.4}, 1, 1, 0, 1, QRect(55, 40, 40, 20)},
        {"moved, twice as dense", {75, 100.25}, 1, 1, 0, 2, QRect(110, 80, 80, 40)},
        {"scaled (breathing)", {75, 75}, 1.1, 0.9, 0, 1, QRect(53, 66, 44, 18)},
        {"turned half a turn", {75, 75}, 1, 1, 3.14159265358979, 1, QRect(55, 65, 40, 20)},
    };
    for (const auto& c : cases) {
        VirtualClock clock;
        StdRandomSource random;
        Scene scene(QSizeF(150, 150), clock, random);
        auto node = std::make_shared<SceneNode>();
        QImage picture(QSize(40, 20) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(c.ratio);
        picture.fill(Qt::red);
        node->setTexture(picture);
        node->setSize({40, 20});
        node->setPosition(c.position);
        node->setXScale(c.xScale);
        node->setYScale(c.yScale);
        node->setRotation(c.rotation);
        scene.addChild(node);

        QImage frame(QSize(150, 150) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(c.ratio);
        frame.fill(Qt::transparent);
        SceneRenderer renderer;
        {
            // The painter lives in its own block so that painting has ended before the pixels are
            // read.
            QPainter painter(&frame);
            renderer.render(painter, scene);
        }
        EXPECT_EQ(drawnBox(frame), c.expected) << c.what;
        // The sole upright picture the window shapes itself by sits exactly there too.
        if (const auto sole = renderer.solePicture(scene, c.ratio)) {
            // The corner is in points and needs the ratio, while the image's size already counts
            // device pixels.
            const QRect box(
                QPoint(qRound(sole->topLeft.x() * c.ratio), qRound(sole->topLeft.y() * c.ratio)),
                sole->image.size());
            EXPECT_EQ(box, c.expected) << c.what;
        } else {
            // Having no sole picture is accepted for the turned node alone.
            EXPECT_NE(c.rotation, 0) << c.what;
        }
    }
}
