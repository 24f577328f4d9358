#pragma once

#include <QBackingStore>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QUrl>
#include <QWindow>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "AlienScene.h"
#include "MoveTracker.h"
#include "SceneRenderer.h"

class QMenu;

namespace grubble {

class AlienDropView;
class SceneTicker;

// The small frameless window the alien lives in: 150 × 150, see-through, above other
// windows, on every desktop, without a taskbar entry. It remembers where the user left it
// ("AlienWindowOrigin", y-up screen points) and tells whoever listens what the user did with it.
//
// It lives on the desktop all day, so a frame must cost little: it is a bare window drawing
// into its own backing store, and each frame goes to the next of several slots in it, so
// painting never waits for the window system to finish reading the frame before.
class AlienWindow : public QWindow, public AlienHost {
    Q_OBJECT
public:
    static constexpr int kSize = 150;
    // Slots for frames in the backing store.
    static constexpr int kFrameSlots = 8;

    AlienWindow(Clock& clock, RandomSource& random);
    ~AlienWindow() override;

    // 20 points in from the lower-right corner of the main screen's usable area.
    static QPointF defaultOrigin();
    // The stored origin, if it is exactly two numbers.
    static std::optional<QPointF> savedOrigin();

    void savePosition() override;
    // Back to the default corner at once, and remembered there.
    void resetPosition();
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

    // AlienHost
    QPointF windowOrigin() const override;
    void moveWindowOrigin(QPointF origin) override;
    QRectF visibleFrame() const override;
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
    // Its own moves, until the window manager has confirmed them.
    MoveTracker moves_;
    void frameStepped();
    void redraw();
    // `signature` is the scene's as it is now (see SceneRenderer::signature).
    void redraw(std::vector<long long> signature);
    // Shows the frame in the current slot, or the part of it in `region`.
    void flushFrame(const QRegion& region);
    // The window's shape when there is no compositor: what the frame covers.
    QRegion pictureMask();
    void showMenu(const QPoint& globalPos);
    void fadeStep(double from, double to, bool hiding, double started);

    Clock& clock_;
    std::unique_ptr<AlienScene> scene_;
    std::unique_ptr<SceneTicker> ticker_;
    std::unique_ptr<AlienDropView> dropView_;
    SceneRenderer renderer_;
    QBackingStore store_;
    int slot_ = 0;
    bool frameReady_ = false;
    static constexpr size_t kOutlinesKept = 64;
    std::map<qint64, QRegion> outlines_;
    std::vector<long long> drawnSignature_;
    int framesDrawn_ = 0;
    bool shaped_ = false;
    bool hiddenForFullScreen_ = false;
    ClockTimer fadeTimer_;
    bool leftPressed_ = false;
    QPoint lastGlobal_;
};

}  // namespace grubble
