#pragma once

class QWindow;

namespace grubble {

// What the app's floating windows ask of the desktop they live on: whether it composites (a
// translucent window shows black corners where nothing does), and to be shown on every
// virtual desktop out of the taskbar. Main thread only.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual bool hasCompositor() = 0;
    // For a window already on screen; nothing where the desktop cannot be asked.
    virtual void showOnAllDesktops(QWindow* window) = 0;
};

}  // namespace grubble
