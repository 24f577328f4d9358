#include "scene/SceneTicker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/SceneNode.h"

namespace grubble {

SceneTicker::SceneTicker(Scene& scene, double interval)
    : scene_(scene), interval_(interval), timer_(scene.clock()) {
    scene_.onActionStarted = [this] { wake(); };
}

SceneTicker::~SceneTicker() {
    scene_.onActionStarted = nullptr;
}

double SceneTicker::nextInterval() {
    const auto calmGap = scene_.calmFrameGap();
    if (!calmGap) {
        return interval_;
    }
    const double now = scene_.clock().now();
    double visual = *calmGap;
    if (visibleValues) {
        std::vector<double> values = visibleValues();
        visual = std::min(visual, timeToVisibleChange(values, now));
        history_.push_back({now, std::move(values)});
        if (history_.size() > 3) {
            history_.erase(history_.begin());
        }
    }
    // Steps for the picture never come closer than kCalmMinimumGap (one that came just too
    // early is followed by one soon after, not by a burst); an action's own event is met on
    // time.
    visual = std::max(kCalmMinimumGap, visual);
    return std::min(visual, std::max(kEventSlack, scene_.timeToNextEvent(now)));
}

namespace {

// The first t > 0 at which x + v t + a t² / 2 reaches `target`, or infinity.
double reach(double x, double v, double a, double target) {
    const double d = target - x;
    if (std::abs(a) < 1e-9) {
        return (v != 0 && d / v > 0) ? d / v : std::numeric_limits<double>::infinity();
    }
    const double disc = v * v + 2 * a * d;
    if (disc < 0) {
        return std::numeric_limits<double>::infinity();
    }
    const double root = std::sqrt(disc);
    double best = std::numeric_limits<double>::infinity();
    for (const double t : {(-v + root) / a, (-v - root) / a}) {
        if (t > 1e-9) {
            best = std::min(best, t);
        }
    }
    return best;
}

}  // namespace

double SceneTicker::timeToVisibleChange(const std::vector<double>& values, double now) const {
    // From the last three steps, each value's speed and acceleration now; then when the first
    // one reaches its next half up or down.
    // Too little known yet (just started, or the picture gained or lost a part): look again
    // soon rather than guess.
    constexpr double kUnknown = 0;
    if (history_.size() < 3) {
        return kUnknown;
    }
    const auto& [t0, x0] = history_[history_.size() - 2];
    const auto& [t1, x1] = history_.back();
    const auto& [tm, xm] = history_[history_.size() - 3];
    const double dt = now - t1, dt1 = t1 - t0, dtm = t0 - tm;
    if (values.size() != x1.size() || x1.size() != x0.size() || x0.size() != xm.size() || dt <= 0 ||
        dt1 <= 0 || dtm <= 0) {
        return kUnknown;
    }
    double soonest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < values.size(); ++i) {
        const double speedNow = (values[i] - x1[i]) / dt;
        const double speedBefore = (x1[i] - x0[i]) / dt1;
        if (speedNow == 0 && speedBefore == 0) {
            continue;
        }
        const double a = (speedNow - speedBefore) / ((dt + dt1) / 2);
        const double v = speedNow + a * dt / 2;
        const double up = std::floor(values[i] - 0.5) + 1.5;
        const double down = std::ceil(values[i] + 0.5) - 1.5;
        soonest = std::min({soonest, reach(values[i], v, a, up), reach(values[i], v, a, down)});
    }
    // A little past the crossing, so the step finds the change made (the estimate tends to come
    // early as the bob slows); a pixel shown 30 ms late is not seen.
    return soonest + 0.03;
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
