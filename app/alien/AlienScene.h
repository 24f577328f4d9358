#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <chrono>
#include <memory>
#include <vector>

#include "alien/AlienState.h"
#include "platform/Clock.h"
#include "scene/SceneNode.h"

namespace grubble {

// What the alien needs from the window it lives in. Screen positions are points with y up,
// origin at the lower-left of the primary screen.
class AlienHost {
public:
    virtual ~AlienHost() = default;
    virtual QPointF windowOrigin() const = 0;
    virtual void moveWindowOrigin(QPointF origin) = 0;
    // The usable area of the screen the window is on (or the main screen).
    virtual QRectF visibleFrame() const = 0;
    virtual void savePosition() = 0;
    // The alien was clicked without being dragged.
    virtual void tapped() = 0;
};

// The alien: one sprite with a face per state, floating, blinking, falling asleep, eating,
// shedding hearts, swaying, swelling under a drag, petted, dragged, thrown and flown home. It
// moves its window through the host, frame by frame, on the clock.
class AlienScene : public QObject, public Scene {
    Q_OBJECT
public:
    static constexpr double kWindowSize = 150;
    static constexpr double kFrame = 1.0 / 60;

    AlienScene(QSizeF size, Clock& clock, RandomSource& random);
    ~AlienScene() override;

    // The scene's tree, not Qt's object tree (the scene is a QObject only for its signals).
    using Scene::children;
    using Scene::parent;

    // Set-up once the scene is shown; `pictureScale` is the screen's device pixel ratio.
    void setUp(AlienHost* host, double pictureScale = 1.0);

    AlienState currentState() const { return currentState_; }
    SceneNode* alienNode() const { return alienNode_.get(); }
    bool isBeingPetted() const { return isBeingPetted_; }
    bool isFlinging() const { return flingTimer_.isActive(); }
    bool isFlyingHome() const { return flyHomeTimer_.isActive(); }

    // Feeding and moods.
    void triggerEat();
    void triggerBatchEat(int count);
    void spawnHappyHearts(int count);
    void setHungryTilt(bool on);
    void setDropTargetHighlight(bool on);

    // Pointer, in scene points (y up). Drag deltas are the pointer's movement on screen, with y
    // growing downwards, as events report it.
    void mouseDown();
    void mouseDragged(double deltaX, double deltaY);
    void mouseUp();
    void mouseMoved(QPointF point);
    void startFlyHome(QPointF target);

signals:
    // The alien fell asleep after its quiet minutes, and woke again (to eat, or when handled).
    void fellAsleep();
    void wokeUp();

private:
    struct DragSample {
        double t;
        double dx;
    };
    struct MotionSample {
        double t;
        QPointF origin;
    };
    struct PetSample {
        double t;
        QPointF pt;
    };

    void setState(AlienState state);
    QImage texture(AlienState state) const;
    QPointF centre() const;
    void markActivity();
    // Runs `task` on the clock later, only while this scene exists.
    void later(double seconds, std::function<void()> task);
    std::function<void()> guarded(std::function<void()> task);

    void startIdleFloat();
    void startBlinkLoop();
    void startIdleTimer();
    void enterSleepy();
    void wakeFromSleepy();

    ActionPtr singleEatSequence(bool finalSettle);
    std::vector<ActionPtr> singleChewActions();
    void stopForEating();
    void playRefuseShake();
    void scheduleHeartsRoll();

    void recordPetMovement(QPointF point);
    void enterPetting();
    void scheduleExitPetting();
    void exitPetting();
    void recordDragForShake(double deltaX);
    void recordMotion();
    QPointF computeReleaseVelocity() const;
    void launchFling(QPointF velocity);
    void stepFling();
    void playLandAnimation();
    void stepFlyHome();
    void playArrivalAnimation();

    std::shared_ptr<SceneNode> alienNode_;
    AlienState currentState_ = AlienState::idle;
    bool isDragging_ = false;
    std::chrono::system_clock::time_point lastActivityTime_;
    ClockTimer idleTimer_;
    std::vector<PetSample> petSamples_;
    bool isBeingPetted_ = false;
    ClockTimer petExitTimer_;
    ClockTimer petHeartRollTimer_;
    std::vector<DragSample> dragHistory_;
    std::vector<MotionSample> motionHistory_;
    ClockTimer flingTimer_;
    QPointF flingVelocity_;
    ClockTimer flyHomeTimer_;
    QPointF flyHomeVelocity_;
    QPointF flyHomeTarget_;
    // Where a throw or flight has carried the window, between pixels: a real window stands on
    // whole pixels, and a spring read back from there could stall short of its target.
    QPointF flightOrigin_;

    AlienHost* host_ = nullptr;
    double pictureScale_ = 1.0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace grubble
