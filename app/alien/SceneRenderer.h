#pragma once

#include <QPainter>
#include <vector>

namespace grubble {

class Scene;

// Draws a scene with QPainter (scene points, y up, into a y-down widget of the scene's size),
// and tells whether a new frame would look any different from the last one drawn.
class SceneRenderer {
public:
    void render(QPainter& painter, Scene& scene);

    // What the frame would show, rounded to what a screen of `pixelRatio` can tell apart:
    // equal signatures draw the same pixels.
    static std::vector<long long> signature(Scene& scene, double pixelRatio);
    // The same values before rounding, in device pixels: a value shows its next change when it
    // crosses the next half pixel.
    static std::vector<double> visibleValues(Scene& scene, double pixelRatio);
};

}  // namespace grubble
