#include "Timing.h"

#include <algorithm>
#include <cmath>

namespace grubble {

namespace {

// One coordinate of a cubic Bézier from (0,0) to (1,1) with control values a and b.
double bezier(double a, double b, double u) {
    const double v = 1 - u;
    return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
}

double bezierSlope(double a, double b, double u) {
    const double v = 1 - u;
    return 3 * v * v * a + 6 * v * u * (b - a) + 3 * u * u * (1 - b);
}

// y at the curve parameter whose x is t: Newton steps, then bisection if they stall.
double curve(double x1, double y1, double x2, double y2, double t) {
    double u = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, u) - t;
        if (std::abs(error) < 1e-9) {
            return bezier(y1, y2, u);
        }
        const double slope = bezierSlope(x1, x2, u);
        if (std::abs(slope) < 1e-7) {
            break;
        }
        u = std::clamp(u - error / slope, 0.0, 1.0);
    }
    double lo = 0, hi = 1;
    u = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1, x2, u);
        if (std::abs(x - t) < 1e-9) {
            break;
        }
        (x < t ? lo : hi) = u;
        u = (lo + hi) / 2;
    }
    return bezier(y1, y2, u);
}

}  // namespace

double timed(TimingMode mode, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (mode) {
        case TimingMode::linear:
            return t;
        case TimingMode::easeIn:
            return curve(0.42, 0, 1, 1, t);
        case TimingMode::easeOut:
            return curve(0, 0, 0.58, 1, t);
        case TimingMode::easeInEaseOut:
            return curve(0.42, 0, 0.58, 1, t);
    }
    return t;
}

}  // namespace grubble
