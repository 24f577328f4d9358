/*
 * Paints the scene tree through QPainter and reduces it to numbers that can be compared between
 * frames. Transforms and opacity are multiplied down from parent to child, starting at the scene's
 * children; the scene node's own picture and placement are not used. An unturned, unmirrored
 * picture is scaled once to its exact device size, cached and copied to whole device pixels, while
 * others are drawn through the painter's transform. The sole-picture query shares that upright
 * path, so it gives the same image and corner as drawing does for the same ratio and an
 * untransformed painter.
 */
#include "scene/SceneRenderer.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "scene/SceneNode.h"

namespace grubble {

namespace {

// Children in drawing order: lower z first, then the order they were added.
std::vector<SceneNode*> drawingOrder(const SceneNode& node) {
    std::vector<SceneNode*> children;
    for (const auto& child : node.children()) {
        children.push_back(child.get());
    }
    // A stable sort is needed because siblings with equal z must keep the order in which they were
    // added.
    std::stable_sort(children.begin(), children.end(),
                     [](SceneNode* a, SceneNode* b) { return a->zPosition() < b->zPosition(); });
    return children;
}

// QTransform applies the last call first: a point is scaled, then turned, then moved. Scaling
// therefore follows the node's own axes and does not stretch its position.
QTransform placement(const SceneNode& node) {
    QTransform t;
    t.translate(node.position().x(), node.position().y());
    t.rotateRadians(node.rotation());
    t.scale(node.xScale(), node.yScale());
    return t;
}

// Texture identity, then position, scale and turn as device pixels at the picture's edge,
// then alpha in 8-bit steps, for this node and those below it.
void measure(std::vector<double>& out, const SceneNode& node, double pixels, double opacity) {
    // A fully faded node adds nothing for itself or its children, so the list gets shorter when a
    // part vanishes. Code comparing two lists must check their lengths first.
    const double alpha = opacity * node.alpha();
    if (alpha <= 0) {
        return;
    }
    // Scale and turn are measured by how far the picture's edge travels. For a 200 by 100 picture
    // the radius is 100, so a turn of 0.01 radians at pixel ratio 2 counts as 2 device pixels.
    const double radius = std::max(node.size().width(), node.size().height()) / 2;
    out.push_back(static_cast<double>(node.texture().cacheKey()));
    out.push_back(node.position().x() * pixels);
    out.push_back(node.position().y() * pixels);
    out.push_back(node.xScale() * radius * pixels);
    out.push_back(node.yScale() * radius * pixels);
    out.push_back(node.rotation() * radius * pixels);
    out.push_back(alpha * 255);
    out.push_back(static_cast<double>(node.children().size()));
    for (const auto& child : node.children()) {
        measure(out, *child, pixels, alpha);
    }
}

// The picture's transform on screen: the node's placement, with the picture itself kept
// upright against the scene's y flip.
QTransform pictureOnScreen(const QTransform& here) {
    // The left factor is applied first, so the picture is flipped about its own centre before it
    // is placed. Together with the scene's flip this makes m22 positive for an unturned node,
    // which upright() relies on.
    QTransform picture;
    picture.scale(1, -1);
    return picture * here;
}

QTransform sceneToWidget(const Scene& scene) {
    // Maps y to height - y: in a scene 300 high, y = 100 lands at 200.
    QTransform flip;
    flip.translate(0, scene.sceneSize().height());
    flip.scale(1, -1);
    return flip;
}

}  // namespace

std::optional<SceneRenderer::Upright> SceneRenderer::upright(const SceneNode& node,
                                                             const QTransform& onScreen,
                                                             double ratio) {
    // Types above TxScale include turning and shearing, and a negative factor means mirroring; a
    // plain copy can show none of these. An empty result sends drawNode to its general path.
    if (onScreen.type() > QTransform::TxScale || onScreen.m11() <= 0 || onScreen.m22() <= 0) {
        return std::nullopt;
    }
    const QImage& texture = node.texture();
    const QSizeF size = node.size();
    // The size is rounded to whole device pixels: 100.3 points at scale 1 and ratio 2 give 201
    // pixels.
    const QSize pixels(qRound(size.width() * onScreen.m11() * ratio),
                       qRound(size.height() * onScreen.m22() * ratio));
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    Upright result;
    if (pixels == texture.size()) {
        result.image = texture;
    } else {
        // The cache key identifies the image contents, so a replaced texture does not pick up the
        // old one's scaled copy.
        const auto key = std::make_tuple(texture.cacheKey(), pixels.width(), pixels.height());
        auto found = scaled_.find(key);
        if (found == scaled_.end()) {
            // Emptying the whole cache at 32 entries bounds its memory; sizes still in use are
            // scaled again when next drawn.
            if (scaled_.size() >= 32) {
                scaled_.clear();
            }
            QImage copy = texture;
            copy.setDevicePixelRatio(1);
            found = scaled_
                        .emplace(key, copy.scaled(pixels, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation))
                        .first;
        }
        result.image = found->second;
    }
    // QImage shares its data until written, so this sets the ratio on the result without altering
    // the cached image or the node's texture.
    result.image.setDevicePixelRatio(ratio);
    // Centred where the node is, on a whole device pixel.
    const QPointF centre = onScreen.map(QPointF(0, 0));
    // With the centre at 50.3 points, ratio 2 and a width of 101 pixels, 100.6 - 50.5 = 50.1
    // rounds to pixel 50, which is 25 points.
    result.topLeft = QPointF(std::round(centre.x() * ratio - pixels.width() / 2.0) / ratio,
                             std::round(centre.y() * ratio - pixels.height() / 2.0) / ratio);
    return result;
}

void SceneRenderer::drawNode(QPainter& painter, const SceneNode& node, const QTransform& parent,
                             double opacity) {
    const QTransform here = placement(node) * parent;
    const double alpha = opacity * node.alpha();
    // Opacity multiplies down the tree, so nothing below an invisible node can show either.
    if (alpha <= 0) {
        return;
    }
    // A node without a picture or a size still works as a group: its children are drawn with its
    // placement and opacity.
    if (!node.texture().isNull() && !node.size().isEmpty()) {
        const QTransform onScreen = pictureOnScreen(here);
        painter.setOpacity(alpha);
        const double ratio = painter.device()->devicePixelRatioF();
        if (const auto picture = upright(node, onScreen, ratio)) {
            // Upright (the bob, the breathing): a plain copy, in bands of fewer than 96 rows.
            // Qt hands taller blends to worker threads, and waking them costs more than the
            // copy itself, several times a second all day.
            painter.setTransform(QTransform());
            constexpr int kBand = 64;
            const QImage& image = picture->image;
            for (int row = 0; row < image.height(); row += kBand) {
                const int rows = std::min(kBand, image.height() - row);
                // The target offset is in points and the source rectangle in image pixels. At
                // ratio 2, an image 150 rows high is drawn in bands of 64, 64 and 22 rows, at 0,
                // 32 and 64 points down.
                painter.drawImage(picture->topLeft + QPointF(0, row / ratio), image,
                                  QRectF(0, row, image.width(), rows));
            }
        } else {
            const QSizeF size = node.size();
            painter.setTransform(onScreen);
            painter.drawImage(
                QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
                node.texture());
        }
    }
    // Children come after their parent's picture whatever their z, which orders siblings only.
    // They receive `here` without the picture's flip, so their positions keep y up.
    for (SceneNode* child : drawingOrder(node)) {
        drawNode(painter, *child, here, alpha);
    }
}

std::optional<SceneRenderer::Upright> SceneRenderer::solePicture(Scene& scene, double ratio) {
    if (scene.children().size() != 1) {
        return std::nullopt;
    }
    const SceneNode& node = *scene.children().front();
    // Any child, even a faded one, rules out the shortcut, as does a node alpha below 1. The
    // texture may still have transparent pixels of its own.
    if (!node.children().empty() || node.alpha() < 1 || node.texture().isNull()) {
        return std::nullopt;
    }
    return upright(node, pictureOnScreen(placement(node) * sceneToWidget(scene)), ratio);
}

void SceneRenderer::render(QPainter& painter, Scene& scene) {
    // drawNode changes the painter's transform and opacity, and the hints are set here, so the
    // caller's state is saved and restored. The incoming transform goes into `base` because the
    // upright path resets the painter's own.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scene points have y up; the widget's y grows down.
    const QTransform base = sceneToWidget(scene) * painter.transform();
    for (SceneNode* child : drawingOrder(scene)) {
        drawNode(painter, *child, base, 1.0);
    }
    painter.restore();
}

std::vector<double> SceneRenderer::visibleValues(Scene& scene, double pixelRatio) {
    std::vector<double> out;
    for (const auto& child : scene.children()) {
        measure(out, *child, pixelRatio, 1.0);
    }
    return out;
}

std::vector<long long> SceneRenderer::signature(Scene& scene, double pixelRatio) {
    std::vector<long long> out;
    for (const double value : visibleValues(scene, pixelRatio)) {
        // Movement within one rounding step leaves the signature unchanged: 10.1 and 10.4 both
        // give 10, while 10.6 gives 11.
        out.push_back(std::llround(value));
    }
    return out;
}

}  // namespace grubble
