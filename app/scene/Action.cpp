/*
 * Builds the animations of scene nodes. An Action is a reusable description, and makeRun() turns
 * it into an ActionRun that holds the state of a single execution on one node. A run gets begin()
 * once and then advanceTo() with the time since its own start, until that returns true; sequences,
 * groups and repeats drive their children in the same way and hand each its local time. The runs
 * share the context's cancelled flag, which containers check after each child they advance,
 * because a block may have set it. Alongside this, timeToNextEvent() and hasEvents() tell how long
 * no block is due.
 */
#include "scene/Action.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/RandomSource.h"
#include "scene/SceneNode.h"

namespace grubble {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// Linear time in, timed progress out, for one run of a fixed length.
double progressAt(double elapsed, double duration, TimingMode timing) {
    // Avoids dividing by zero: an action without length is at its target on the first advance.
    if (duration <= 0) {
        return 1;
    }
    return timed(timing, elapsed / duration);
}

// An action that moves one or more node values from where they were at begin() to a target.
class TowardsRun : public ActionRun {
public:
    using Apply = std::function<void(SceneNode&, double progress)>;
    using Capture = std::function<Apply(SceneNode&)>;

    TowardsRun(const ActionContext& context, double duration, TimingMode timing, Capture capture)
        : context_(context), timing_(timing), capture_(std::move(capture)) {
        duration_ = duration;
    }
    // The start value is read here and not in the constructor, because a sequence makes all its
    // runs up front. With a scale to 2 followed by a scale to 1, the second must start from 2, not
    // from the scale before the sequence. advanceTo() needs the apply_ set here.
    void begin() override { apply_ = capture_(*context_.node); }
    bool advanceTo(double elapsed) override {
        apply_(*context_.node, progressAt(elapsed, duration_, timing_));
        return elapsed >= duration_;
    }

private:
    ActionContext context_;
    TimingMode timing_;
    Capture capture_;
    Apply apply_;
};

// Moves and turns by a relative amount, step by step, so it adds up with anything else that
// moves the node meanwhile.
class ByRun : public ActionRun {
public:
    using Step = std::function<void(SceneNode&, double progressDelta)>;

    ByRun(const ActionContext& context, double duration, TimingMode timing, Step step)
        : context_(context), timing_(timing), step_(std::move(step)) {
        duration_ = duration;
    }
    bool advanceTo(double elapsed) override {
        const double progress = progressAt(elapsed, duration_, timing_);
        // Only the progress since the last call is applied. Moving by 10 over 2 seconds, linear, a
        // call at 0.5 adds 2.5 and the next at 1.5 adds 5, whatever else has moved the node in
        // between.
        step_(*context_.node, progress - done_);
        done_ = progress;
        return elapsed >= duration_;
    }

private:
    ActionContext context_;
    TimingMode timing_;
    Step step_;
    double done_ = 0;
};

class WaitRun : public ActionRun {
public:
    // A random wait can be drawn below zero; unclamped, it would shorten the total of a sequence
    // and shift the runs after it.
    explicit WaitRun(double duration) { duration_ = std::max(0.0, duration); }
    bool advanceTo(double elapsed) override { return elapsed >= duration_; }
};

class BlockRun : public ActionRun {
public:
    explicit BlockRun(std::function<void()> block) : block_(std::move(block)) {}
    bool advanceTo(double) override {
        if (!ran_) {
            // Set before the call, so the block runs once even if it leads back into this run.
            ran_ = true;
            block_();
        }
        return true;
    }
    double timeToNextEvent(double) const override { return ran_ ? kForever : 0; }
    // Stays true after the block has run: RepeatRun relies on it to know that the next round will
    // have a block again.
    bool hasEvents() const override { return true; }

private:
    std::function<void()> block_;
    bool ran_ = false;
};

// Warps a container's time by its timing mode.
double warped(double elapsed, double duration, TimingMode timing) {
    if (timing == TimingMode::linear || !std::isfinite(duration) || duration <= 0) {
        return elapsed;
    }
    // Past the end the time goes through unchanged, so the surplus of a late frame is not lost.
    // Before it, a curve that gives 0.25 at half way makes second 1 of 2 play as 0.5. An endless
    // container has no end to scale to and is never warped.
    return elapsed >= duration ? elapsed : duration * timed(timing, elapsed / duration);
}

bool anyHasEvents(const std::vector<std::unique_ptr<ActionRun>>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const auto& r) { return r->hasEvents(); });
}

