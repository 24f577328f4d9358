#include "X11Desktop.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <string>

namespace grubble::X11Desktop {

namespace {

xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The EWMH atoms, read once per connection.
struct Ewmh {
    xcb_ewmh_connection_t atoms{};
    bool ok = false;
    explicit Ewmh(xcb_connection_t* c) {
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &atoms);
        ok = cookies && xcb_ewmh_init_atoms_replies(&atoms, cookies, nullptr);
    }
    ~Ewmh() {
        if (ok) {
            xcb_ewmh_connection_wipe(&atoms);
        }
    }
};

}  // namespace

bool hasCompositor() {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return false;
    }
    Ewmh ewmh(c);
    if (!ewmh.ok) {
        return false;
    }
    const int screen = 0;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, ewmh.atoms._NET_WM_CM_Sn[screen]), nullptr);
    const bool running = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return running;
}

void showOnAllDesktops(QWindow* window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == nullptr) {
        return;
    }
    Ewmh ewmh(c);
    if (!ewmh.ok) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
    // Source 1: a normal application.
    xcb_ewmh_request_change_wm_desktop(&ewmh.atoms, 0, id, kAllDesktops,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_ewmh_request_change_wm_state(
        &ewmh.atoms, 0, id, XCB_EWMH_WM_STATE_ADD, ewmh.atoms._NET_WM_STATE_STICKY,
        ewmh.atoms._NET_WM_STATE_SKIP_PAGER, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(c);
}

}  // namespace grubble::X11Desktop
