/*
 * Drives a scene's frames with one-shot timers: a started action wakes it, and each tick updates
 * the scene, reports the frame and wakes again while anything still animates. Once nothing does,
 * no further timer is set.
 */
#include "SceneTicker.h"

#include <algorithm>

#include "SceneNode.h"

namespace grubble {

SceneTicker::SceneTicker(Scene& scene, double interval)
    : scene_(scene), interval_(interval), timer_(scene.clock()) {
    scene_.onActionStarted = [this] { wake(); };
}

SceneTicker::~SceneTicker() {
    scene_.onActionStarted = nullptr;
}

double SceneTicker::nextInterval() const {
    const auto calmGap = scene_.calmFrameGap();
    if (!calmGap) {
        return interval_;
    }
    const double event = scene_.timeToNextEvent(scene_.clock().now());
    // With a calm gap of 0.5 s and an event 0.2 s away the wait is 0.2 s; an event already due
    // still waits interval_.
    return std::max(interval_, std::min(event, *calmGap));
}

void SceneTicker::wake() {
    const double now = scene_.clock().now();
    const double interval = nextInterval();
    // A brisk action starting during a calm pause must not wait for the calm frame.
    if (timer_.isActive() && nextTickAt_ <= now + interval + 1e-9) {
        return;
    }
    nextTickAt_ = now + interval;
    timer_.startOnce(interval, [this] { tick(); });
}

void SceneTicker::tick() {
    scene_.update();
    if (onFrame) {
        onFrame();
    }
    if (scene_.isAnimating()) {
        wake();
    }
}

}  // namespace grubble
