#pragma once

#include <QPointF>
#include <functional>
#include <memory>
#include <vector>

#include "scene/Timing.h"

namespace grubble {

class RandomSource;
class SceneNode;

// What a running action works on. `cancelled` is set when the action is removed (by key or
// by being replaced), so a block that removes its own action stops the rest of it.
struct ActionContext {
    SceneNode* node = nullptr;
    RandomSource* random = nullptr;
    std::shared_ptr<bool> cancelled;
};

// One run of an action on one node. Random durations are drawn when it is made, so a
// container knows its whole length before it starts; start values (the scale a "scale to"
// leaves from) are taken at begin(), when the run is reached.
class ActionRun {
public:
    virtual ~ActionRun() = default;
    // Seconds; infinity for what repeats forever.
    double duration() const { return duration_; }
    virtual void begin() {}
    // Brings the action to `elapsed` seconds after it began (never less than before); true
    // once it is finished.
    virtual bool advanceTo(double elapsed) = 0;
    // Seconds from `elapsed` until something happens that is not a smooth change (a block
    // runs), or infinity. Frames may come rarely in between: the end of a move or of a wait
    // changes nothing on screen by itself.
    virtual double timeToNextEvent(double) const;
    // Whether a block runs anywhere in this run.
    virtual bool hasEvents() const { return false; }

protected:
    double duration_ = 0;
};

class Action;
using ActionPtr = std::shared_ptr<const Action>;

// An action as described, shared and never changed; running it makes an ActionRun. Durations
// are seconds, angles radians (counter-clockwise), distances scene points with y up.
class Action {
public:
    virtual ~Action() = default;
    virtual std::unique_ptr<ActionRun> makeRun(const ActionContext& context) const = 0;

    static ActionPtr moveBy(QPointF delta, double duration, TimingMode timing = TimingMode::linear);
    static ActionPtr scaleTo(double scale, double duration, TimingMode timing = TimingMode::linear);
    static ActionPtr scaleXYTo(double xScale, double yScale, double duration,
                               TimingMode timing = TimingMode::linear);
    static ActionPtr rotateTo(double angle, double duration,
                              TimingMode timing = TimingMode::linear);
    static ActionPtr rotateBy(double angle, double duration,
                              TimingMode timing = TimingMode::linear);
    static ActionPtr fadeAlphaTo(double alpha, double duration,
                                 TimingMode timing = TimingMode::linear);
    static ActionPtr wait(double duration);
    // Lasts a uniformly random time in [duration - range/2, duration + range/2].
    static ActionPtr wait(double duration, double range);
    static ActionPtr run(std::function<void()> block);
    static ActionPtr removeFromParent();
    // A timing mode on a container warps the time of everything in it.
    static ActionPtr sequence(std::vector<ActionPtr> actions,
                              TimingMode timing = TimingMode::linear);
    static ActionPtr group(std::vector<ActionPtr> actions, TimingMode timing = TimingMode::linear);
    static ActionPtr repeatForever(ActionPtr action);
};

}  // namespace grubble
