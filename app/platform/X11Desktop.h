#pragma once

class QWindow;

namespace grubble::X11Desktop {

// Whether a compositing manager runs on the X display: without one, translucent windows show
// black where they should be clear. False on other platforms.
bool hasCompositor();

// Asks the window manager to show a mapped window on every desktop and to keep it out of
// pagers and the taskbar. Nothing on other platforms.
void showOnAllDesktops(QWindow* window);

}  // namespace grubble::X11Desktop
