#include "SceneTicker.h"

#include "SceneNode.h"

namespace grubble {

SceneTicker::SceneTicker(Scene& scene, double interval)
    : scene_(scene), interval_(interval), timer_(scene.clock()) {
    scene_.onActionStarted = [this] { wake(); };
}

SceneTicker::~SceneTicker() {
    scene_.onActionStarted = nullptr;
}

void SceneTicker::wake() {
    if (!timer_.isActive()) {
        timer_.startOnce(interval_, [this] { tick(); });
    }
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
