// A window of another process, for tests of what the session shows. Maps one top-level window on
// $DISPLAY, prints "ready <window id>" once the window manager manages it, and stays until its
// standard input closes or it is killed.
//
//     X11TestWindow [--size WxH] [--type normal|dock|desktop|dialog|none] [--fullscreen]
//                   [--desktop N|all] [--iconic]
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

void setCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  const std::vector<uint32_t>& values) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

int usage() {
    std::fprintf(stderr,
                 "usage: X11TestWindow [--size WxH] [--type normal|dock|desktop|dialog|none] "
                 "[--fullscreen] [--desktop N|all] [--iconic]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned width = 400, height = 300;
    std::string type = "normal";
    bool fullScreen = false, iconic = false;
    std::string desktop;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || !width || !height) {
                return usage();
            }
        } else if (arg == "--type" && hasValue) {
            type = argv[++i];
        } else if (arg == "--desktop" && hasValue) {
            desktop = argv[++i];
        } else if (arg == "--fullscreen") {
            fullScreen = true;
        } else if (arg == "--iconic") {
            iconic = true;
        } else {
            return usage();
        }
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "X11TestWindow: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_screen_t* screen = screens.data;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const std::string title = "X11TestWindow";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    setCardinals(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                 {static_cast<uint32_t>(getpid())});
    // WM_NORMAL_HINTS: the program's own position and size, so the window manager keeps them.
    std::vector<uint32_t> sizeHints(18, 0);
    sizeHints[0] = 1 | 2;  // USPosition | USSize
    sizeHints[3] = width;
    sizeHints[4] = height;
    setCardinals(c, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, sizeHints);
    // WM_HINTS: accepts focus; starts normal or iconic.
    std::vector<uint32_t> hints(9, 0);
    hints[0] = 1 | 2;  // InputHint | StateHint
    hints[1] = 1;
    hints[2] = iconic ? 3 : 1;  // IconicState : NormalState
    setCardinals(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);
    if (type != "none") {
        std::string name = type;
        for (char& ch : name) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        setCardinals(c, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                     {atom(c, ("_NET_WM_WINDOW_TYPE_" + name).c_str())});
    }
    if (fullScreen) {
        setCardinals(c, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                     {atom(c, "_NET_WM_STATE_FULLSCREEN")});
    }
    if (!desktop.empty()) {
        const uint32_t number =
            desktop == "all" ? 0xFFFFFFFF : static_cast<uint32_t>(std::stoul(desktop));
        setCardinals(c, window, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, {number});
    }
    // The window manager puts these on the windows it manages; a window on another desktop may
    // get its frame extents only.
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const xcb_atom_t frameExtents = atom(c, "_NET_FRAME_EXTENTS");
    xcb_map_window(c, window);
    xcb_flush(c);

    bool announced = false;
    for (;;) {
        // Events first: xcb may have queued some while waiting for a reply, and those would
        // never wake poll().
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && !announced) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if ((change->atom == wmState || change->atom == frameExtents) &&
                    change->state == XCB_PROPERTY_NEW_VALUE) {
                    std::printf("ready %u\n", window);
                    std::fflush(stdout);
                    announced = true;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            return 1;
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                break;
            }
        }
    }
    xcb_disconnect(c);
    return 0;
}
