#include "SceneRenderer.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "SceneNode.h"

namespace grubble {

namespace {

// Children in drawing order: lower z first, then the order they were added.
std::vector<SceneNode*> drawingOrder(const SceneNode& node) {
    std::vector<SceneNode*> children;
    for (const auto& child : node.children()) {
        children.push_back(child.get());
    }
    std::stable_sort(children.begin(), children.end(),
                     [](SceneNode* a, SceneNode* b) { return a->zPosition() < b->zPosition(); });
    return children;
}

QTransform placement(const SceneNode& node) {
    QTransform t;
    t.translate(node.position().x(), node.position().y());
    t.rotateRadians(node.rotation());
    t.scale(node.xScale(), node.yScale());
    return t;
}

void drawNode(QPainter& painter, const SceneNode& node, const QTransform& parent, double opacity) {
    const QTransform here = placement(node) * parent;
    const double alpha = opacity * node.alpha();
    if (alpha <= 0) {
        return;
    }
    if (!node.texture().isNull() && !node.size().isEmpty()) {
        // The texture is upright on screen: undo the scene's y flip for the picture itself.
        QTransform picture;
        picture.scale(1, -1);
        const QTransform onScreen = picture * here;
        painter.setOpacity(alpha);
        const QSizeF size = node.size();
        const QImage& texture = node.texture();
        const QSizeF natural = texture.deviceIndependentSize();
        if (onScreen.type() <= QTransform::TxTranslate && natural == size) {
            // Only moved (the idle bob): a plain copy at a whole device pixel, crisp and cheap.
            const double ratio = painter.device()->devicePixelRatioF();
            const QPointF corner(onScreen.dx() - size.width() / 2,
                                 onScreen.dy() - size.height() / 2);
            painter.setTransform(QTransform());
            const QPointF at(std::round(corner.x() * ratio) / ratio,
                             std::round(corner.y() * ratio) / ratio);
            // In bands of fewer than 96 rows: Qt hands taller blends to worker threads, and
            // waking them costs more than the copy itself, several times a second all day.
            constexpr int kBand = 64;
            for (int row = 0; row < texture.height(); row += kBand) {
                const int rows = std::min(kBand, texture.height() - row);
                painter.drawImage(at + QPointF(0, row / ratio), texture,
                                  QRectF(0, row, texture.width(), rows));
            }
        } else {
            painter.setTransform(onScreen);
            painter.drawImage(
                QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
                texture);
        }
    }
    for (SceneNode* child : drawingOrder(node)) {
        drawNode(painter, *child, here, alpha);
    }
}

// Texture identity, then position, scale and turn as device pixels at the picture's edge,
// then alpha in 8-bit steps, for this node and those below it.
void measure(std::vector<double>& out, const SceneNode& node, double pixels, double opacity) {
    const double alpha = opacity * node.alpha();
    if (alpha <= 0) {
        return;
    }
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

}  // namespace

void SceneRenderer::render(QPainter& painter, Scene& scene) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scene points have y up; the widget's y grows down.
    QTransform flip;
    flip.translate(0, scene.sceneSize().height());
    flip.scale(1, -1);
    const QTransform base = flip * painter.transform();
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
        out.push_back(std::llround(value));
    }
    return out;
}

}  // namespace grubble
