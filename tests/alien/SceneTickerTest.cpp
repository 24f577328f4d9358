#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "ScriptedRandom.h"
#include "TempDir.h"
#include "alien/AlienScene.h"
#include "platform/VirtualClock.h"
#include "scene/SceneRenderer.h"
#include "scene/SceneTicker.h"

using namespace grubble;
using grubble::testing::ScriptedRandom;
using grubble::testing::TempDir;

namespace {

struct StillHost : AlienHost {
    QPointF windowOrigin() const override { return {}; }
    void moveWindowOrigin(QPointF) override {}
    QRectF visibleFrame() const override { return {0, 0, 1440, 875}; }
    void savePosition() override {}
    void tapped() override {}
};

// The idle alien with the frame loop of the real window, recording every frame it is given.
struct Idle {
    TempDir home;
    VirtualClock clock;
    ScriptedRandom random;
    StillHost host;
    AlienScene scene{QSizeF(150, 150), clock, random};
    SceneTicker ticker{scene};
    std::vector<std::pair<double, std::vector<long long>>> frames;

    explicit Idle(double pixelRatio, std::deque<double> blinkWaits = {}) {
        setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        random.fractions = std::move(blinkWaits);
        ticker.visibleValues = [this, pixelRatio] {
            return SceneRenderer::visibleValues(scene, pixelRatio);
        };
        ticker.onFrame = [this, pixelRatio] {
            frames.emplace_back(clock.now(), SceneRenderer::signature(scene, pixelRatio));
        };
        scene.setUp(&host, pixelRatio);
    }
    ~Idle() { unsetenv("XDG_DATA_HOME"); }
};

}  // namespace

TEST(SceneTickerTest, ACalmAlienIsSteppedAboutWhenItsPictureChangesAndNeverJumps) {
    for (const double ratio : {1.0, 2.0}) {
        Idle idle(ratio, {0.0, 1.0, 0.5});  // blinks after 2.5 s, 4.5 s, 3.5 s
        idle.clock.advance(60);

        // Far fewer steps than 60 a second, but every one-pixel move of the bob is drawn: the
        // bob never jumps two pixels between frames.
        ASSERT_GT(idle.frames.size(), 100u);
        EXPECT_LT(idle.frames.size(), 60u * 60 / 5) << ratio;
        const size_t y = 2;  // the alien's y in the signature
        for (size_t i = 1; i < idle.frames.size(); ++i) {
            EXPECT_LE(std::llabs(idle.frames[i].second[y] - idle.frames[i - 1].second[y]), 1)
                << "at " << idle.frames[i].first << " s, ratio " << ratio;
        }
        // Each blink begins and ends on time (closed for 0.12 s) although frames are sparse.
        std::vector<double> textureChanges;
        for (size_t i = 1; i < idle.frames.size(); ++i) {
            if (idle.frames[i].second[0] != idle.frames[i - 1].second[0]) {
                textureChanges.push_back(idle.frames[i].first);
            }
        }
        ASSERT_GE(textureChanges.size(), 6u);
        EXPECT_NEAR(textureChanges[0], 2.5, 1e-6);
        EXPECT_NEAR(textureChanges[1], 2.62, 1e-6);
        EXPECT_NEAR(textureChanges[2], 2.62 + 4.5, 1e-6);
        EXPECT_NEAR(textureChanges[3], 2.62 + 4.62, 1e-6);
    }
}

TEST(SceneTickerTest, ABriskActionGetsSixtyFramesASecondAtOnceAndAStillSceneNone) {
    Idle idle(1.0);
    idle.clock.advance(1.03);  // mid-way through a calm gap
    const size_t before = idle.frames.size();
    idle.scene.triggerEat();
    idle.clock.advance(0.5);
    // The gulp is drawn at 60 frames a second from its first frame on.
    EXPECT_GE(idle.frames.size() - before, 29u);
    EXPECT_LE(idle.frames[before].first - 1.03, 1.0 / 60 + 1e-9);

    // A scene with nothing running is not stepped at all.
    idle.scene.alienNode()->removeAllActions();
    idle.scene.removeAllActions();
    idle.clock.advance(1);
    const size_t still = idle.frames.size();
    idle.clock.advance(10);
    EXPECT_EQ(idle.frames.size(), still);
}
