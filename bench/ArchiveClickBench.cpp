// The real Grubble binary, launched as a user launches it, over a long-used archive (100,000
// tabs, 1,000 images), on an X display with a window manager and the session bus:
//   - a click on the alien (XTEST, as the mouse does it) until the archive's rows are on the
//     screen, read back from the X server: the first opening in each fresh process and the later
//     ones;
//   - the process's resident memory (/proc/<pid>/status VmRSS), the alien alone and with the
//     archive open, each after things settle.
// bench/archive-open sets up the display and the bus.
// Usage: ArchiveClickBench BIN_DIR [PROCESSES] [LATER_OPENS_EACH]
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveSeed.h"
#include "BenchSupport.h"
#include "BudgetReport.h"
#include "TempDir.h"

using namespace grubble;
using namespace grubble::bench;
using Steady = std::chrono::steady_clock;

namespace {

constexpr const char* kAlienTitle = "Grubble";
constexpr const char* kArchiveTitle = "Grubble archive";
constexpr int kAlienSize = 150;

double msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double residentMegabytesOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// What this benchmark asks the X server, on its own connection.
class XServer {
public:
    XServer() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        clientList_ = atom("_NET_CLIENT_LIST");
        pid_ = atom("_NET_WM_PID");
        name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xtestId_);
        hasXTest_ = xtest && xtest->present;
    }
    ~XServer() { xcb_disconnect(connection_); }

    bool usable() const { return !xcb_connection_has_error(connection_) && hasXTest_; }

    // The managed top-level window of `pid` titled `title`, if the window manager lists one.
    std::optional<xcb_window_t> findWindow(pid_t pid, const char* title) {
        for (xcb_window_t window : cardinals(root_, clientList_, XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> owner = cardinals(window, pid_, XCB_ATOM_CARDINAL);
            if (!owner.empty() && pid_t(owner[0]) == pid && text(window, name_, utf8_) == title) {
                return window;
            }
        }
        return std::nullopt;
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

    // A left click at (x, y) as the mouse makes it: move, press, release, sent at once.
    void click(int x, int y) {
        fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
        fakeInput(XCB_BUTTON_PRESS, 1, 0, 0);
        fakeInput(XCB_BUTTON_RELEASE, 1, 0, 0);
        xcb_flush(connection_);
    }
    void movePointer(int x, int y) {
        fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
        xcb_flush(connection_);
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
    xcb_atom_t clientList_ = 0, pid_ = 0, name_ = 0, utf8_ = 0;
    bool hasXTest_ = false;
};

// The panel's list with rows drawn: mostly the panel's light background, with dark text on it.
// Before the popover's first frame that part of the screen shows the desktop (black here).
bool showsRows(const std::vector<uint32_t>& pixels) {
    if (pixels.empty()) {
        return false;
    }
    size_t light = 0, dark = 0;
    for (uint32_t p : pixels) {
        const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
        if (r > 190 && g > 200 && b > 200) {
            ++light;
        } else if (r + g + b < 3 * 110) {
            ++dark;
        }
    }
    return light * 10 >= pixels.size() * 4 && dark >= 60;
}

// The part of the popover that holds the first rows, below its header and search field.
constexpr int kStripTop = 120, kStripHeight = 200, kStripWidth = 340;

// With ARCHIVE_BENCH_STRIPS=DIR, the strips read are kept there as PNG (the last one read before
// the rows counted as shown, and the one that counted), to check what the test above sees.
// Writing them slows the polling: figures from such a run are not to be kept.
void keepStrip(const std::vector<uint32_t>& pixels, const char* name) {
    const char* dir = std::getenv("ARCHIVE_BENCH_STRIPS");
    if (!dir || pixels.empty()) {
        return;
    }
    QImage image(kStripWidth, kStripHeight, QImage::Format_RGB32);
    for (int y = 0; y < kStripHeight; ++y) {
        std::memcpy(image.scanLine(y), pixels.data() + size_t(y) * kStripWidth,
                    size_t(kStripWidth) * 4);
    }
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
               QStringLiteral(".png"));
}

struct Grubble {
    pid_t pid = -1;
    xcb_window_t alien = 0;
    std::optional<xcb_window_t> archive;
    int clickX = 0, clickY = 0;
};

pid_t launch(const std::string& binary) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

struct Open {
    double mapped = 0;  // the window became viewable
    double rows = 0;    // its rows are on the screen
};

// Clicks the alien and polls the X server until the archive's rows are on screen.
std::optional<Open> clickOpen(XServer& display, Grubble& app, double timeoutSeconds) {
    const Steady::time_point clicked = Steady::now();
    display.click(app.clickX, app.clickY);
    Open open;
    bool mapped = false;
    while (msBetween(clicked, Steady::now()) < timeoutSeconds * 1000) {
        if (!app.archive) {
            app.archive = display.findWindow(app.pid, kArchiveTitle);
        }
        if (app.archive && display.viewable(*app.archive)) {
            if (!mapped) {
                mapped = true;
                open.mapped = msBetween(clicked, Steady::now());
            }
            if (const auto at = display.rootPosition(*app.archive)) {
                const Steady::time_point read = Steady::now();
                const std::vector<uint32_t> strip = display.screenPixels(
                    at->first, at->second + kStripTop, kStripWidth, kStripHeight);
                if (showsRows(strip)) {
                    // The screen already showed it when the read was asked for.
                    open.rows = msBetween(clicked, read);
                    keepStrip(strip, "rows");
                    return open;
                }
                keepStrip(strip, "before");
            }
        }
        sleepMs(1);
    }
    return std::nullopt;
}

bool clickClose(XServer& display, Grubble& app) {
    display.click(app.clickX, app.clickY);
    for (int i = 0; i < 3000 && app.archive && display.viewable(*app.archive); ++i) {
        sleepMs(1);
    }
    return !(app.archive && display.viewable(*app.archive));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: ArchiveClickBench BIN_DIR [PROCESSES] [LATER_OPENS_EACH]\n");
        return 2;
    }
    const std::string binary = std::string(argv[1]) + "/Grubble";
    const int processes = argc > 2 ? std::atoi(argv[2]) : 7;
    const int laterOpens = argc > 3 ? std::atoi(argv[3]) : 6;

    XServer display;
    if (!display.usable()) {
        std::printf("needs an X display with the XTEST extension\n");
        return 1;
    }
    testing::TempDir root;
    pointHomeAt(root.path());
    if (!seedOffScreen(argv[0], root.path())) {
        return 1;
    }

    std::vector<double> firstRows, firstMapped, laterRows, laterMapped, rssAlien, rssOpen, rssAfter;
    for (int p = 0; p < processes; ++p) {
        Grubble app;
        app.pid = launch(binary);
        for (int i = 0; i < 1500 && !app.alien; ++i) {
            if (const auto alien = display.findWindow(app.pid, kAlienTitle)) {
                app.alien = *alien;
            } else {
                sleepMs(10);
            }
        }
        if (!app.alien) {
            std::printf("Grubble did not show its alien\n");
            stop(app.pid);
            return 1;
        }
        sleepMs(3000);  // launched, mapped and settled
        const auto at = display.rootPosition(app.alien);
        app.clickX = at->first + kAlienSize / 2;
        app.clickY = at->second + kAlienSize / 2;
        // Over the alien before the click, as a hand is.
        display.movePointer(app.clickX, app.clickY);
        sleepMs(300);
        rssAlien.push_back(residentMegabytesOf(app.pid));

        const std::optional<Open> first = clickOpen(display, app, 10);
        if (!first) {
            std::printf("the first opening never showed rows on screen\n");
            stop(app.pid);
            return 1;
        }
        firstRows.push_back(first->rows);
        firstMapped.push_back(first->mapped);
        sleepMs(2000);  // icons and thumbnails in, settled
        rssOpen.push_back(residentMegabytesOf(app.pid));

        for (int i = 0; i < laterOpens; ++i) {
            if (!clickClose(display, app)) {
                std::printf("the archive did not close on a click on the alien\n");
                break;
            }
            sleepMs(500);
            const std::optional<Open> later = clickOpen(display, app, 5);
            if (!later) {
                std::printf("a later opening never showed rows on screen\n");
                break;
            }
            laterRows.push_back(later->rows);
            laterMapped.push_back(later->mapped);
            sleepMs(500);
        }
        sleepMs(1000);
        rssAfter.push_back(residentMegabytesOf(app.pid));
        stop(app.pid);
    }

    std::printf("-- the real Grubble: a click on the alien to the archive's rows on screen\n");
    judged("first opening, fresh process, median", firstRows, "ms", 400);
    shown("  click to the popover window mapped", firstMapped, "ms");
    judged("later openings, median", laterRows, "ms", 60);
    shown("  click to the popover window mapped", laterMapped, "ms");
    std::printf("-- the real Grubble's resident memory\n");
    judged("alien only, before any opening, median", rssAlien, "MB", 60);
    judged("archive open (first opening, settled), median", rssOpen, "MB", 120);
    shown("  after the later openings, open", rssAfter, "MB");
    return 0;
}
