#pragma once

#include <QBackingStore>
#include <QRegion>
#include <functional>

class QPainter;
class QWindow;

namespace grubble {

// The frames of a small window that is always on screen, so a frame must cost little: the
// window draws into a backing store of its own, and each frame goes to the next of several
// slots in it, so painting never waits for the window system to finish reading the frame
// before.
class FrameStore {
public:
    static constexpr int kSlots = 8;

    // Frames of `frameSize` for `window`.
    FrameStore(QWindow* window, QSize frameSize);

    // Paints a new frame into the next slot, cleared to transparent; show() puts it on screen.
    void paint(const std::function<void(QPainter&)>& draw);
    // Shows the current frame again, or the part of it in `region` (frame coordinates).
    void show(const QRegion& region);
    // Whether the current frame is still the one to show.
    bool holdsFrame() const { return holdsFrame_; }
    // The window was hidden, or not drawn: the next exposure needs a new frame.
    void forget() { holdsFrame_ = false; }

private:
    QWindow* window_;
    QSize frameSize_;
    QBackingStore store_;
    int slot_ = 0;
    bool holdsFrame_ = false;
};

}  // namespace grubble
