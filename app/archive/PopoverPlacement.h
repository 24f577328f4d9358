#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace grubble {

// Where the archive popover goes next to the alien: centred below it when there is room,
// else above, else beside it (right, then left), and in every case moved fully inside the
// screen's available area. All in Qt's screen coordinates.
QPoint popoverOrigin(const QRect& anchor, const QSize& popover, const QRect& available);

// The gap between the alien and the popover.
inline constexpr int kPopoverGap = 4;

}  // namespace grubble