class SequenceRun : public ActionRun {
public:
    SequenceRun(const ActionContext& context, const std::vector<ActionPtr>& actions,
                TimingMode timing)
        : context_(context), timing_(timing) {
        // All runs are made now because the warp and the parent need the total duration. Random
        // waits are therefore drawn here, not when they are reached.
        for (const auto& action : actions) {
            runs_.push_back(action->makeRun(context));
            duration_ += runs_.back()->duration();
        }
    }
    bool advanceTo(double elapsed) override {
        const double local = warped(elapsed, duration_, timing_);
        // One call may finish several runs, with the time left over going to the next. With two
        // waits of 0.1 and a call at 0.25, both end and the third run starts 0.05 in. Blocks take
        // no time, so they run in the same call as the end of the run before them.
        while (index_ < runs_.size()) {
            ActionRun& run = *runs_[index_];
            if (!begun_) {
                begun_ = true;
                run.begin();
            }
            const bool done = run.advanceTo(std::max(0.0, local - offset_));
            // Checked before anything else is touched: the run just advanced may have cancelled
            // the whole action, and then the runs after it must not begin.
            if (*context_.cancelled) {
                return true;
            }
            if (!done) {
                return false;
            }
            offset_ += run.duration();
            ++index_;
            begun_ = false;
        }
        return true;
    }
    double timeToNextEvent(double elapsed) const override {
        if (index_ >= runs_.size()) {
            return 0;
        }
        if (timing_ != TimingMode::linear) {
            // Warped time: no promise beyond the next frame, unless no block is inside.
            return hasEvents() ? 0 : kForever;
        }
        // The next block in this run or in the ones after it.
        const double inside = elapsed - offset_;
        double soonest = runs_[index_]->timeToNextEvent(inside);
        double ahead = runs_[index_]->duration() - inside;
        // Adds up the time to each later run until one reports a block. Half a second into a wait
        // of 2 followed by a block, ahead is 1.5 and so is the result. A run that never ends makes
        // ahead infinite and stops the search, since nothing behind it is reached.
        for (size_t i = index_ + 1;
             !std::isfinite(soonest) && std::isfinite(ahead) && i < runs_.size(); ++i) {
            soonest = ahead + runs_[i]->timeToNextEvent(0);
            ahead += runs_[i]->duration();
        }
        return std::max(0.0, soonest);
    }
    bool hasEvents() const override { return anyHasEvents(runs_); }

private:
    ActionContext context_;
    TimingMode timing_;
    std::vector<std::unique_ptr<ActionRun>> runs_;
    size_t index_ = 0;
    bool begun_ = false;
    double offset_ = 0;
};

class GroupRun : public ActionRun {
public:
    GroupRun(const ActionContext& context, const std::vector<ActionPtr>& actions, TimingMode timing)
        : context_(context), timing_(timing) {
        for (const auto& action : actions) {
            runs_.push_back(action->makeRun(context));
            duration_ = std::max(duration_, runs_.back()->duration());
        }
        finished_.assign(runs_.size(), false);
    }
    // All children begin before any is advanced, so each captures the node as it was before its
    // siblings changed it.
    void begin() override {
        for (auto& run : runs_) {
            run->begin();
        }
    }
    bool advanceTo(double elapsed) override {
        const double local = warped(elapsed, duration_, timing_);
        bool all = true;
        for (size_t i = 0; i < runs_.size(); ++i) {
            // A finished child is left alone, so a short one does not keep forcing its target on
            // the node while longer ones go on.
            if (!finished_[i]) {
                finished_[i] = runs_[i]->advanceTo(local);
                if (*context_.cancelled) {
                    return true;
                }
                all = all && finished_[i];
            }
        }
        return all;
    }
    double timeToNextEvent(double elapsed) const override {
        if (timing_ != TimingMode::linear) {
            return hasEvents() ? 0 : kForever;
        }
        double soonest = kForever;
        for (size_t i = 0; i < runs_.size(); ++i) {
            // Finished children have no more blocks to run; when all are finished the answer is
            // infinite.
            if (!finished_[i]) {
                soonest = std::min(soonest, runs_[i]->timeToNextEvent(elapsed));
            }
        }
        return std::max(0.0, soonest);
    }
    bool hasEvents() const override { return anyHasEvents(runs_); }

private:
    ActionContext context_;
    TimingMode timing_;
    std::vector<std::unique_ptr<ActionRun>> runs_;
    std::vector<bool> finished_;
};

