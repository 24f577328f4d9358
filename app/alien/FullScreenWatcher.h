#pragma once

#include <QObject>
#include <QRect>
#include <functional>
#include <optional>

#include "platform/Clock.h"
#include "platform/WindowList.h"

class QScreen;

namespace grubble {

// Tells whether a window of another application covers the alien's screen (a full-screen video,
// a presentation), and reports when that answer changes so the alien can step aside.
//
// The clock and the list must outlive it.
class FullScreenWatcher : public QObject {
    Q_OBJECT
public:
    // Desktop changes come in bursts (a switch moves focus and restacks): decide once it settles.
    static constexpr double kSettleSeconds = 0.8;

    FullScreenWatcher(Clock& clock, WindowList& windows, QObject* parent = nullptr);
    ~FullScreenWatcher() override;
    // The frame of the screen to test: the whole screen, not its work area, in the window list's
    // units (device pixels on X11; frameOf() converts). Only its size matters. Nothing: no screen.
    // Defaults to the primary screen.
    std::function<std::optional<QRect>()> alienScreen;

    bool currentlyFullScreen() const { return currentlyFullScreen_; }

    // The desktop changed: decide again kSettleSeconds after the last of a burst of calls.
    void spaceChanged();
    // Decides now (at launch).
    void evaluateNow();
    // Whether an ordinary window of another process, of known size, is at least as wide as the
    // screen (less 2 pixels) and covers at least 95 % of its area. Positions are not compared.
    bool detectFullScreen() const;

    // A Qt screen's full frame in device pixels; nothing for no screen.
    static std::optional<QRect> frameOf(const QScreen* screen);

signals:
    // The answer changed: a full-screen window now covers the alien's screen, or no longer does.
    void fullScreenStateChanged(bool fullScreen);

private:
    void evaluate();

    WindowList& windows_;
    ClockTimer pending_;
    bool currentlyFullScreen_ = false;
};

}  // namespace grubble
