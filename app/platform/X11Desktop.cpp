/*
 * Answers two desktop questions by talking to the X server directly over the connection Qt already
 * holds. Both methods first fetch that connection, then its EWMH atoms, and give up quietly when
 * either is absent. The atoms are cached between calls, while the compositor's presence and the
 * window's states are asked afresh each time.
 */
#include "platform/X11Desktop.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace grubble {

namespace {

xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The EWMH atoms of a connection.
struct Ewmh {
    xcb_ewmh_connection_t atoms{};
    bool ok = false;
    explicit Ewmh(xcb_connection_t* c) {
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &atoms);
        // Collecting the replies also frees the cookies; only a success leaves something for the
        // destructor to wipe.
        ok = cookies && xcb_ewmh_init_atoms_replies(&atoms, cookies, nullptr);
    }
    ~Ewmh() {
        if (ok) {
            xcb_ewmh_connection_wipe(&atoms);
        }
    }
};

// The atoms of the app's connection, asked of the server once and kept: the compositor check
// runs on every full-screen decision. Main thread only.
Ewmh* ewmhOf(xcb_connection_t* c) {
    static xcb_connection_t* known = nullptr;
    static std::unique_ptr<Ewmh> atoms;
    // A failed lookup is not kept: the next call tries again, as it does when the connection is
    // another one.
    if (c != known || !atoms || !atoms->ok) {
        atoms = std::make_unique<Ewmh>(c);
        known = c;
    }
    return atoms->ok ? atoms.get() : nullptr;
}

}  // namespace

bool X11Desktop::hasCompositor() {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return false;
    }
    Ewmh* ewmh = ewmhOf(c);
    if (!ewmh) {
        return false;
    }
    const int screen = 0;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, ewmh->atoms._NET_WM_CM_Sn[screen]), nullptr);
    // The selection's atom exists even when no one owns it, so the owner has to be looked at.
    const bool running = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return running;
}

void X11Desktop::showOnAllDesktops(QWindow* window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == nullptr) {
        return;
    }
    Ewmh* ewmh = ewmhOf(c);
    if (!ewmh) {
        return;
    }
    // winId() creates the native window if there is none yet, so the properties below have
    // something to sit on.
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
    const xcb_atom_t states[] = {ewmh->atoms._NET_WM_STATE_STICKY,
                                 ewmh->atoms._NET_WM_STATE_SKIP_PAGER,
                                 ewmh->atoms._NET_WM_STATE_SKIP_TASKBAR};
    // Before the window is mapped the window manager reads these properties (Qt keeps atoms it
    // does not manage itself when it adds its own); once mapped, it only listens to requests.
    xcb_get_property_reply_t* current = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, ewmh->atoms._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<xcb_atom_t> atoms;
    // A missing property comes back with format 0 and leaves the list empty. The length is in
    // bytes: 12 bytes are 3 atoms.
    if (current && current->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(current));
        atoms.assign(data, data + xcb_get_property_value_length(current) / 4);
    }
    std::free(current);
    // Writing the property replaces all of it, so the states already there are merged in, each
    // once: one foreign atom plus sticky becomes four atoms, not five.
    for (const xcb_atom_t state : states) {
        if (std::find(atoms.begin(), atoms.end(), state) == atoms.end()) {
            atoms.push_back(state);
        }
    }
    xcb_ewmh_set_wm_state(&ewmh->atoms, id, static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_ewmh_set_wm_desktop(&ewmh->atoms, id, kAllDesktops);

    xcb_ewmh_request_change_wm_desktop(&ewmh->atoms, 0, id, kAllDesktops,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    // One request carries at most two states, so the third needs a request of its own.
    xcb_ewmh_request_change_wm_state(&ewmh->atoms, 0, id, XCB_EWMH_WM_STATE_ADD, states[0],
                                     states[1], XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_ewmh_request_change_wm_state(&ewmh->atoms, 0, id, XCB_EWMH_WM_STATE_ADD, states[2],
                                     XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    // xcb only buffers requests; without this they could wait until something else flushes the
    // connection.
    xcb_flush(c);
}

}  // namespace grubble