class RepeatRun : public ActionRun {
public:
    RepeatRun(const ActionContext& context, ActionPtr action)
        : context_(context), action_(std::move(action)) {
        duration_ = kForever;
    }
    // The first round is made here, so advanceTo() must not be called before begin().
    void begin() override { next(); }
    bool advanceTo(double elapsed) override {
        for (;;) {
            const bool done = run_->advanceTo(std::max(0.0, elapsed - offset_));
            if (*context_.cancelled || !done) {
                // Ends only by cancellation; otherwise a round that is not done just waits for the
                // next frame.
                return *context_.cancelled;
            }
            const double length = run_->duration();
            if (length <= 0) {
                // Nothing that takes time: once per frame, not in a tight loop.
                offset_ = elapsed;
                next();
                return false;
            }
            // Moves on by the length of the round, not to the present, so rounds do not drift with
            // the frame rate. With rounds of 1 second, a call at 2.5 ends two of them and plays
            // the third to 0.5.
            offset_ += length;
            next();
        }
    }

    double timeToNextEvent(double elapsed) const override {
        if (!run_) {
            return 0;  // not begun: nothing known yet
        }
        const double inside = elapsed - offset_;
        const double soonest = run_->timeToNextEvent(inside);
        // Infinite here can mean that this round's blocks have already run. For a block followed
        // by a wait of 3, one second in, the result is 2, the time until the next round. It may be
        // earlier than the next block, but not later.
        if (std::isfinite(soonest) || !run_->hasEvents()) {
            return soonest;
        }
        // The next round begins with its own blocks; it is made only when this one ends.
        return std::max(0.0, run_->duration() - inside);
    }
    bool hasEvents() const override { return !run_ || run_->hasEvents(); }

private:
    void next() {
        // A new run each round draws random waits again and captures the start values afresh.
        run_ = action_->makeRun(context_);
        run_->begin();
    }

    ActionContext context_;
    ActionPtr action_;
    std::unique_ptr<ActionRun> run_;
    double offset_ = 0;
};

// Actions are small descriptions; each kind makes its run.
class LambdaAction : public Action {
public:
    using Make = std::function<std::unique_ptr<ActionRun>(const ActionContext&)>;
    explicit LambdaAction(Make make) : make_(std::move(make)) {}
    std::unique_ptr<ActionRun> makeRun(const ActionContext& context) const override {
        return make_(context);
    }

private:
    Make make_;
};

ActionPtr make(LambdaAction::Make make) {
    return std::make_shared<LambdaAction>(std::move(make));
}

double lerp(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// An action taking one node value from where it is when reached to `target`.
template <class Get, class Set>
ActionPtr towards(double target, double duration, TimingMode timing, Get get, Set set) {
    // Everything is captured by value, because the action outlives this call and may make many
    // runs. The value of from belongs to a single run, as it is read when that run begins.
    return make([=](const ActionContext& context) {
        return std::make_unique<TowardsRun>(
            context, duration, timing, [=](SceneNode& start) -> TowardsRun::Apply {
                const double from = get(start);
                return [=](SceneNode& node, double p) { set(node, lerp(from, target, p)); };
            });
    });
}

// An action adding `amount` to one node value over its duration, step by step.
template <class Step>
ActionPtr by(double duration, TimingMode timing, Step step) {
    return make([=](const ActionContext& context) {
        return std::make_unique<ByRun>(context, duration, timing, step);
    });
}

}  // namespace

