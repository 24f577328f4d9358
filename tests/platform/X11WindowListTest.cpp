// The X11 window list against a real X server with a real window manager (openbox), windows of
// another process (X11TestWindow) and windows of this one. main() starts the server before the
// QApplication, which then runs on the xcb platform.
#include "platform/X11WindowList.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "OtherAppWindow.h"
#include "QtWait.h"
#include "XTestMain.h"
#include "XvfbSession.h"
#include "alien/FullScreenWatcher.h"
#include "platform/VirtualClock.h"

using namespace grubble;
using namespace grubble::testing;
using namespace std::chrono_literals;

namespace {

XvfbSession* session = nullptr;

std::optional<ListedWindow> find(X11WindowList& list, int64_t pid) {
    const auto windows = list.onScreenWindows();
    if (windows) {
        for (const ListedWindow& window : *windows) {
            if (window.pid == pid) {
                return window;
            }
        }
    }
    return std::nullopt;
}

// A window of another process.
class OtherWindow : public OtherAppWindow {
public:
    explicit OtherWindow(std::vector<std::string> arguments)
        : OtherAppWindow(X11_TEST_WINDOW_PATH, std::move(arguments)) {}
};

// The test's own view of the display, to check what the window manager says and to ask it
// for things (switch desktop, activate a window) the way a pager does.
class Display {
public:
    Display() : connection_(xcb_connect(session->display().c_str(), nullptr)) {
        xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_), nullptr);
    }
    ~Display() {
        xcb_ewmh_connection_wipe(&ewmh_);
        xcb_disconnect(connection_);
    }

    bool isManaged(uint32_t window) {
        xcb_ewmh_get_windows_reply_t clients{};
        if (!xcb_ewmh_get_client_list_stacking_reply(
                &ewmh_, xcb_ewmh_get_client_list_stacking(&ewmh_, 0), &clients, nullptr)) {
            return false;
        }
        const bool found = std::find(clients.windows, clients.windows + clients.windows_len,
                                     window) != clients.windows + clients.windows_len;
        xcb_ewmh_get_windows_reply_wipe(&clients);
        return found;
    }

    // The window's size with the frame the window manager put around it.
    QSize outerSize(uint32_t window) {
        auto* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        xcb_ewmh_get_extents_reply_t frame{};
        xcb_ewmh_get_frame_extents_reply(&ewmh_, xcb_ewmh_get_frame_extents(&ewmh_, window), &frame,
                                         nullptr);
        const QSize size(geometry->width + frame.left + frame.right,
                         geometry->height + frame.top + frame.bottom);
        std::free(geometry);
        return size;
    }

    uint32_t activeWindow() {
        xcb_window_t active = XCB_NONE;
        xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, 0), &active,
                                         nullptr);
        return active;
    }

    uint32_t currentDesktop() {
        uint32_t desktop = 0;
        xcb_ewmh_get_current_desktop_reply(&ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, 0),
                                           &desktop, nullptr);
        return desktop;
    }

    void switchToDesktop(uint32_t desktop) {
        xcb_ewmh_request_change_current_desktop(&ewmh_, 0, desktop, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }

    void activate(uint32_t window) {
        xcb_ewmh_request_change_active_window(&ewmh_, 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, XCB_NONE);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
};

TEST(X11WindowListTest, ListsAWindowOfAnotherProcessWithItsPidAndOuterSize) {
    X11WindowList list;
    ASSERT_TRUE(list.isConnected());
    Display display;
    OtherWindow other({"--size", "640x480"});
    const uint32_t id = other.waitManaged();
    ASSERT_NE(id, 0u);

    ASSERT_TRUE(eventually([&] { return find(list, other.pid()).has_value(); }));
    const ListedWindow listed = *find(list, other.pid());
    EXPECT_TRUE(listed.ordinary);
    ASSERT_TRUE(listed.size.has_value());
    // openbox frames the window: the list gives what covers the screen, frame and all.
    EXPECT_EQ(*listed.size, display.outerSize(id));
    EXPECT_GT(listed.size->height(), 480);

    other.kill();
    EXPECT_TRUE(eventually([&] { return !find(list, other.pid()).has_value(); }));
}

TEST(X11WindowListTest, ListsOnlyWindowsOnScreenAndTellsWhichAreOrdinary) {
    struct Case {
        std::vector<std::string> arguments;
        bool listed;
        bool ordinary;
    };
    const Case cases[] = {
        {{"--type", "normal"}, true, true},  {{"--type", "none"}, true, true},
        {{"--type", "dock"}, true, false},   {{"--type", "desktop"}, true, false},
        {{"--type", "dialog"}, true, false}, {{"--desktop", "all"}, true, true},
        {{"--desktop", "1"}, false, false},  {{"--iconic"}, false, false},
    };
    X11WindowList list;
    Display display;
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments) {
            name += argument + " ";
        }
        SCOPED_TRACE(name);
        OtherWindow other(c.arguments);
        const uint32_t id = other.waitManaged();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(eventually([&] { return display.isManaged(id); }));
        if (c.listed) {
            ASSERT_TRUE(eventually([&] { return find(list, other.pid()).has_value(); }));
            EXPECT_EQ(find(list, other.pid())->ordinary, c.ordinary);
        } else {
            // Managed, and so in the window manager's list, yet not on screen.
            EXPECT_FALSE(find(list, other.pid()).has_value());
        }
    }
}

