/*
 * Lists the windows on the current desktop and reports when that set may have changed, over an X
 * connection of its own. A query sends its requests in batches, collects the replies and keeps the
 * windows that are mapped, not hidden and on this desktop. Change events arrive on the same
 * connection, either through a socket notifier or swept up while a query waits for replies. Both
 * ways set one pending flag, which is cleared when the signal goes out.
 */
#include "platform/X11WindowList.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>

namespace grubble {

namespace {

// The EWMH value for a window that shows on every desktop; below it is also the starting value
// where a desktop number may not be known.
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// Frees an xcb reply when it goes out of scope.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply) {
    return {reply, &std::free};
}

}  // namespace

// Holds the connection and all that depends on it. When setup stops early, `notifier` stays null
// and usable() is false, so code that touches the notifier must run only after setup has finished.
struct X11WindowList::Connection {
    X11WindowList& owner;
    xcb_connection_t* connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screenNumber = 0;
    xcb_window_t root = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    bool changePending = false;

    Connection(X11WindowList& list, const std::string& display) : owner(list) {
        connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
        // xcb_connect() returns an object even on failure, never null; the error check tells, and
        // the destructor still has to disconnect it.
        if (xcb_connection_has_error(connection)) {
            return;
        }
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh);
        ewmhReady = cookies != nullptr && xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr);
        if (!ewmhReady) {
            return;
        }
        root = ewmh.screens[screenNumber]->root;

        // Event masks are per client: this leaves Qt's own selection on the root alone.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The root window carries the properties for the current desktop, the active window and
        // the stacking order, so watching this one window is enough.
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);

        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection),
                                                     QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                         [this] { takeEvents(true); });
    }

    ~Connection() {
        // The notifier goes first: it watches the descriptor that xcb_disconnect() closes, and as
        // the context of the queued reports it takes those still waiting with it.
        notifier.reset();
        if (ewmhReady) {
            xcb_ewmh_connection_wipe(&ewmh);
        }
        xcb_disconnect(connection);
    }

    bool usable() const { return ewmhReady && !xcb_connection_has_error(connection); }

    bool isWatched(xcb_atom_t atom) const {
        return atom == ewmh._NET_CURRENT_DESKTOP || atom == ewmh._NET_ACTIVE_WINDOW ||
               atom == ewmh._NET_CLIENT_LIST_STACKING;
    }

    // Reads what the server sent (or only what xcb already queued while waiting for replies)
    // and reports a change once for the lot.
    void takeEvents(bool readSocket) {
        // Waiting for a reply can pull events off the socket into xcb's own queue. The socket then
        // no longer looks readable and the notifier stays silent, which is why queries sweep that
        // queue themselves.
        while (xcb_generic_event_t* event = readSocket ? xcb_poll_for_event(connection)
                                                       : xcb_poll_for_queued_event(connection)) {
            const auto guard = owned(event);
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (change->window == root && isWatched(change->atom)) {
                    changePending = true;
                }
            }
        }
        if (xcb_connection_has_error(connection)) {
            // A dead connection stays readable forever; stop listening to it.
            notifier->setEnabled(false);
            changePending = false;
            return;
        }
        if (readSocket) {
            reportChange();
        } else if (changePending) {
            // Not from inside onScreenWindows(): the caller may be in the middle of a decision.
            QMetaObject::invokeMethod(
                notifier.get(), [this] { reportChange(); }, Qt::QueuedConnection);
        }
    }

    void reportChange() {
        if (!changePending) {
            return;
        }
        // Cleared before the signal, so a listener that queries at once can set it again for a
        // newer change. If two reports were queued, the second finds it false and emits nothing.
        changePending = false;
        emit owner.desktopChanged();
    }

    // A vendor type followed by DIALOG gives false, a vendor type followed by NORMAL gives true,
    // and a vendor type alone falls through to true.
    bool isOrdinary(const xcb_ewmh_get_atoms_reply_t& types) const {
        const xcb_atom_t special[] = {
            ewmh._NET_WM_WINDOW_TYPE_DESKTOP,      ewmh._NET_WM_WINDOW_TYPE_DOCK,
            ewmh._NET_WM_WINDOW_TYPE_TOOLBAR,      ewmh._NET_WM_WINDOW_TYPE_MENU,
            ewmh._NET_WM_WINDOW_TYPE_UTILITY,      ewmh._NET_WM_WINDOW_TYPE_SPLASH,
            ewmh._NET_WM_WINDOW_TYPE_DIALOG,       ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU,
            ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU,   ewmh._NET_WM_WINDOW_TYPE_TOOLTIP,
            ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION, ewmh._NET_WM_WINDOW_TYPE_COMBO,
            ewmh._NET_WM_WINDOW_TYPE_DND,
        };
        // Types come in order of preference, possibly led by vendor types we do not know
        // (Qt puts _KDE_NET_WM_WINDOW_TYPE_OVERRIDE first): the first standard one decides.
        for (uint32_t i = 0; i < types.atoms_len; ++i) {
            const xcb_atom_t type = types.atoms[i];
            if (type == ewmh._NET_WM_WINDOW_TYPE_NORMAL) {
                return true;
            }
            for (const xcb_atom_t other : special) {
                if (type == other) {
                    return false;
                }
            }
        }
        return true;  // untyped windows are normal ones
    }

    std::optional<std::vector<ListedWindow>> onScreenWindows() {
        if (!usable()) {
            return std::nullopt;
        }
        // Both requests leave before either reply is awaited, which saves a round trip.
        const auto stackingCookie = xcb_ewmh_get_client_list_stacking(&ewmh, screenNumber);
        const auto desktopCookie = xcb_ewmh_get_current_desktop(&ewmh, screenNumber);
        xcb_ewmh_get_windows_reply_t clients{};
        if (!xcb_ewmh_get_client_list_stacking_reply(&ewmh, stackingCookie, &clients, nullptr)) {
            // The second reply will still arrive; unless it is discarded, xcb would hold it for
            // good.
            xcb_discard_reply(connection, desktopCookie.sequence);
            takeEvents(false);
            return std::nullopt;
        }
        uint32_t currentDesktop = kAllDesktops;
        const bool knowsDesktop =
            xcb_ewmh_get_current_desktop_reply(&ewmh, desktopCookie, &currentDesktop, nullptr);

        // Ask everything about every client first, then collect: one round trip, not dozens.
        struct Pending {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_get_property_cookie_t pid, type, state, desktop, extents;
        };
        std::vector<Pending> pending;
        pending.reserve(clients.windows_len);
        for (uint32_t i = 0; i < clients.windows_len; ++i) {
            const xcb_window_t window = clients.windows[i];
            pending.push_back(
                {xcb_get_window_attributes(connection, window),
                 xcb_get_geometry(connection, window), xcb_ewmh_get_wm_pid(&ewmh, window),
                 xcb_ewmh_get_wm_window_type(&ewmh, window), xcb_ewmh_get_wm_state(&ewmh, window),
                 xcb_ewmh_get_wm_desktop(&ewmh, window),
                 xcb_ewmh_get_frame_extents(&ewmh, window)});
        }
        // The window ids are no longer needed: the cookies identify the replies, and `pending`
        // keeps the bottom-to-top order.
        xcb_ewmh_get_windows_reply_wipe(&clients);

        std::vector<ListedWindow> windows;
        // A window may close between the list and these replies. Its attributes then come back
        // null, it counts as not mapped, and it is left out.
        for (const Pending& asked : pending) {
            // Every reply is taken, even for a window we drop, or xcb keeps it forever.
            const auto attributes =
                owned(xcb_get_window_attributes_reply(connection, asked.attributes, nullptr));
            const auto geometry =
                owned(xcb_get_geometry_reply(connection, asked.geometry, nullptr));
            uint32_t pid = 0;
            const bool hasPid = xcb_ewmh_get_wm_pid_reply(&ewmh, asked.pid, &pid, nullptr);
            xcb_ewmh_get_atoms_reply_t types{};
            const bool hasTypes =
                xcb_ewmh_get_wm_window_type_reply(&ewmh, asked.type, &types, nullptr);
            xcb_ewmh_get_atoms_reply_t states{};
            const bool hasStates =
                xcb_ewmh_get_wm_state_reply(&ewmh, asked.state, &states, nullptr);
            uint32_t desktop = kAllDesktops;
            const bool hasDesktop =
                xcb_ewmh_get_wm_desktop_reply(&ewmh, asked.desktop, &desktop, nullptr);
            xcb_ewmh_get_extents_reply_t extents{};
            const bool hasExtents =
                xcb_ewmh_get_frame_extents_reply(&ewmh, asked.extents, &extents, nullptr);

            bool hidden = false;
            if (hasStates) {
                for (uint32_t i = 0; i < states.atoms_len; ++i) {
                    hidden = hidden || states.atoms[i] == ewmh._NET_WM_STATE_HIDDEN;
                }
                xcb_ewmh_get_atoms_reply_wipe(&states);
            }
            ListedWindow listed;
            // Each missing answer has its own default: pid 0, ordinary true, no size.
            listed.pid = hasPid ? static_cast<int64_t>(pid) : 0;
            listed.ordinary = hasTypes ? isOrdinary(types) : true;
            if (hasTypes) {
                xcb_ewmh_get_atoms_reply_wipe(&types);
            }
            if (geometry) {
                // The frame counts: it covers the screen as much as the content does.
                const auto [left, right, top, bottom] =
                    hasExtents ? extents : xcb_ewmh_get_extents_reply_t{};
                // Content of 800 by 600 with extents left 1, right 1, top 30 and bottom 1 is
                // listed as 802 by 631.
                listed.size = QSize(static_cast<int>(geometry->width + left + right),
                                    static_cast<int>(geometry->height + top + bottom));
            }

            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            // When either desktop number is unknown the window is kept: without that knowledge,
            // being mapped and not hidden decides.
            const bool onThisDesktop = !knowsDesktop || !hasDesktop || desktop == kAllDesktops ||
                                       desktop == currentDesktop;
            if (mapped && !hidden && onThisDesktop) {
                windows.push_back(listed);
            }
        }
        takeEvents(false);
        // If the connection broke midway, the remaining replies were null and the list is cut
        // short; returning nothing keeps that from passing for an empty desktop.
        if (xcb_connection_has_error(connection)) {
            return std::nullopt;
        }
        return windows;
    }
};

X11WindowList::X11WindowList(const std::string& display)
    : x_(std::make_unique<Connection>(*this, display)) {}

// Defined here, where Connection is a complete type, as the unique_ptr needs to delete it.
X11WindowList::~X11WindowList() = default;

bool X11WindowList::isConnected() const {
    return x_->usable();
}

std::optional<std::vector<ListedWindow>> X11WindowList::onScreenWindows() {
    return x_->onScreenWindows();
}

}  // namespace grubble
