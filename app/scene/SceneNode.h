#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/Action.h"

namespace grubble {

class Clock;
class RandomSource;
class Scene;

// A picture in a scene: a texture drawn centred on its position at its size, turned,
// scaled and faded, with children placed relative to it. Positions are scene points, y up.
// Actions run on it, optionally under a key: running another action with the same key
// replaces the first, and removing an action leaves the values where they are.
class SceneNode : public std::enable_shared_from_this<SceneNode> {
public:
    SceneNode() = default;
    virtual ~SceneNode() = default;
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    const QImage& texture() const { return texture_; }
    void setTexture(QImage texture) { texture_ = std::move(texture); }
    QSizeF size() const { return size_; }
    void setSize(QSizeF size) { size_ = size; }
    QPointF position() const { return position_; }
    void setPosition(QPointF position) { position_ = position; }
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }
    void setXScale(double scale) { xScale_ = scale; }
    void setYScale(double scale) { yScale_ = scale; }
    void setScale(double scale) { xScale_ = yScale_ = scale; }
    // Radians, counter-clockwise.
    double rotation() const { return rotation_; }
    void setRotation(double radians) { rotation_ = radians; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    // Higher is drawn later (in front), among siblings.
    double zPosition() const { return zPosition_; }
    void setZPosition(double z) { zPosition_ = z; }

    void addChild(std::shared_ptr<SceneNode> child);
    // Safe from inside the node's own actions: the node lives until the current step is done.
    void removeFromParent();
    SceneNode* parent() const { return parent_; }
    const std::vector<std::shared_ptr<SceneNode>>& children() const { return children_; }
    // The scene this node is in, if any.
    Scene* scene();

    void run(ActionPtr action, const std::string& key = {});
    void removeAction(const std::string& key);
    void removeAllActions();
    bool hasAction(const std::string& key) const;
    // Whether this node or any below it has an action running.
    bool isAnimating() const;
    // Seconds from `now` until the next block, step end or wait end of any action here or
    // below; infinity when nothing runs.
    double timeToNextEvent(double now) const;
    // With only actions keyed in `gaps` running here and below: the smallest gap of their keys
    // (infinity when nothing runs). Nothing when some other action runs.
    std::optional<double> calmFrameGap(const std::map<std::string, double>& gaps) const;

protected:
    // Brings every action of this node and the nodes below it to `now`.
    void updateActions(double now);

private:
    struct Running;
    void start(Running& running, double now);

    QImage texture_;
    QSizeF size_;
    QPointF position_;
    double xScale_ = 1, yScale_ = 1, rotation_ = 0, alpha_ = 1, zPosition_ = 0;
    SceneNode* parent_ = nullptr;
    std::vector<std::shared_ptr<SceneNode>> children_;
    std::vector<std::shared_ptr<Running>> actions_;
};

// The root of a scene: its size, its clock and random draws, and the step that
// brings every action up to the clock's time.
class Scene : public SceneNode {
public:
    Scene(QSizeF size, Clock& clock, RandomSource& random);

    QSizeF sceneSize() const { return sceneSize_; }
    Clock& clock() { return *clock_; }
    RandomSource& random() { return *random_; }

    // Advances every action to the clock's now.
    void update();
    // Called whenever an action starts anywhere in the scene (so a sleeping frame loop wakes).
    std::function<void()> onActionStarted;

    // Keys of slow, endless actions (a gentle bob) with the longest gap between frames at which
    // each still moves by less than a pixel: while only these run, frames come that rarely.
    std::map<std::string, double> calmKeys;
    std::optional<double> calmFrameGap() const { return SceneNode::calmFrameGap(calmKeys); }

private:
    QSizeF sceneSize_;
    Clock* clock_;
    RandomSource* random_;
};

}  // namespace grubble
