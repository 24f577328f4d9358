#pragma once

namespace grubble {

// How an action's progress follows time: the cubic Béziers (0.42,0,1,1), (0,0,0.58,1) and
// (0.42,0,0.58,1) for the eased modes.
enum class TimingMode { linear, easeIn, easeOut, easeInEaseOut };

// Progress in [0, 1] for linear progress `t` in [0, 1].
double timed(TimingMode mode, double t);

}  // namespace grubble
