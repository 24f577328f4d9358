#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>

#include "alien/MoveTracker.h"

class QMoveEvent;
class QWindow;

namespace grubble {

class UserDefaults;

// Where the alien's window is, and where the user left it: its origin in y-up screen points
// (the lower-left corner), stored as "AlienWindowOrigin"; the default corner; the usable area
// of its screen. The window's own moves are kept until the window manager confirms them, so
// late confirmations of earlier moves never pull it back.
class AlienPlacement {
public:
    // The alien's window is square, this many points a side.
    static constexpr int kWindowSize = 150;

    // Remembers the origin in `defaults`, which must outlive this.
    AlienPlacement(QWindow& window, const UserDefaults& defaults);

    // 20 points in from the lower-right corner of the main screen's usable area.
    static QPointF defaultOrigin();
    // The stored origin, if it is exactly two numbers.
    static std::optional<QPointF> savedOrigin(const UserDefaults& defaults);
    // Where a new window goes: the stored origin, else the default corner.
    QPointF startingOrigin() const { return savedOrigin(defaults_).value_or(defaultOrigin()); }

    QPointF origin() const;
    void moveTo(QPointF origin);
    // The window manager says where the window now is (the window's move event).
    void windowMoved(QPoint topLeft) { moves_.reported(topLeft); }
    // Remembers the current origin.
    void save() const;
    // Back to the default corner at once, and remembered there.
    void reset();
    // The usable area of the window's screen (y up).
    QRectF visibleFrame() const;

private:
    QWindow& window_;
    const UserDefaults& defaults_;
    MoveTracker moves_;
};

}  // namespace grubble
