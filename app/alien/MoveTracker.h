#pragma once

#include <QPoint>
#include <deque>
#include <optional>

namespace grubble {

// Where a window stands as far as its own moves go. A window manager confirms each move some
// time after it was asked for, one by one; until it has confirmed the last, the window's
// reported position is an older one, and a drag that adds the pointer's travel to that would
// lose ground at every step. So: the last position asked for holds until the window manager
// reports it; an older position it reports meanwhile is a late confirmation, not news; any
// other position is a move of its own (the user moved the window through the window manager,
// a screen went away) and wins.
class MoveTracker {
public:
    // Confirmations not yet seen beyond this many are given up on.
    static constexpr size_t kMaxPending = 64;

    // The window was asked to move its top-left to `position`.
    void asked(QPoint position);
    // The window manager reports the window's top-left at `position`.
    void reported(QPoint position);
    // Where the window is headed, while a move is unconfirmed.
    std::optional<QPoint> intended() const;

private:
    std::deque<QPoint> pending_;
};

}  // namespace grubble
