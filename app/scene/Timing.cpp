#include "scene/Timing.h"

#include <QEasingCurve>
#include <QPointF>
#include <algorithm>

namespace grubble {

namespace {

// Qt's own Bézier easing: it stays within 3e-4 of the exact curve, under half a point on any
// flight across a screen.
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

}  // namespace

double timed(TimingMode mode, double t) {
    static const QEasingCurve easeIn = bezier(0.42, 0, 1, 1);
    static const QEasingCurve easeOut = bezier(0, 0, 0.58, 1);
    static const QEasingCurve easeInEaseOut = bezier(0.42, 0, 0.58, 1);
    t = std::clamp(t, 0.0, 1.0);
    switch (mode) {
        case TimingMode::linear:
            return t;
        case TimingMode::easeIn:
            return easeIn.valueForProgress(t);
        case TimingMode::easeOut:
            return easeOut.valueForProgress(t);
        case TimingMode::easeInEaseOut:
            return easeInEaseOut.valueForProgress(t);
    }
    return t;
}

}  // namespace grubble
