#pragma once

// The real Grubble binary on an X display, seen from outside as a user sees it: launching it,
// finding its windows through the window manager, reading back what the screen shows, input
// as the mouse and keyboard make it, a window manager's close, and the process's memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace grubble::bench {

using Steady = std::chrono::steady_clock;

inline double msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

inline void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline double residentMegabytesOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// Starts `binary` with this process's environment, its output thrown away; with `errorLog`,
// its standard error is kept in that file.
inline pid_t launch(const std::string& binary, const char* errorLog = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        const int errors = errorLog ? open(errorLog, O_WRONLY | O_CREAT | O_TRUNC, 0644) : quiet;
        dup2(errors < 0 ? quiet : errors, STDERR_FILENO);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

inline void stop(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// What a benchmark asks the X server, on its own connection.
class XServer {
public:
    XServer() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        screenWidth_ = screen->width_in_pixels;
        screenHeight_ = screen->height_in_pixels;
        clientList_ = atom("_NET_CLIENT_LIST");
        pid_ = atom("_NET_WM_PID");
        name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        protocols_ = atom("WM_PROTOCOLS");
        deleteWindow_ = atom("WM_DELETE_WINDOW");
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xtestId_);
        hasXTest_ = xtest && xtest->present;
    }
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool usable() const { return !xcb_connection_has_error(connection_) && hasXTest_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }

    // The managed top-level windows of `pid` titled `title`, in the window manager's order.
    std::vector<xcb_window_t> windowsOf(pid_t pid, const char* title) {
        std::vector<xcb_window_t> found;
        for (xcb_window_t window : cardinals(root_, clientList_, XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> owner = cardinals(window, pid_, XCB_ATOM_CARDINAL);
            if (!owner.empty() && pid_t(owner[0]) == pid && text(window, name_, utf8_) == title) {
                found.push_back(window);
            }
        }
        return found;
    }

    // The managed top-level window of `pid` titled `title`, if the window manager lists one.
    std::optional<xcb_window_t> findWindow(pid_t pid, const char* title) {
        const std::vector<xcb_window_t> found = windowsOf(pid, title);
        return found.empty() ? std::nullopt : std::optional<xcb_window_t>(found.front());
    }

    bool viewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return result;
    }

    // Where the window's top-left lies on the root window.
    std::optional<std::pair<int, int>> rootPosition(xcb_window_t window) {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        if (!reply) {
            return std::nullopt;
        }
        const std::pair<int, int> at{reply->dst_x, reply->dst_y};
        free(reply);
        return at;
    }

    // The window's width and height, without the window manager's frame.
    std::optional<std::pair<int, int>> size(xcb_window_t window) {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (!reply) {
            return std::nullopt;
        }
        const std::pair<int, int> extent{reply->width, reply->height};
        free(reply);
        return extent;
    }

    // What the screen shows there, as 0xRRGGBB pixels; empty when it cannot be read.
    std::vector<uint32_t> screenPixels(int x, int y, int width, int height) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x), int16_t(y),
                          uint16_t(width), uint16_t(height), ~0u),
            nullptr);
        std::vector<uint32_t> pixels;
        if (reply && xcb_get_image_data_length(reply) >= width * height * 4) {
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
            pixels.assign(data, data + width * height);
        }
        free(reply);
        return pixels;
    }

    // A click at (x, y) as the mouse makes it: move, press, release, sent at once. Button 1 is
    // the left one, 3 the right one.
    void click(int x, int y, uint8_t button = 1) {
        fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
        fakeInput(XCB_BUTTON_PRESS, button, 0, 0);
        fakeInput(XCB_BUTTON_RELEASE, button, 0, 0);
        xcb_flush(connection_);
    }
    void movePointer(int x, int y) {
        fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
        xcb_flush(connection_);
    }

    // A key pressed and let go, named by its keysym (0xff54 is Down, 0xff0d Return); false when
    // no key of this keyboard makes it.
    bool tapKey(uint32_t keysym) {
        const std::optional<uint8_t> keycode = keycodeOf(keysym);
        if (!keycode) {
            return false;
        }
        fakeInput(XCB_KEY_PRESS, *keycode, 0, 0);
        fakeInput(XCB_KEY_RELEASE, *keycode, 0, 0);
        xcb_flush(connection_);
        return true;
    }

    // What a window manager sends when the window's close button is pressed: the app is asked,
    // and closes the window itself.
    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = deleteWindow_;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // Whether two windows were made by the same client (one connection, one process).
    bool sameClient(xcb_window_t a, xcb_window_t b) const {
        const uint32_t mask = xcb_get_setup(connection_)->resource_id_mask;
        return (a & ~mask) == (b & ~mask);
    }

    // From now on, windows made at the top level are told to this connection:
    // takeNewWindows() hands them over with when they were seen.
    void watchNewWindows() {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    std::vector<std::pair<xcb_window_t, Steady::time_point>> takeNewWindows() {
        std::vector<std::pair<xcb_window_t, Steady::time_point>> made;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CREATE_NOTIFY) {
                made.emplace_back(reinterpret_cast<xcb_create_notify_event_t*>(event)->window,
                                  Steady::now());
            }
            free(event);
        }
        return made;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 4096),
            nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    std::string text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 256), nullptr);
        std::string value;
        if (reply && reply->format == 8) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         size_t(xcb_get_property_value_length(reply)));
        }
        free(reply);
        return value;
    }

    std::optional<uint8_t> keycodeOf(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const uint8_t first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first, uint8_t(count)), nullptr);
        std::optional<uint8_t> found;
        if (reply) {
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
            const int perKeycode = reply->keysyms_per_keycode;
            for (int i = 0; i < count && !found; ++i) {
                for (int j = 0; j < perKeycode; ++j) {
                    if (keysyms[i * perKeycode + j] == keysym) {
                        found = uint8_t(first + i);
                        break;
                    }
                }
            }
        }
        free(reply);
        return found;
    }

    // XTEST FakeInput, written out: no XTEST client library is installed here.
    void fakeInput(uint8_t type, uint8_t detail, int x, int y) {
        struct {
            uint8_t majorOpcode, minorOpcode;
            uint16_t length;
            uint8_t type, detail;
            uint8_t pad0[2];
            uint32_t time;
            xcb_window_t root;
            uint8_t pad1[8];
            int16_t rootX, rootY;
            uint8_t pad2[7];
            uint8_t deviceId;
        } request{};
        static_assert(sizeof(request) == 36);
        request.type = type;
        request.detail = detail;
        request.root = root_;
        request.rootX = int16_t(x);
        request.rootY = int16_t(y);
        static const xcb_protocol_request_t kind = {2, &xtestId_, 2 /* FakeInput */, 1};
        iovec parts[4] = {};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        xcb_send_request(connection_, 0, parts + 2, &kind);
    }

    static inline xcb_extension_t xtestId_ = {"XTEST", 0};
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    xcb_atom_t clientList_ = 0, pid_ = 0, name_ = 0, utf8_ = 0, protocols_ = 0, deleteWindow_ = 0;
    bool hasXTest_ = false;
};

}  // namespace grubble::bench
