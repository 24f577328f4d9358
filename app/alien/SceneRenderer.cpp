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
        painter.setTransform(picture * here);
        painter.setOpacity(alpha);
        const QSizeF size = node.size();
        painter.drawImage(
            QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
            node.texture());
    }
    for (SceneNode* child : drawingOrder(node)) {
        drawNode(painter, *child, here, alpha);
    }
}

void sign(std::vector<long long>& out, const SceneNode& node, double pixels, double opacity) {
    const double alpha = opacity * node.alpha();
    if (alpha <= 0) {
        return;
    }
    const double radius = std::max(node.size().width(), node.size().height()) / 2;
    out.push_back(node.texture().cacheKey());
    out.push_back(std::llround(node.position().x() * pixels));
    out.push_back(std::llround(node.position().y() * pixels));
    // A change shows once it moves the picture's edge by a pixel.
    out.push_back(std::llround(node.xScale() * radius * pixels));
    out.push_back(std::llround(node.yScale() * radius * pixels));
    out.push_back(std::llround(node.rotation() * radius * pixels));
    out.push_back(std::llround(alpha * 255));
    out.push_back(static_cast<long long>(node.children().size()));
    for (const auto& child : node.children()) {
        sign(out, *child, pixels, alpha);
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

std::vector<long long> SceneRenderer::signature(Scene& scene, double pixelRatio) {
    std::vector<long long> out;
    for (const auto& child : scene.children()) {
        sign(out, *child, pixelRatio, 1.0);
    }
    return out;
}

}  // namespace grubble
