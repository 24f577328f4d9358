#pragma once

#include <QImage>
#include <QPainter>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace grubble {

class Scene;
class SceneNode;

// Draws a scene with QPainter (scene points, y up, into a y-down widget of the scene's size),
// and tells whether a new frame would look any different from the last one drawn.
class SceneRenderer {
public:
    void render(QPainter& painter, Scene& scene);

    // A picture standing upright (moved and scaled, not turned): the image as drawn, at the
    // device's pixel ratio, and its top-left corner in the widget (points, y down).
    struct Upright {
        QImage image;
        QPointF topLeft;
    };
    // When the whole frame is one upright, opaque picture (a character floating or breathing):
    // that picture. The window shapes itself by it without drawing the frame twice.
    std::optional<Upright> solePicture(Scene& scene, double pixelRatio);

    // What the frame would show, rounded to what a screen of `pixelRatio` can tell apart:
    // equal signatures draw the same pixels.
    static std::vector<long long> signature(Scene& scene, double pixelRatio);
    // The same values before rounding, in device pixels: a value shows its next change when it
    // crosses the next half pixel.
    static std::vector<double> visibleValues(Scene& scene, double pixelRatio);

private:
    void drawNode(QPainter& painter, const SceneNode& node, const QTransform& parent,
                  double opacity);
    std::optional<Upright> upright(const SceneNode& node, const QTransform& onScreen,
                                   double pixelRatio);

    // Scaled copies of pictures, by picture and size: breathing goes through a handful.
    std::map<std::tuple<qint64, int, int>, QImage> scaled_;
};

}  // namespace grubble
