/*
 * Fades by recomputing opacity from elapsed clock time at each tick, so late ticks cause a jump,
 * not a longer fade.
 */
#include "alien/WindowFade.h"

#include <QWindow>
#include <algorithm>

#include "scene/Timing.h"

namespace grubble {

WindowFade::WindowFade(QWindow& window, Clock& clock)
    : window_(window), clock_(clock), timer_(clock) {}

void WindowFade::fadeTo(double opacity) {
    step(window_.opacity(), opacity, clock_.now());
}

void WindowFade::step(double from, double to, double started) {
    // Halfway through a fade from 1 to 0, progress is 0.5 and easing in leaves opacity near 0.68.
    const double progress = std::min(1.0, (clock_.now() - started) / kSeconds);
    const double eased = timed(to < from ? TimingMode::easeIn : TimingMode::easeOut, progress);
    window_.setOpacity(from + (to - from) * eased);
    if (progress < 1.0) {
        timer_.startOnce(1.0 / 60, [=, this] { step(from, to, started); });
    }
}

}  // namespace grubble