TEST(X11WindowListTest, AFullScreenWindowOfAnotherProcessCoversTheScreenUntilItGoes) {
    VirtualClock clock;
    X11WindowList list;
    FullScreenWatcher watcher(clock, list);  // on the primary screen, as the app runs it
    std::vector<bool> changes;
    QObject::connect(&watcher, &FullScreenWatcher::fullScreenStateChanged,
                     [&](bool covered) { changes.push_back(covered); });
    watcher.evaluateNow();
    ASSERT_TRUE(changes.empty());

    // A small window that asks to be full screen: the window manager makes it so.
    OtherWindow other({"--size", "300x200", "--fullscreen"});
    ASSERT_NE(other.waitManaged(), 0u);
    ASSERT_TRUE(eventually([&] { return watcher.detectFullScreen(); }));
    // The display told the watcher, which decides once things settle.
    ASSERT_TRUE(eventually([&] { return clock.pendingCount() > 0; }));
    clock.advance(FullScreenWatcher::kSettleSeconds);
    EXPECT_EQ(changes, std::vector<bool>{true});

    other.kill();
    ASSERT_TRUE(
        eventually([&] { return clock.pendingCount() > 0 && !watcher.detectFullScreen(); }));
    clock.advance(FullScreenWatcher::kSettleSeconds);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(X11WindowListTest, WindowsOfThisProcessNeverCover) {
    VirtualClock clock;
    X11WindowList list;
    FullScreenWatcher watcher(clock, list);
    QWidget own;
    own.showFullScreen();

    ASSERT_TRUE(eventually([&] {
        const auto listed = find(list, ::getpid());
        return listed && listed->size == QSize(1920, 1080);
    }));
    EXPECT_FALSE(watcher.detectFullScreen());
}

TEST(X11WindowListTest, ReportsDesktopSwitchesActivationAndRestacking) {
    X11WindowList list;
    int reports = 0;
    QObject::connect(&list, &WindowList::desktopChanged, [&] { ++reports; });
    Display display;

    OtherWindow first({"--size", "300x200"});
    const uint32_t firstId = first.waitManaged();
    ASSERT_NE(firstId, 0u);
    ASSERT_TRUE(eventually([&] { return reports > 0; }));  // a new window restacks

    OtherWindow second({"--size", "300x200"});
    const uint32_t secondId = second.waitManaged();
    ASSERT_NE(secondId, 0u);
    // openbox gives a new window the focus; after that, activating the first is news.
    ASSERT_TRUE(eventually([&] { return display.activeWindow() == secondId; }));
    reports = 0;
    display.activate(firstId);
    ASSERT_TRUE(eventually([&] { return display.activeWindow() == firstId; }));
    EXPECT_TRUE(eventually([&] { return reports > 0; }));

    // Another desktop: reported, and the windows of desktop 0 are off screen.
    ASSERT_TRUE(find(list, first.pid()).has_value());
    reports = 0;
    display.switchToDesktop(1);
    EXPECT_TRUE(eventually([&] { return reports > 0; }));
    EXPECT_TRUE(eventually([&] { return !find(list, first.pid()).has_value(); }));

    reports = 0;
    display.switchToDesktop(0);
    EXPECT_TRUE(eventually([&] { return reports > 0; }));
    EXPECT_TRUE(eventually([&] { return find(list, first.pid()).has_value(); }));
}

TEST(X11WindowListTest, AChangeThatArrivesWhileListingIsStillReported) {
    X11WindowList list;
    int reports = 0;
    QObject::connect(&list, &WindowList::desktopChanged, [&] { ++reports; });
    Display display;

    display.switchToDesktop(1);
    // Without turning the event loop, so the notice waits unread on the list's connection...
    const QDeadlineTimer end(15s);
    while (display.currentDesktop() != 1) {
        ASSERT_FALSE(end.hasExpired());
    }
    // ...until listing reads it along with the replies; the socket is quiet after that.
    ASSERT_TRUE(list.onScreenWindows().has_value());
    EXPECT_TRUE(eventually([&] { return reports > 0; }));
    display.switchToDesktop(0);  // as the next test expects
    EXPECT_TRUE(eventually([&] { return display.currentDesktop() == 0; }));
}

TEST(X11WindowListTest, FailsSoftWithoutADisplayOrWhenItGoesAway) {
    VirtualClock clock;
    {
        X11WindowList nowhere(":65000");
        EXPECT_FALSE(nowhere.isConnected());
        EXPECT_FALSE(nowhere.onScreenWindows().has_value());
        FullScreenWatcher watcher(clock, nowhere);
        EXPECT_FALSE(watcher.detectFullScreen());
    }

    XvfbSession lost({.windowManager = true});
    X11WindowList list(lost.display());
    ASSERT_TRUE(list.onScreenWindows().has_value());
    lost.stop();
    // Asking before the end was noticed writes to a closed socket: no list, and no SIGPIPE.
    EXPECT_FALSE(list.onScreenWindows().has_value());
    // The notifier sees the connection end and stops listening.
    EXPECT_TRUE(eventually([&] { return !list.isConnected(); }));
    FullScreenWatcher watcher(clock, list);
    EXPECT_FALSE(watcher.detectFullScreen());
    // A dead connection must not keep the event loop busy or call back.
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    return runOnOwnXServer(argc, argv, {.windowManager = true},
                           [](XvfbSession& display) { session = &display; });
}
