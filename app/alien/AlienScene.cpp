/*
 * Runs the alien's life as a small state machine: idle with blinking, sleepy, eating, happy and
 * petted, with pointer input that drags, flings and wakes it. Node actions animate the picture,
 * while timers step the window itself through the host during a fling or a flight home. The blink
 * loop writes the state on its own, so moods that must last remove it first and start it again
 * when they end. The "float" key holds whichever resting motion is running, bobbing or sleepy
 * breathing. setUp comes first, because it creates the node that nearly everything animates.
 */
#include "alien/AlienScene.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

#include "alien/AlienPictures.h"
#include "platform/RandomSource.h"

namespace grubble {

namespace {

using A = Action;
using T = TimingMode;

constexpr double kIdleCheckSeconds = 60;
// Looked at only on the repeating check above, so sleep comes up to about a minute after these 600
// quiet seconds have passed.
constexpr double kSleepAfterSeconds = 600;
// In points per second, compared with the length of the release velocity; a slower release just
// leaves the window where it is.
constexpr double kFlingSpeed = 350;
constexpr double kPetRadius = 48;
// Pointer travel needed to start petting. One straight crossing of the 48-point circle measures at
// most 96, so the pointer has to go back and forth.
constexpr double kPetPath = 150;

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

// Keeps only the samples no older than `window` seconds.
template <class Samples>
void prune(Samples& samples, double now, double window) {
    samples.erase(std::remove_if(samples.begin(), samples.end(),
                                 [&](const auto& s) { return now - s.t > window; }),
                  samples.end());
}

}  // namespace

AlienScene::AlienScene(QSizeF size, Clock& clock, RandomSource& random)
    : Scene(size, clock, random),
      lastActivityTime_(clock.wallNow()),
      idleTimer_(clock),
      petExitTimer_(clock),
      petHeartRollTimer_(clock),
      flingTimer_(clock),
      flyHomeTimer_(clock) {
    // Slow and smooth: the frame loop times its steps for when they next show a pixel's
    // change, and these are only the longest waits in between. The blink loop changes only at
    // its own events.
    calmKeys = {{"float", 0.7}, {"blink", 1.0}, {"hungryTilt", 0.25}};
}

// The flag falls before the actions are removed, so a guarded step that still gets called during
// teardown does nothing.
AlienScene::~AlienScene() {
    *alive_ = false;
    removeAllActions();
}

void AlienScene::setUp(AlienHost* host, double pictureScale) {
    host_ = host;
    pictureScale_ = pictureScale;
    alienNode_ = std::make_shared<SceneNode>();
    alienNode_->setTexture(texture(AlienState::idle));
    alienNode_->setSize({120, 120});
    alienNode_->setPosition(centre());
    addChild(alienNode_);
    startIdleFloat();
    startBlinkLoop();
    startIdleTimer();
}

// ---- state, pictures, time

void AlienScene::setState(AlienState state) {
    // Recorded even before setUp has made the node; only the picture needs one.
    currentState_ = state;
    if (alienNode_) {
        alienNode_->setTexture(texture(state));
    }
}

QImage AlienScene::texture(AlienState state) const {
    return alienPicture(state, pictureScale_);
}

QPointF AlienScene::centre() const {
    return {sceneSize().width() * 0.5, sceneSize().height() * 0.5};
}

void AlienScene::markActivity() {
    lastActivityTime_ = clock().wallNow();
}

// Wraps a task so that it runs only while the scene lives. The weak pointer covers a scene that is
// gone, and the flag's value covers one that is being destroyed. Tasks that capture this and are
// handed to the clock or to an action go through here.
std::function<void()> AlienScene::guarded(std::function<void()> task) {
    return [alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
        if (auto living = alive.lock(); living && *living) {
            task();
        }
    };
}

void AlienScene::later(double seconds, std::function<void()> task) {
    clock().schedule(seconds, guarded(std::move(task)));
}

// ---- idle life

void AlienScene::startIdleFloat() {
    // The bobbing is made of relative moves, so a restart in mid-bob would keep the leftover
    // offset and shift the alien for good. Removing the old loop and recentring first prevents
    // that drift.
    alienNode_->removeAction("float");
    alienNode_->setPosition(centre());
    alienNode_->run(A::repeatForever(A::sequence({A::moveBy({0, 5}, 1.6, T::easeInEaseOut),
                                                  A::moveBy({0, -5}, 1.6, T::easeInEaseOut)})),
                    "float");
}

// Runs on the scene, not on the alien's node, so it must be removed from the scene. Each round
// ends by setting idle whatever the state was, which would cut short another mood if the loop were
// left running.
void AlienScene::startBlinkLoop() {
    run(A::repeatForever(A::sequence({
            A::wait(3.5, 2.0),
            A::run(guarded([this] { setState(AlienState::blink); })),
            A::wait(0.12),
            A::run(guarded([this] { setState(AlienState::idle); })),
        })),
        "blink");
}

void AlienScene::startIdleTimer() {
    idleTimer_.startRepeating(kIdleCheckSeconds, [this] {
        // Blink counts as rest because the check may fall within the 0.12 seconds of closed eyes.
        // Eating, happy and sleepy do not, so sleep is neither forced on a mood nor entered twice.
        const bool resting =
            currentState_ == AlienState::idle || currentState_ == AlienState::blink;
        const double quiet =
            std::chrono::duration<double>(clock().wallNow() - lastActivityTime_).count();
        if (resting && quiet > kSleepAfterSeconds) {
            later(0, [this] { enterSleepy(); });
        }
    });
}

void AlienScene::enterSleepy() {
    // Must go before the state changes, or the next blink would open the eyes of a sleeping alien.
    removeAction("blink");
    setState(AlienState::sleepy);
    emit fellAsleep();
    alienNode_->removeAction("float");
    // Breathing takes over the "float" key, so code that looks for or removes the resting motion
    // handles both kinds alike. Width and height swing in opposite directions between 0.97 and
    // 1.03.
    alienNode_->run(
        A::repeatForever(A::sequence({A::scaleXYTo(1.03, 0.97, 2.2, T::easeInEaseOut),
                                      A::scaleXYTo(0.97, 1.03, 2.2, T::easeInEaseOut)})),
        "float");
}

void AlienScene::wakeFromSleepy() {
    setState(AlienState::idle);
    emit wokeUp();
    // Being shaken awake does not count as activity by itself; without this the next idle check
    // would still see over 600 quiet seconds and send the alien back to sleep.
    markActivity();
    alienNode_->removeAction("float");
    // Breathing can stop at an uneven scale, and the float that follows only moves the node, so
    // the scale is brought back here.
    alienNode_->run(A::scaleTo(1.0, 0.08));
    startIdleFloat();
    startBlinkLoop();
}

// ---- eating and moods

void AlienScene::stopForEating() {
    markActivity();
    // Waking starts the blink loop, so it has to come before the removals below; the other way
    // round, blinking would run on through the meal.
    if (currentState_ == AlienState::sleepy) {
        wakeFromSleepy();
    }
    removeAction("blink");
    removeAction("eat");
    alienNode_->removeAction("eat");
}

void AlienScene::triggerEat() {
    if (!alienNode_) {
        return;
    }
    stopForEating();
    alienNode_->run(singleEatSequence(true), "eat");
}

// One gulp: squash, stretch, settle, then a happy face. The happy face appears after 0.1 + 0.14 +
// 0.1 + 0.25 = 0.59 seconds and is held for another 0.45. Without finalSettle the sequence ends
// happy and not blinking, and the caller has to bring back idle and the blink loop.
ActionPtr AlienScene::singleEatSequence(bool finalSettle) {
    std::vector<ActionPtr> steps = {
        A::group({A::scaleXYTo(1.25, 0.8, 0.1, T::easeOut),
                  A::run(guarded([this] { setState(AlienState::eat); }))}),
        A::scaleXYTo(0.88, 1.18, 0.14, T::easeInEaseOut),
        A::scaleTo(1.0, 0.1, T::easeIn),
        A::wait(0.25),
        A::run(guarded([this] { setState(AlienState::happy); })),
        A::wait(0.45),
    };
    if (finalSettle) {
        steps.push_back(A::run(guarded([this] {
            setState(AlienState::idle);
            startBlinkLoop();
        })));
    }
    return A::sequence(std::move(steps));
}

std::vector<ActionPtr> AlienScene::singleChewActions() {
    return {A::run(guarded([this] { setState(AlienState::eat); })),
            A::scaleXYTo(1.22, 0.82, 0.08, T::easeOut),
            A::scaleXYTo(0.9, 1.16, 0.1, T::easeInEaseOut), A::scaleTo(1.0, 0.08, T::easeIn)};
}

void AlienScene::triggerBatchEat(int count) {
    if (!alienNode_) {
        return;
    }
    stopForEating();
    // At least one chew is played even for zero or a negative count, and at most six for a large
    // one. Six chews take 6 × 0.26 + 5 × 0.1 = 2.06 seconds before the happy face.
    const int chews = std::clamp(count, 1, 6);
    std::vector<ActionPtr> steps;
    for (int i = 0; i < chews; ++i) {
        if (i > 0) {
            steps.push_back(A::wait(0.1));
        }
        for (auto& action : singleChewActions()) {
            steps.push_back(std::move(action));
        }
    }
    steps.push_back(A::run(guarded([this] { setState(AlienState::happy); })));
    steps.push_back(A::wait(0.7));
    steps.push_back(A::run(guarded([this] {
        setState(AlienState::idle);
        startBlinkLoop();
    })));
    alienNode_->run(A::sequence(std::move(steps)), "eat");
}

void AlienScene::spawnHappyHearts(int count) {
    if (!alienNode_) {
        return;
    }
    const QImage& heart = heartPicture();
    const double baseY = alienNode_->position().y();
    for (int i = 0; i < count; ++i) {
        auto node = std::make_shared<SceneNode>();
        node->setTexture(heart);
        node->setSize({18, 18});
        node->setPosition({alienNode_->position().x() + random().uniform(-14, 14), baseY + 12});
        // Invisible and small from the start, because later hearts wait their turn already in the
        // scene.
        node->setAlpha(0);
        node->setScale(0.3);
        node->setZPosition(100);
        node->setRotation(random().uniform(-0.25, 0.25));
        // Added to the scene and not to the alien, so the hearts drift freely while it bobs and
        // squashes.
        addChild(node);
        const QPointF drift(random().uniform(-10, 10), random().uniform(34, 48));
        // Hearts start 0.13 seconds apart, pop up in 0.26 and rise for 1.05. The fade begins 0.55
        // into the rise and ends at 1.0, so a heart is already invisible when it removes itself.
        // The third heart is gone after 0.26 + 0.26 + 1.05 = 1.57 seconds.
        node->run(A::sequence({
            A::wait(i * 0.13),
            A::group({A::fadeAlphaTo(1, 0.2), A::scaleTo(1.0, 0.26)}, T::easeOut),
            A::group({A::moveBy(drift, 1.05, T::easeOut),
                      A::sequence({A::rotateBy(0.25, 0.52), A::rotateBy(-0.25, 0.52)}),
                      A::sequence({A::wait(0.55),
                                   A::group({A::fadeAlphaTo(0, 0.45), A::scaleTo(0.5, 0.45)})})}),
            A::removeFromParent(),
        }));
    }
}

void AlienScene::scheduleHeartsRoll() {
    // Rolled once for a petting, 2.5 seconds after it began, with an 80 percent chance of two
    // hearts. Further strokes do not postpone it, and a petting that ends sooner stops the timer.
    petHeartRollTimer_.startOnce(2.5, [this] {
        if (isBeingPetted_ && random().uniform(0, 1) < 0.8) {
            spawnHappyHearts(2);
        }
    });
}

void AlienScene::setHungryTilt(bool on) {
    if (!alienNode_) {
        return;
    }
    alienNode_->removeAction("hungryTilt");
    if (on) {
        // The middle swing covers twice the angle in twice the time, so the tilt keeps an even
        // pace. The angles are absolute, so a restart in mid-tilt cannot build up a lean.
        alienNode_->run(A::repeatForever(A::sequence({
                            A::rotateTo(-0.09, 0.7, T::easeInEaseOut),
                            A::rotateTo(0.09, 1.4, T::easeInEaseOut),
                            A::rotateTo(0, 0.7, T::easeInEaseOut),
                            A::wait(0.8),
                        })),
                        "hungryTilt");
    } else {
        alienNode_->run(A::rotateTo(0, 0.3));
    }
}

// Swells the alien while a drag is over it and shrinks it back afterwards. A sleeping alien only
// shakes its head when the drag arrives and does not wake, though the drag still counts as
// activity.
void AlienScene::setDropTargetHighlight(bool on) {
    if (!alienNode_) {
        return;
    }
    markActivity();
    if (currentState_ == AlienState::sleepy) {
        if (on) {
            playRefuseShake();
        }
        return;
    }
    alienNode_->removeAction("dropHover");
    if (on) {
        alienNode_->run(A::sequence({A::scaleTo(1.1, 0.18, T::easeOut),
                                     A::repeatForever(A::sequence({
                                         A::scaleTo(1.13, 0.45, T::easeInEaseOut),
                                         A::scaleTo(1.08, 0.45, T::easeInEaseOut),
                                     }))}),
                        "dropHover");
    } else {
        // Uses the same key as the swelling, so a drag that comes back at once removes the
        // shrinking before it swells again.
        alienNode_->run(A::scaleTo(1.0, 0.18, T::easeInEaseOut), "dropHover");
    }
}

void AlienScene::playRefuseShake() {
    // A shake lasts 0.4 seconds; drags arriving meanwhile let it finish and do not restart it.
    if (alienNode_->hasAction("refuse")) {
        return;
    }
    alienNode_->run(
        A::sequence({A::rotateTo(0.05, 0.1, T::easeOut), A::rotateTo(-0.05, 0.1, T::easeInEaseOut),
                     A::rotateTo(0.05, 0.1, T::easeOut), A::rotateTo(0, 0.1, T::easeIn)}),
        "refuse");
}

// ---- pointer

void AlienScene::mouseDown() {
    isDragging_ = false;
    motionHistory_.clear();
    flingTimer_.stop();
    flingVelocity_ = {};
    flyHomeTimer_.stop();
    flyHomeVelocity_ = {};
    if (!alienNode_ || alienNode_->hasAction("float")) {
        return;
    }
    if (currentState_ == AlienState::idle || currentState_ == AlienState::blink) {
        startIdleFloat();
    }
}

void AlienScene::mouseDragged(double deltaX, double deltaY) {
    if (!host_) {
        return;
    }
    isDragging_ = true;
    // The pointer's deltaY grows downwards and the origin's y upwards, hence the sign: a drag of 4
    // down lowers the origin by 4. The window moves first, so that recordMotion samples the new
    // origin.
    host_->moveWindowOrigin(host_->windowOrigin() + QPointF(deltaX, -deltaY));
    recordDragForShake(deltaX);
    recordMotion();
}

void AlienScene::recordMotion() {
    const double now = clock().now();
    motionHistory_.push_back({now, host_->windowOrigin()});
    prune(motionHistory_, now, 0.12);
}

// The mean velocity between the oldest and newest samples kept, which span at most 0.12 seconds.
// Going from x 100 to x 148 in that time gives 400 points per second, enough for a fling. Fewer
// than two samples, or a span too short to divide by, count as standing still.
QPointF AlienScene::computeReleaseVelocity() const {
    if (motionHistory_.size() < 2) {
        return {};
    }
    const double dt = motionHistory_.back().t - motionHistory_.front().t;
    if (dt <= 0.001) {
        return {};
    }
    return (motionHistory_.back().origin - motionHistory_.front().origin) / dt;
}

void AlienScene::mouseUp() {
    if (!host_ || !alienNode_) {
        return;
    }
    // A single drag event since the press makes this a drag; without one it is a tap, which
    // bounces the alien and tells the host.
    const bool wasDragging = isDragging_;
    isDragging_ = false;
    if (wasDragging) {
        const QPointF v = computeReleaseVelocity();
        motionHistory_.clear();
        // A fling does not save here, since its landing does. A sleeping alien is never thrown; it
        // stays where it was let go.
        if (length(v) >= kFlingSpeed && currentState_ != AlienState::sleepy) {
            launchFling(v);
        } else {
            host_->savePosition();
        }
        return;
    }
    motionHistory_.clear();
    host_->savePosition();
    alienNode_->run(A::sequence({A::scaleTo(1.12, 0.08), A::scaleTo(1.0, 0.12)}, T::easeInEaseOut));
    host_->tapped();
}

void AlienScene::recordDragForShake(double deltaX) {
    if (currentState_ != AlienState::sleepy) {
        dragHistory_.clear();
        return;
    }
    const double now = clock().now();
    dragHistory_.push_back({now, deltaX});
    prune(dragHistory_, now, 0.7);
    int reversals = 0;
    int direction = 0;
    for (const auto& sample : dragHistory_) {
        if (std::abs(sample.dx) < 3) {
            continue;
        }
        const int sign = sample.dx > 0 ? 1 : -1;
        if (direction != 0 && sign != direction) {
            ++reversals;
        }
        direction = sign;
    }
    if (reversals >= 3) {
        dragHistory_.clear();
        wakeFromSleepy();
        alienNode_->run(A::sequence({A::scaleTo(1.18, 0.1), A::scaleTo(1.0, 0.16)}, T::easeOut));
    }
}

void AlienScene::launchFling(QPointF velocity) {
    flingTimer_.stop();
    flingVelocity_ = velocity;
    // The flight keeps its own position and does not read it back from the window, so fractions of
    // a point survive even if the window lands on whole ones.
    flightOrigin_ = host_->windowOrigin();
    alienNode_->removeAction("float");
    alienNode_->run(A::sequence(
        {A::scaleXYTo(0.88, 1.18, 0.08, T::easeOut), A::scaleTo(1.0, 0.14, T::easeInEaseOut)}));
    flingTimer_.startRepeating(kFrame, [this] { stepFling(); });
}

void AlienScene::stepFling() {
    if (!host_) {
        return;
    }
    QPointF v = flingVelocity_;
    // Each step keeps 99 percent of the sideways speed and takes 25 from the upward speed: (400,
    // 600) becomes (396, 575). Both amounts are per step, so changing kFrame would change the
    // shape of the arc.
    v.setX(v.x() * 0.99);
    v.setY(v.y() - 25);
    const QRectF frame = host_->visibleFrame();
    const QPointF origin = flightOrigin_;
    double x = origin.x() + v.x() * kFrame;
    double y = origin.y() + v.y() * kFrame;
    bool landed = false;
    // The frame is y-up: its bottom edge is top() in QRectF's terms.
    const double minY = frame.top(), maxY = frame.bottom();
    if (y < minY) {
        y = minY;
        v = {};
        landed = true;
    }
    // The origin is the lower-left corner, so the window's height comes off too: with the frame's
    // top at 1000 the origin stops at 1000 - 150 - 20 = 830 for a 150-point window. Only upward
    // speed is dropped, and the alien starts falling again.
    const double ceiling = maxY - kWindowSize - 20;
    if (y > ceiling) {
        y = ceiling;
        if (v.y() > 0) {
            v.setY(0);
        }
    }
    if (x < frame.left()) {
        x = frame.left();
        // A wall returns a quarter of the speed: -400 becomes 100. Taking the absolute value makes
        // it point inwards whichever way it pointed before.
        v.setX(std::abs(v.x()) * 0.25);
    }
    if (x + kWindowSize > frame.right()) {
        x = frame.right() - kWindowSize;
        v.setX(-std::abs(v.x()) * 0.25);
    }
    flightOrigin_ = {x, y};
    host_->moveWindowOrigin(flightOrigin_);
    flingVelocity_ = v;
    // Only the floor ends a flight. The final position has already been given to the host, so
    // saving now stores the resting place.
    if (landed) {
        flingTimer_.stop();
        host_->savePosition();
        playLandAnimation();
    }
}

void AlienScene::playLandAnimation() {
    alienNode_->run(A::sequence({
        A::scaleXYTo(1.35, 0.72, 0.07, T::easeOut),
        A::scaleXYTo(0.88, 1.18, 0.09, T::easeInEaseOut),
        A::scaleTo(1.0, 0.14, T::easeInEaseOut),
        A::run(guarded([this] {
            // Checked when the squash is over, not when it starts: an alien that fell asleep
            // meanwhile has its breathing under "float", which must not be replaced by bobbing.
            if (currentState_ == AlienState::idle || currentState_ == AlienState::blink) {
                alienNode_->removeAction("float");
                startIdleFloat();
            }
        })),
    }));
}

void AlienScene::mouseMoved(QPointF point) {
    recordPetMovement(point);
}

void AlienScene::recordPetMovement(QPointF point) {
    if (!alienNode_ || currentState_ == AlienState::eat || currentState_ == AlienState::sleepy) {
        return;
    }
    if (QLineF(point, centre()).length() > kPetRadius) {
        return;
    }
    markActivity();
    const double now = clock().now();
    petSamples_.push_back({now, point});
    prune(petSamples_, now, 0.6);
    if (isBeingPetted_) {
        scheduleExitPetting();
        return;
    }
    if (petSamples_.size() < 3) {
        return;
    }
    double path = 0;
    for (size_t i = 1; i < petSamples_.size(); ++i) {
        path += QLineF(petSamples_[i - 1].pt, petSamples_[i].pt).length();
    }
    if (path >= kPetPath) {
        enterPetting();
    }
}

void AlienScene::enterPetting() {
    isBeingPetted_ = true;
    removeAction("blink");
    // A meal in its happy phase would otherwise finish by setting idle and restarting the blink
    // loop in the middle of the petting.
    alienNode_->removeAction("eat");
    // The blink picture is held as contented closed eyes. To the idle check this is a resting
    // state, but each counted stroke marks activity.
    setState(AlienState::blink);
    alienNode_->run(A::repeatForever(A::sequence({A::rotateTo(0.05, 0.08, T::easeInEaseOut),
                                                  A::rotateTo(-0.05, 0.08, T::easeInEaseOut)})),
                    "petShake");
    scheduleExitPetting();
    scheduleHeartsRoll();
}

void AlienScene::scheduleExitPetting() {
    // Petting ends after half a second without a counted move near the alien.
    petExitTimer_.startOnce(0.5, [this] { exitPetting(); });
}

void AlienScene::exitPetting() {
    if (!isBeingPetted_) {
        return;
    }
    isBeingPetted_ = false;
    petExitTimer_.stop();
    petHeartRollTimer_.stop();
    alienNode_->removeAction("petShake");
    alienNode_->run(A::rotateTo(0, 0.18, T::easeOut));
    // Old strokes must not count again; a new petting needs its full path afresh.
    petSamples_.clear();
    setState(AlienState::idle);
    startBlinkLoop();
}

// Sends the window to the target from a standstill, replacing a fling or an earlier flight home,
// so that two timers never steer the window at once.
void AlienScene::startFlyHome(QPointF target) {
    if (!alienNode_) {
        return;
    }
    flingTimer_.stop();
    flingVelocity_ = {};
    flyHomeTimer_.stop();
    flyHomeVelocity_ = {};
    flyHomeTarget_ = target;
    flightOrigin_ = host_ ? host_->windowOrigin() : QPointF();
    alienNode_->removeAction("float");
    alienNode_->run(A::sequence(
        {A::scaleTo(1.18, 0.08), A::scaleTo(0.95, 0.07), A::scaleTo(1.0, 0.07)}, T::easeInEaseOut));
    flyHomeTimer_.startRepeating(kFrame, [this] { stepFlyHome(); });
}

void AlienScene::stepFlyHome() {
    if (!host_) {
        return;
    }
    QPointF origin = flightOrigin_;
    const QPointF d = flyHomeTarget_ - origin;
    QPointF v = flyHomeVelocity_;
    // Both must be small: the window can pass through the target at speed, or stand still for a
    // moment at the far end of a swing. The last move then puts it exactly on the target.
    if (length(d) < 1.5 && length(v) < 8) {
        host_->moveWindowOrigin(flyHomeTarget_);
        flyHomeTimer_.stop();
        host_->savePosition();
        playArrivalAnimation();
        return;
    }
    // A damped spring: the pull grows with the distance and the brake with the speed. From rest
    // 100 points away, the first step adds 3000 × kFrame to the speed. The brake is too weak to
    // prevent a small overshoot, which gives the arrival its swing.
    v += (d * 30 - v * 7) * kFrame;
    origin += v * kFrame;
    flightOrigin_ = origin;
    host_->moveWindowOrigin(origin);
    flyHomeVelocity_ = v;
}

void AlienScene::playArrivalAnimation() {
    if (currentState_ == AlienState::sleepy) {
        // Has to come before the happy face, because waking sets the state to idle.
        wakeFromSleepy();
    }
    setState(AlienState::happy);
    alienNode_->run(A::sequence({A::scaleTo(1.22, 0.09), A::scaleTo(0.94, 0.07),
                                 A::scaleTo(1.0, 0.08), A::run(guarded([this] {
                                     later(0.7, [this] {
                                         // Something else may have changed the state during the
                                         // wait; only an alien that is still happy is returned to
                                         // idle, blinking and bobbing.
                                         if (currentState_ == AlienState::happy) {
                                             setState(AlienState::idle);
                                             startBlinkLoop();
                                             startIdleFloat();
                                         }
                                     });
                                 }))},
                                T::easeOut));
}

}  // namespace grubble
