#include "alien/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace grubble::ScreenSpace {

namespace {

// The y (Qt's, down) of the primary screen's bottom edge: y up starts there.
double baseline() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0;
    }
    const QRect g = primary->geometry();
    return g.y() + g.height();
}

}  // namespace

QPointF originOf(QPoint topLeft, double windowHeight) {
    return {double(topLeft.x()), baseline() - (topLeft.y() + windowHeight)};
}

QPoint topLeftFor(QPointF origin, double windowHeight) {
    return {int(std::lround(origin.x())), int(std::lround(baseline() - origin.y() - windowHeight))};
}

QRectF upRect(const QRect& rect) {
    return {double(rect.x()), baseline() - (rect.y() + rect.height()), double(rect.width()),
            double(rect.height())};
}

}  // namespace grubble::ScreenSpace
