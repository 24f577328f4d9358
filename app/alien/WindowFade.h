#pragma once

#include "platform/Clock.h"

class QWindow;

namespace grubble {

// Fades a window's opacity on the clock: in a quarter of a second, easing in when it goes out
// and out when it comes in. A new fade starts from wherever the last one got to.
class WindowFade {
public:
    static constexpr double kSeconds = 0.25;

    WindowFade(QWindow& window, Clock& clock);

    void fadeTo(double opacity);
    void stop() { timer_.stop(); }

private:
    void step(double from, double to, double started);

    QWindow& window_;
    Clock& clock_;
    ClockTimer timer_;
};

}  // namespace grubble
