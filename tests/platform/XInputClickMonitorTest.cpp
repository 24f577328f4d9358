// The XInput click monitor against a private X server with a real window manager (openbox):
// clicks made by xdotool on the bare desktop, in a window of another process (X11TestWindow)
// and in a Qt window of this one. main() starts the server before the QApplication.
#include "platform/XInputClickMonitor.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OtherAppWindow.h"
#include "QtWait.h"
#include "XTestMain.h"
#include "XvfbSession.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

// A spot of the 1920x1080 screen that no test window covers.
const QString kDesktopX = "1900";
const QString kDesktopY = "1060";

// Runs xdotool's commands and one more that waits for the server's answer, so the server has
// handled every click by the time this returns.
bool xdotool(QStringList commands) {
    commands << "getmouselocation";
    QProcess process;
    process.start("xdotool", commands);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool startOn(GlobalClickMonitor& monitor, const std::optional<std::string>& display) {
    const QByteArray ours = qgetenv("DISPLAY");
    if (display) {
        setenv("DISPLAY", display->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    const bool started = monitor.start();
    setenv("DISPLAY", ours.constData(), 1);
    return started;
}

void count(GlobalClickMonitor& monitor, int& presses) {
    QObject::connect(&monitor, &GlobalClickMonitor::buttonPressed, [&presses] { ++presses; });
}

// A Qt window of the test that keeps the buttons pressed on it.
class PressRecorder : public QWidget {
public:
    PressRecorder() { resize(300, 200); }
    std::vector<Qt::MouseButton> pressed;

protected:
    void mousePressEvent(QMouseEvent* event) override { pressed.push_back(event->button()); }
};

class XInputClickMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(display_), 0);
        count(monitor, presses);
    }
    void TearDown() override { xcb_disconnect(display_); }

    // A round trip of the test's own: the server answers it only after writing out the events
    // of every click it handled before, so they wait in the monitors' sockets now.
    void sync() {
        std::free(xcb_get_input_focus_reply(display_, xcb_get_input_focus(display_), nullptr));
    }

    // After it, the monitors have reported every click made so far: one pass of the event loop
    // reads what waits in their sockets. For checking that something was NOT reported.
    void settle() {
        sync();
        QCoreApplication::processEvents();
    }

    bool pointerOverBareDesktop() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display_)).data->root;
        auto* pointer =
            xcb_query_pointer_reply(display_, xcb_query_pointer(display_, root), nullptr);
        const bool bare = pointer != nullptr && pointer->child == XCB_NONE;
        std::free(pointer);
        return bare;
    }

    // Takes the pointer for the test's own connection, as an application does while its menu
    // is open: until it ends, clicks go to that client alone.
    bool grabPointer() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display_)).data->root;
        auto* grab = xcb_grab_pointer_reply(
            display_,
            xcb_grab_pointer(display_, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool grabbed = grab != nullptr && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        return grabbed;
    }
    void ungrabPointer() {
        xcb_ungrab_pointer(display_, XCB_CURRENT_TIME);
        sync();
    }

    XInputClickMonitor monitor;
    int presses = 0;

private:
    xcb_connection_t* display_ = nullptr;
};

TEST_F(XInputClickMonitorTest, ReportsAClickOnTheBareDesktopOnce) {
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.isRunning());
    ASSERT_TRUE(xdotool({"mousemove", kDesktopX, kDesktopY}));
    ASSERT_TRUE(pointerOverBareDesktop());

    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(eventually([&] { return presses >= 1; }));
    settle();
    EXPECT_EQ(presses, 1);
}