// The answer for runs without a block, such as waits and moves.
double ActionRun::timeToNextEvent(double) const {
    return kForever;
}

ActionPtr Action::moveBy(QPointF delta, double duration, TimingMode timing) {
    return by(duration, timing, [delta](SceneNode& node, double step) {
        node.setPosition(node.position() + delta * step);
    });
}

ActionPtr Action::scaleTo(double scale, double duration, TimingMode timing) {
    return scaleXYTo(scale, scale, duration, timing);
}

ActionPtr Action::scaleXYTo(double xScale, double yScale, double duration, TimingMode timing) {
    // Captures both axes together, so one run keeps them in step.
    return make([=](const ActionContext& context) {
        return std::make_unique<TowardsRun>(
            context, duration, timing, [=](SceneNode& start) -> TowardsRun::Apply {
                const double fromX = start.xScale(), fromY = start.yScale();
                return [=](SceneNode& node, double p) {
                    node.setXScale(lerp(fromX, xScale, p));
                    node.setYScale(lerp(fromY, yScale, p));
                };
            });
    });
}

// Goes straight from one number to the other and does not look for the shorter way round: from 6
// to 1 the angle falls by 5.
ActionPtr Action::rotateTo(double angle, double duration, TimingMode timing) {
    return towards(
        angle, duration, timing, [](const SceneNode& node) { return node.rotation(); },
        [](SceneNode& node, double value) { node.setRotation(value); });
}

ActionPtr Action::rotateBy(double angle, double duration, TimingMode timing) {
    return by(duration, timing, [angle](SceneNode& node, double step) {
        node.setRotation(node.rotation() + angle * step);
    });
}

ActionPtr Action::fadeAlphaTo(double alpha, double duration, TimingMode timing) {
    return towards(
        alpha, duration, timing, [](const SceneNode& node) { return node.alpha(); },
        [](SceneNode& node, double value) { node.setAlpha(value); });
}

ActionPtr Action::wait(double duration) {
    return make([=](const ActionContext&) { return std::make_unique<WaitRun>(duration); });
}

ActionPtr Action::wait(double duration, double range) {
    return make([=](const ActionContext& context) {
        // The range is the full width around the duration: 2 with a range of 1 draws between 1.5
        // and 2.5. Without a random source the wait is exactly the duration.
        const double drawn =
            context.random ? context.random->uniform(duration - range / 2, duration + range / 2)
                           : duration;
        return std::make_unique<WaitRun>(drawn);
    });
}

ActionPtr Action::run(std::function<void()> block) {
    return make([block = std::move(block)](const ActionContext&) {
        // Each run gets its own copy of the block and its own ran_ flag, so a repeated action
        // calls it once per round.
        return std::make_unique<BlockRun>(block);
    });
}

ActionPtr Action::removeFromParent() {
    return make([](const ActionContext& context) {
        SceneNode* node = context.node;
        // The block holds a bare pointer and does not keep the node alive, so the node must still
        // exist when the block runs.
        return std::make_unique<BlockRun>([node] { node->removeFromParent(); });
    });
}

// The timing bends the time of the sequence as a whole; the children's own timing applies on top
// of it.
ActionPtr Action::sequence(std::vector<ActionPtr> actions, TimingMode timing) {
    return make([actions = std::move(actions), timing](const ActionContext& context) {
        return std::make_unique<SequenceRun>(context, actions, timing);
    });
}

ActionPtr Action::group(std::vector<ActionPtr> actions, TimingMode timing) {
    return make([actions = std::move(actions), timing](const ActionContext& context) {
        return std::make_unique<GroupRun>(context, actions, timing);
    });
}

ActionPtr Action::repeatForever(ActionPtr action) {
    return make([action = std::move(action)](const ActionContext& context) {
        return std::make_unique<RepeatRun>(context, action);
    });
}

}  // namespace grubble
