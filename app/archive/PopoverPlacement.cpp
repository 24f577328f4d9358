/*
 * Computes a popover's top-left corner from three rectangles' numbers alone: it picks a side of
 * the anchor, then clamps the result to the available area.
 */
#include "archive/PopoverPlacement.h"

#include <algorithm>

namespace grubble {

QPoint popoverOrigin(const QRect& anchor, const QSize& popover, const QRect& available) {
    const int width = popover.width();
    const int height = popover.height();
    const int centredX = anchor.x() + (anchor.width() - width) / 2;
    const int centredY = anchor.y() + (anchor.height() - height) / 2;
    const int below = anchor.y() + anchor.height() + kPopoverGap;
    const int above = anchor.y() - kPopoverGap - height;
    const int right = anchor.x() + anchor.width() + kPopoverGap;
    const int left = anchor.x() - kPopoverGap - width;
    // Added up by hand because QRect::right() and bottom() are one less than x + width and y +
    // height.
    const int availableRight = available.x() + available.width();
    const int availableBottom = available.y() + available.height();

    QPoint origin;
    if (below + height <= availableBottom) {
        origin = {centredX, below};
    } else if (above >= available.y()) {
        origin = {centredX, above};
    } else if (right + width <= availableRight) {
        origin = {right, centredY};
    } else {
        // The last resort is not tested for room; the clamp below may push it back over the
        // anchor.
        origin = {left, centredY};
    }
    // Fully on screen; a popover larger than the area keeps its top-left corner visible.
    origin.setX(std::max(available.x(), std::min(origin.x(), availableRight - width)));
    // The order matters: with a height of 900 in an area of 800 from y = 0, min() gives -100 and
    // the outer max() brings it back to 0.
    origin.setY(std::max(available.y(), std::min(origin.y(), availableBottom - height)));
    return origin;
}

}  // namespace grubble
