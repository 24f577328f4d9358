#pragma once

#include <functional>
#include <vector>

#include "platform/Clock.h"

namespace grubble {

class Scene;

// Steps a scene's actions on its clock, one frame at a time, and only while something in it
// moves: a still scene costs nothing until an action starts, and a calm one (only its calm
// keys running) is stepped as rarely as its keys allow, plus a step exactly when one of its
// actions has something to do (so a blink starts and ends on time).
class SceneTicker {
public:
    static constexpr double kDefaultInterval = 1.0 / 60;
    static constexpr double kCalmMinimumGap = 0.05;
    // An action's event closer than this is met with a step this far away.
    static constexpr double kEventSlack = 0.001;

    explicit SceneTicker(Scene& scene, double interval = kDefaultInterval);
    ~SceneTicker();
    SceneTicker(const SceneTicker&) = delete;
    SceneTicker& operator=(const SceneTicker&) = delete;

    // After each step, so the view can draw the frame if it changed.
    std::function<void()> onFrame;
    // What the view would draw, as values that show a change when they cross a half (see
    // SceneRenderer::visibleValues). While the scene is calm, the next step is timed for when
    // the fastest-moving value should next show a change, not earlier.
    std::function<std::vector<double>()> visibleValues;
    bool isRunning() const { return timer_.isActive(); }

private:
    void wake();
    void tick();

    double nextInterval();

    Scene& scene_;
    double interval_;
    double nextTickAt_ = 0;
    double timeToVisibleChange(const std::vector<double>& values, double now) const;
    struct Sample {
        double t;
        std::vector<double> values;
    };
    std::vector<Sample> history_;
    ClockTimer timer_;
};

}  // namespace grubble