TEST_F(XInputClickMonitorTest, CountsLeftMiddleAndRightButNotTheWheelInAnotherAppsWindow) {
    // A window of another client: openbox grabs clicks on it for click-to-focus and replays
    // them, which raw events must not mind.
    OtherAppWindow other(X11_TEST_WINDOW_PATH, {"--size", "400x300"});
    const uint32_t window = other.waitManaged();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(monitor.start());

    struct Case {
        int button;
        bool counted;
    };
    const Case cases[] = {{1, true},  {2, true},  {3, true},  {4, false},
                          {5, false}, {6, false}, {7, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        presses = 0;
        // A left click follows: a press that is reported, so the wait ends either way.
        ASSERT_TRUE(xdotool({"mousemove", "--window", QString::number(window), "100", "100",
                             "click", QString::number(c.button), "click", "1"}));
        const int expected = c.counted ? 2 : 1;
        EXPECT_TRUE(eventually([&] { return presses >= expected; }));
        settle();
        EXPECT_EQ(presses, expected);
    }
}

TEST_F(XInputClickMonitorTest, TheClickedWindowStillGetsThePress) {
    PressRecorder target;
    target.show();
    ASSERT_TRUE(eventually([&] { return target.windowHandle()->isExposed(); }));
    ASSERT_TRUE(monitor.start());

    struct Case {
        int button;
        Qt::MouseButton received;
    };
    for (const Case& c : {Case{1, Qt::LeftButton}, Case{3, Qt::RightButton}}) {
        SCOPED_TRACE(c.button);
        presses = 0;
        target.pressed.clear();
        ASSERT_TRUE(xdotool({"mousemove", "--window", QString::number(target.winId()), "50", "50",
                             "click", QString::number(c.button)}));
        EXPECT_TRUE(eventually([&] { return !target.pressed.empty() && presses >= 1; }));
        settle();
        EXPECT_EQ(target.pressed, std::vector<Qt::MouseButton>{c.received});
        EXPECT_EQ(presses, 1);
    }
}

TEST_F(XInputClickMonitorTest, ReportsAClickWhileAnotherClientGrabsThePointer) {
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(xdotool({"mousemove", kDesktopX, kDesktopY}));
    ASSERT_TRUE(grabPointer());

    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(eventually([&] { return presses >= 1; }));
    settle();
    EXPECT_EQ(presses, 1);
    ungrabPointer();
}

TEST_F(XInputClickMonitorTest, StartingTwiceStillReportsEachPressOnce) {
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.isRunning());

    ASSERT_TRUE(xdotool({"mousemove", kDesktopX, kDesktopY, "click", "1"}));
    EXPECT_TRUE(eventually([&] { return presses >= 1; }));
    settle();
    EXPECT_EQ(presses, 1);
}

TEST_F(XInputClickMonitorTest, StopEndsReportsAndStartResumesThem) {
    monitor.stop();  // not started: nothing happens
    ASSERT_TRUE(monitor.start());
    XInputClickMonitor witness;
    int witnessed = 0;
    count(witness, witnessed);
    ASSERT_TRUE(witness.start());
    ASSERT_TRUE(xdotool({"mousemove", kDesktopX, kDesktopY, "click", "1"}));
    ASSERT_TRUE(eventually([&] { return presses == 1 && witnessed == 1; }));

    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    monitor.stop();
    ASSERT_TRUE(xdotool({"click", "1"}));
    // The witness hears it: the press happened and went out to whoever listens.
    EXPECT_TRUE(eventually([&] { return witnessed == 2; }));
    settle();
    EXPECT_EQ(presses, 1);

    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(eventually([&] { return presses == 2; }));
}

TEST_F(XInputClickMonitorTest, AListenerMayStopRestartOrDeleteTheMonitor) {
    ASSERT_TRUE(monitor.start());  // the witness here
    ASSERT_TRUE(xdotool({"mousemove", kDesktopX, kDesktopY}));

    using Monitor = std::unique_ptr<XInputClickMonitor>;
    struct Case {
        const char* name;
        std::function<void(Monitor&)> react;
    };
    const Case cases[] = {
        {"stop", [](Monitor& m) { m->stop(); }},
        {"restart",
         [](Monitor& m) {
             m->stop();
             m->start();
         }},
        {"delete", [](Monitor& m) { m.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presses = 0;
        auto listened = std::make_unique<XInputClickMonitor>();
        int heard = 0;
        QObject::connect(listened.get(), &GlobalClickMonitor::buttonPressed, [&] {
            ++heard;
            c.react(listened);
        });
        ASSERT_TRUE(listened->start());
        // Three presses while the event loop waits: one pass over the socket reads them all,
        // and the first one's listener acts in the middle of it.
        ASSERT_TRUE(xdotool({"click", "--repeat", "3", "--delay", "1", "1"}));
        sync();
        EXPECT_TRUE(eventually([&] { return presses == 3; }));
        settle();
        EXPECT_EQ(heard, 1);
    }
}

TEST_F(XInputClickMonitorTest, StartFailsWithoutAReachableXServer) {
    struct Case {
        const char* name;
        std::optional<std::string> display;
    };
    const Case cases[] = {{"no server on that display", ":65000"}, {"no DISPLAY", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(startOn(monitor, c.display));
        EXPECT_FALSE(monitor.isRunning());
    }
    // A refusal leaves nothing behind.
    EXPECT_TRUE(monitor.start());
}

TEST_F(XInputClickMonitorTest, StopsQuietlyWhenTheDisplayGoesAway) {
    XvfbSession lost;
    ASSERT_TRUE(startOn(monitor, lost.display()));
    ASSERT_TRUE(monitor.isRunning());

    lost.stop();
    // It lets the dead connection go rather than wake up for it again and again.
    EXPECT_TRUE(eventually([&] { return !monitor.isRunning(); }));
    monitor.stop();
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(monitor.start());  // on the display that is still there
}

}  // namespace

int main(int argc, char** argv) {
    return runOnOwnXServer(argc, argv, {.windowManager = true});
}
