#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace grubble::ScreenSpace {

// The alien keeps its place in screen points with y up, the origin at the lower-left corner of
// the primary screen, as stored in its settings. Qt's screens have y down from the top-left.
// These are the only conversions between the two.

// The y-up origin (lower-left corner) of a window whose Qt top-left is `topLeft`.
QPointF originOf(QPoint topLeft, double windowHeight);
// The Qt top-left for a window whose y-up origin is `origin`.
QPoint topLeftFor(QPointF origin, double windowHeight);
// A Qt screen rectangle in y-up terms: x() and y() are its left and bottom edges.
QRectF upRect(const QRect& rect);

}  // namespace grubble::ScreenSpace
