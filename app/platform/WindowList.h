#pragma once

#include <QObject>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

namespace grubble {

// One top-level window the user can see right now, as far as the window manager tells.
struct ListedWindow {
    // The owning process, or 0 when the window does not say.
    int64_t pid = 0;
    // An ordinary application window: not a dock, panel, desktop, menu, notification, dialog...
    bool ordinary = false;
    // Outer size (with the window manager's frame), in the display's own pixels.
    std::optional<QSize> size;
};

// The windows on the current desktop of the session, and word when that set may have changed.
// Main thread only.
class WindowList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The windows on screen, bottom to top; nothing when the session cannot tell (no display, no
    // window manager).
    virtual std::optional<std::vector<ListedWindow>> onScreenWindows() = 0;

signals:
    // From the event loop, when the current desktop, the active window or the stacking of
    // windows changed. One change may emit it more than once: listeners debounce.
    void desktopChanged();
};

}  // namespace grubble
