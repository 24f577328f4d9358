#pragma once

#include <memory>
#include <string>

#include "platform/WindowList.h"

namespace grubble {

// The window list of an X11 session (or XWayland), as the EWMH window manager publishes it.
// Keeps its own connection to the display, apart from Qt's, and watches the root window for
// changes of the current desktop, the active window and the stacking order.
//
// Sizes are in X11 pixels, that is device pixels, not Qt's device-independent pixels.
//
// Fails soft: without a reachable display or an EWMH window manager there is no list, and when
// the display goes away the list ends and no more changes are reported.
class X11WindowList : public WindowList {
public:
    // `display` like ":1"; empty means $DISPLAY. Needs a Qt event loop for the notifications.
    explicit X11WindowList(const std::string& display = {});
    ~X11WindowList() override;
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    // Whether the display was reached and still answers.
    bool isConnected() const;

    // Clients in `_NET_CLIENT_LIST_STACKING` order that are mapped, not hidden (minimised) and on
    // the current desktop or on all desktops.
    std::optional<std::vector<ListedWindow>> onScreenWindows() override;

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

}  // namespace grubble
