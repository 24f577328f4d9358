/*
 * Decides whether another program's window fills the alien's screen. A desktop change starts a
 * short wait, after which the window list is read and compared with the screen's size; a signal
 * goes out only when the answer differs from the last one.
 */
#include "alien/FullScreenWatcher.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>

namespace grubble {

namespace {

constexpr double kCoveredShare = 0.95;
// A maximised window can miss the screen's width by a border.
constexpr int kWidthSlack = 2;

}  // namespace

FullScreenWatcher::FullScreenWatcher(Clock& clock, WindowList& windows, QObject* parent)
    : QObject(parent),
      alienScreen([] { return frameOf(QGuiApplication::primaryScreen()); }),
      windows_(windows),
      pending_(clock) {
    connect(&windows_, &WindowList::desktopChanged, this, &FullScreenWatcher::spaceChanged);
}

// pending_ goes with the watcher and cancels a decision still to come; the connection goes too.
FullScreenWatcher::~FullScreenWatcher() = default;

void FullScreenWatcher::spaceChanged() {
    pending_.startOnce(kSettleSeconds, [this] { evaluate(); });
}

// Skips the wait. A decision still pending may follow, but it emits nothing unless the answer has
// changed.
void FullScreenWatcher::evaluateNow() {
    evaluate();
}

void FullScreenWatcher::evaluate() {
    const bool covered = detectFullScreen();
    if (covered == currentlyFullScreen_) {
        return;
    }
    currentlyFullScreen_ = covered;
    emit fullScreenStateChanged(covered);
}

// An unknown screen or window list counts as not covered. On a 1920 × 1080 screen a window must be
// at least 1918 wide and fill 95% of the area: 1920 × 1030 passes, 1920 × 1000 does not.
bool FullScreenWatcher::detectFullScreen() const {
    const std::optional<QRect> screen = alienScreen ? alienScreen() : std::nullopt;
    if (!screen || screen->width() <= 0 || screen->height() <= 0) {
        return false;
    }
    const auto windows = windows_.onScreenWindows();
    if (!windows) {
        return false;
    }
    const double screenArea = static_cast<double>(screen->width()) * screen->height();
    const int64_t ownPid = ::getpid();
    for (const ListedWindow& window : *windows) {
        if (window.pid == ownPid || !window.ordinary || !window.size) {
            continue;
        }
        const double area = static_cast<double>(window.size->width()) * window.size->height();
        if (window.size->width() >= screen->width() - kWidthSlack &&
            area / screenArea >= kCoveredShare) {
            return true;
        }
    }
    return false;
}

// Gives the frame in device pixels: 1280 × 720 at ratio 1.5 becomes 1920 × 1080.
std::optional<QRect> FullScreenWatcher::frameOf(const QScreen* screen) {
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QRect frame = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(QPoint(qRound(frame.x() * ratio), qRound(frame.y() * ratio)),
                 QSize(qRound(frame.width() * ratio), qRound(frame.height() * ratio)));
}

}  // namespace grubble
