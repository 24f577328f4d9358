/*
 * Keeps a tree of nodes and steps the actions running on them. Children are owned by shared_ptr
 * and point back with a raw pointer, which is how a node finds the Scene at its root. An action
 * given to a node outside a scene has no run until the first update that reaches it. Scene::update
 * reads the clock once and hands that time down the tree, each node's own actions before its
 * children. Steps work on copies of the lists, so the cancelled flag is what tells them of a
 * removal made meanwhile.
 */
#include "scene/SceneNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Clock.h"

namespace grubble {

// Held by shared_ptr, so a step's copy of the list keeps an entry alive after its removal. The
// flag is shared with the ActionContext, so the run can see the removal too.
struct SceneNode::Running {
    std::string key;
    ActionPtr action;
    std::unique_ptr<ActionRun> run;  // made when the action starts
    double startTime = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
};

void SceneNode::addChild(std::shared_ptr<SceneNode> child) {
    if (!child || child.get() == this) {
        return;
    }
    // Leaving the old parent first keeps a node in one list at a time. The by-value pointer keeps
    // the child alive if that list held the last other reference.
    child->removeFromParent();
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void SceneNode::removeFromParent() {
    if (parent_ == nullptr) {
        return;
    }
    auto& siblings = parent_->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& sibling) { return sibling.get() == this; }),
                   siblings.end());
    parent_ = nullptr;
}

Scene* SceneNode::scene() {
    SceneNode* node = this;
    while (node->parent_ != nullptr) {
        node = node->parent_;
    }
    // Null when the topmost node is a plain SceneNode, that is, when the tree is not in a scene.
    return dynamic_cast<Scene*>(node);
}

void SceneNode::run(ActionPtr action, const std::string& key) {
    if (!action) {
        return;
    }
    if (!key.empty()) {
        removeAction(key);
    }
    auto running = std::make_shared<Running>();
    running->key = key;
    running->action = std::move(action);
    actions_.push_back(running);
    // Without a scene there is no clock to start by, so the entry waits for updateActions. The
    // callback comes after start() because a listener may ask for timeToNextEvent, which answers 0
    // for an entry without a run.
    if (Scene* owner = scene()) {
        start(*running, owner->clock().now());
        if (owner->onActionStarted) {
            owner->onActionStarted();
        }
    }
}

void SceneNode::start(Running& running, double now) {
    Scene* owner = scene();
    ActionContext context{this, owner ? &owner->random() : nullptr, running.cancelled};
    running.startTime = now;
    running.run = running.action->makeRun(context);
    running.run->begin();
}

void SceneNode::removeAction(const std::string& key) {
    for (auto it = actions_.begin(); it != actions_.end();) {
        if ((*it)->key == key) {
            *(*it)->cancelled = true;
            it = actions_.erase(it);
        } else {
            ++it;
        }
    }
}

void SceneNode::removeAllActions() {
    for (auto& running : actions_) {
        *running->cancelled = true;
    }
    actions_.clear();
}

bool SceneNode::hasAction(const std::string& key) const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [&](const auto& running) { return running->key == key; });
}

bool SceneNode::isAnimating() const {
    return !actions_.empty() || std::any_of(children_.begin(), children_.end(),
                                            [](const auto& c) { return c->isAnimating(); });
}

double SceneNode::timeToNextEvent(double now) const {
    double soonest = std::numeric_limits<double>::infinity();
    // An entry that has not started yet counts as due at once.
    for (const auto& running : actions_) {
        soonest = running->run ? std::min(soonest, running->run->timeToNextEvent(
                                                       std::max(0.0, now - running->startTime)))
                               : 0.0;
    }
    for (const auto& child : children_) {
        soonest = std::min(soonest, child->timeToNextEvent(now));
    }
    return soonest;
}

std::optional<double> SceneNode::calmFrameGap(const std::map<std::string, double>& gaps) const {
    double gap = std::numeric_limits<double>::infinity();
    for (const auto& running : actions_) {
        const auto found = gaps.find(running->key);
        if (found == gaps.end()) {
            return std::nullopt;
        }
        // With running keys whose gaps are 0.5 and 0.2, the answer is 0.2; one key missing from
        // the table, here or below, discards it.
        gap = std::min(gap, found->second);
    }
    for (const auto& child : children_) {
        const auto childGap = child->calmFrameGap(gaps);
        if (!childGap) {
            return std::nullopt;
        }
        gap = std::min(gap, *childGap);
    }
    return gap;
}

void SceneNode::updateActions(double now) {
    // Blocks may add, replace or remove actions and nodes while this runs: work on copies, and
    // keep this node alive until the step is over.
    const auto self = weak_from_this().lock();  // empty for a scene not held by a shared_ptr
    const auto actions = actions_;
    for (const auto& running : actions) {
        // An earlier block in this step may have removed this entry from actions_, but the copy
        // still holds it.
        if (*running->cancelled) {
            continue;
        }
        if (!running->run) {
            start(*running, now);
        }
        // A block may start an action at a clock reading slightly later than this step's `now`:
        // started at 10.002 and stepped at 10.000, it gets 0 rather than -0.002.
        const bool done = running->run->advanceTo(std::max(0.0, now - running->startTime));
        if (done && !*running->cancelled) {
            *running->cancelled = true;
            actions_.erase(std::remove(actions_.begin(), actions_.end(), running), actions_.end());
        }
    }
    // Copied only now, so children added by this node's own blocks are stepped too. The parent
    // check skips those that a sibling's step has since removed or moved elsewhere.
    const auto children = children_;
    for (const auto& child : children) {
        if (child->parent_ == this) {
            child->updateActions(now);
        }
    }
}

Scene::Scene(QSizeF size, Clock& clock, RandomSource& random)
    : sceneSize_(size), clock_(&clock), random_(&random) {}

void Scene::update() {
    updateActions(clock_->now());
}

}  // namespace grubble
