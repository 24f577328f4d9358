#pragma once

#include <QPoint>
#include <QUrl>
#include <QWindow>
#include <memory>
#include <vector>

#include "alien/AlienPlacement.h"
#include "alien/AlienScene.h"
#include "alien/FrameOutline.h"
#include "alien/FrameStore.h"
#include "alien/WindowFade.h"
#include "scene/SceneRenderer.h"

class QMenu;

namespace grubble {

class AlienDropView;
class Desktop;
class SceneTicker;
class UserDefaults;

// The small frameless window the alien lives in: 150 × 150, see-through, above other
// windows, on every desktop, without a taskbar entry. It draws the alien's scene when its
// picture changes, hands the pointer and drops to the scene and the drop target, and tells
// whoever listens what the user did with it. Where it stands is AlienPlacement's, how frames
// reach the screen FrameStore's.
class AlienWindow : public QWindow, public AlienHost {
    Q_OBJECT
public:
    static constexpr int kSize = AlienPlacement::kWindowSize;

    // It is shown on `desktop` and remembers where it stands in `defaults`; both must outlive
    // it.
    AlienWindow(Clock& clock, RandomSource& random, Desktop& desktop, const UserDefaults& defaults);
    ~AlienWindow() override;

    void savePosition() override { placement_.save(); }
    // Back to the default corner at once, and remembered there.
    void resetPosition() { placement_.reset(); }
    // Fades out (and lets clicks through) while a full-screen window covers the screen.
    void setHiddenForFullScreen(bool hidden);
    bool isHiddenForFullScreen() const { return hiddenForFullScreen_; }
    // Flies back to the default corner.
    void flyHome();

    AlienScene& scene() { return *scene_; }
    AlienDropView& dropView() { return *dropView_; }
    // Whether the window is shaped by the picture (no compositor to make it see-through).
    bool isShapedByPicture() const { return shaped_; }
    // How many frames were drawn: the frame loop draws only when the picture changes.
    int framesDrawn() const { return framesDrawn_; }
    // How many times the window's shape was sent: only when the picture's outline changed.
    int shapesSent() const { return shapesSent_; }

    // AlienHost
    QPointF windowOrigin() const override { return placement_.origin(); }
    void moveWindowOrigin(QPointF origin) override { placement_.moveTo(origin); }
    QRectF visibleFrame() const override { return placement_.visibleFrame(); }
    void tapped() override;

signals:
    // Clicked without being dragged.
    void clicked();
    // "Settings…" was chosen in the right-click menu.
    void settingsRequested();
    // The right-click menu is about to open; items added now come before "Quit Grubble".
    void contextMenuOpening(QMenu* menu);
    // A link was dropped; `title` is null when the drag carried none.
    void urlDropped(const QUrl& url, const QString& title);
    // An image file was dropped.
    void imageDropped(const QUrl& fileUrl);
    // Something was dragged onto the alien while it slept, and refused.
    void refusedWhileSleeping();
    // A new frame went to the screen.
    void frameShown();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void frameStepped();
    // `signature` is the scene's as it is now (see SceneRenderer::signature).
    void redraw(std::vector<long long> signature);
    void redraw();
    void showMenu(const QPoint& globalPos);

    Desktop& desktop_;
    AlienPlacement placement_;
    std::unique_ptr<AlienScene> scene_;
    std::unique_ptr<SceneTicker> ticker_;
    std::unique_ptr<AlienDropView> dropView_;
    SceneRenderer renderer_;
    FrameStore frames_;
    FrameOutline outline_;
    WindowFade fade_;
    std::vector<long long> drawnSignature_;
    int framesDrawn_ = 0;
    int shapesSent_ = 0;
    bool shaped_ = false;
    bool hiddenForFullScreen_ = false;
    bool leftPressed_ = false;
    QPoint lastGlobal_;
};

}  // namespace grubble
