// The alien's window and the app's launch on a real X server with a window manager (openbox),
// 1440 × 900 with no panels: where the window goes, what it remembers, and how it steps aside
// for a full-screen window of another process. main() starts the server before the
// QApplication, which then runs on the xcb platform.
#include <gtest/gtest.h>
#include <signal.h>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "ChildProcess.h"
#include "OtherAppWindow.h"
#include "QtWait.h"
#include "TempDir.h"
#include "XTestMain.h"
#include "XvfbSession.h"
#include "alien/AlienDropView.h"
#include "alien/AlienWindow.h"
#include "alien/FullScreenWatcher.h"
#include "controller/AppDelegate.h"
#include "platform/QtClock.h"
#include "platform/RandomSource.h"
#include "platform/UserDefaults.h"
#include "platform/VirtualClock.h"
#include "platform/X11Desktop.h"
#include "scene/SceneRenderer.h"
#include "shared/DataDirectory.h"

using namespace grubble;
using namespace grubble::testing;
using namespace std::chrono_literals;

namespace {

TempDir* home = nullptr;

QSettings storedSettings() {
    return QSettings(QStringLiteral("com.grubble"), QStringLiteral("Grubble"));
}

// Each test starts with no saved place and an empty data directory.
class AlienWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        storedSettings().clear();
        std::filesystem::remove_all(dataDirectory());
    }

    QtClock clock;
    StdRandomSource random;
    X11Desktop desktop;
    UserDefaults defaults;  // the user's own file, in the run's own home
};

// A window of another process.
class OtherWindow : public OtherAppWindow {
public:
    explicit OtherWindow(std::vector<std::string> arguments)
        : OtherAppWindow(X11_TEST_WINDOW_PATH, std::move(arguments)) {}
};

}  // namespace

TEST_F(AlienWindowTest, OpensWhereItWasLeftOrInTheDefaultCorner) {
    struct Case {
        const char* what;
        std::function<void()> store;
        QPointF origin;
    };
    const QPointF corner(1440 - 150 - 20, 20);
    const std::vector<Case> cases = {
        {"nothing saved", [] {}, corner},
        {"two numbers",
         [] {
             storedSettings().setValue("AlienWindowOrigin", QVariantList{300.0, 400.0});
         },
         {300, 400}},
        {"three numbers",
         [] {
             storedSettings().setValue("AlienWindowOrigin", QVariantList{1.0, 2.0, 3.0});
         },
         corner},
        {"a string",
         [] { storedSettings().setValue("AlienWindowOrigin", QStringLiteral("300 400")); }, corner},
        {"two words",
         [] {
             storedSettings().setValue("AlienWindowOrigin", QStringList{"a", "b"});
         },
         corner},
    };
    for (const auto& c : cases) {
        storedSettings().clear();
        c.store();
        AlienWindow window(clock, random, desktop, defaults);
        window.show();
        ASSERT_TRUE(eventually([&] { return window.isVisible(); })) << c.what;
        EXPECT_EQ(window.windowOrigin(), c.origin) << c.what;
        // y up from the bottom of the 900-point screen: the window's top is 150 points above.
        EXPECT_EQ(window.position(), QPoint(int(c.origin.x()), int(900 - c.origin.y() - 150)))
            << c.what;
        EXPECT_EQ(window.size(), QSize(150, 150));
    }
    EXPECT_EQ(AlienPlacement::defaultOrigin(), corner);
}

TEST_F(AlienWindowTest, ItIsOnEveryDesktopAboveOtherWindowsWithoutATaskbarEntry) {
    AlienWindow window(clock, random, desktop, defaults);
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isVisible(); }));
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_ewmh_connection_t ewmh{};
    ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
    auto has = [&](xcb_atom_t atom) {
        bool found = false;
        xcb_ewmh_get_atoms_reply_t reply{};
        if (xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, id), &reply, nullptr)) {
            found = std::find(reply.atoms, reply.atoms + reply.atoms_len, atom) !=
                    reply.atoms + reply.atoms_len;
            xcb_ewmh_get_atoms_reply_wipe(&reply);
        }
        return found;
    };
    // openbox shows a window on every desktop by its desktop number alone (it knows no
    // "sticky" state); other window managers also get the state.
    EXPECT_TRUE(eventually([&] { return has(ewmh._NET_WM_STATE_SKIP_TASKBAR); }));
    EXPECT_TRUE(has(ewmh._NET_WM_STATE_ABOVE));
    uint32_t onDesktop = 0;
    EXPECT_TRUE(eventually([&] {
        return xcb_ewmh_get_wm_desktop_reply(&ewmh, xcb_ewmh_get_wm_desktop(&ewmh, id), &onDesktop,
                                             nullptr) &&
               onDesktop == 0xFFFFFFFF;
    }));
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
}

TEST_F(AlienWindowTest, WithoutACompositorTheWindowIsCutToThePicture) {
    // This server has no compositor: clear corners would show black, so they are cut away.
    VirtualClock still;  // the picture holds still between the two showings below
    AlienWindow window(still, random, desktop, defaults);
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed(); }));
    EXPECT_TRUE(window.isShapedByPicture());
    const QRegion mask = window.mask();
    EXPECT_TRUE(mask.contains(QPoint(75, 75)));
    for (const QPoint corner : {QPoint(2, 2), QPoint(147, 2), QPoint(2, 147), QPoint(147, 147)}) {
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    }
    // Shown again, the same picture is drawn again, and its outline is not sent a second time.
    const int frames = window.framesDrawn();
    const int shapes = window.shapesSent();
    window.hide();
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed() && window.framesDrawn() > frames; }));
    EXPECT_EQ(window.shapesSent(), shapes);
    EXPECT_EQ(window.mask(), mask);
}

// What the X server shows in the window is the frame the scene draws, also after frames have
// gone round the store's slots.
TEST_F(AlienWindowTest, TheScreenShowsTheSceneAsItIsNow) {
    VirtualClock still;
    AlienWindow window(still, random, desktop, defaults);
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed(); }));
    for (const double later : {0.0, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8}) {
        still.advance(later);
        QImage expected(QSize(150, 150), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            SceneRenderer().render(painter, window.scene());
        }
        QImage shown;
        // Opaque pixels of the picture, on screen as drawn.
        const bool matches = eventually([&] {
            shown = window.screen()->grabWindow(window.winId()).toImage();
            for (int y = 0; y < 150; y += 3) {
                for (int x = 0; x < 150; x += 3) {
                    const QRgb want = expected.pixel(x, y);
                    if (qAlpha(want) == 255 &&
                        (shown.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) {
                        return false;
                    }
                }
            }
            return true;
        });
        EXPECT_TRUE(matches) << "after " << still.now() << " s, " << window.framesDrawn()
                             << " frames";
    }
    EXPECT_GT(window.framesDrawn(), FrameStore::kSlots);
}

TEST_F(AlienWindowTest, WithACompositorItFadesOutForFullScreenAndLetsClicksThrough) {
    ChildProcess compositor("/usr/bin/xcompmgr", {});
    ASSERT_TRUE(eventually([this] { return desktop.hasCompositor(); }));
    VirtualClock time;  // the fade on virtual time
    {
        AlienWindow window(time, random, desktop, defaults);
        window.show();
        ASSERT_TRUE(eventually([&] { return window.isVisible(); }));
        EXPECT_FALSE(window.isShapedByPicture());

        window.setHiddenForFullScreen(true);
        EXPECT_TRUE(window.flags().testFlag(Qt::WindowTransparentForInput));
        time.advance(0.125);
        // Half-way through the ease-in: 0.3153 of the way (within a 1/60 s step; linear would
        // be 0.5, ease-out 0.6847).
        EXPECT_NEAR(window.opacity(), 1 - 0.3153, 0.05);
        time.advance(0.125 + 0.02);
        EXPECT_NEAR(window.opacity(), 0.0, 0.01);
        EXPECT_TRUE(window.isVisible());  // stays ordered in, only see-through

        window.setHiddenForFullScreen(false);
        EXPECT_FALSE(window.flags().testFlag(Qt::WindowTransparentForInput));
        time.advance(0.125);
        EXPECT_NEAR(window.opacity(), 0.6847, 0.05);  // ease-out
        time.advance(0.125 + 0.02);
        EXPECT_NEAR(window.opacity(), 1.0, 0.01);
    }
    ::kill(compositor.pid(), SIGTERM);
    compositor.wait();
    EXPECT_TRUE(eventually([this] { return !desktop.hasCompositor(); }));
}

TEST_F(AlienWindowTest, DropsReachTheWindowsCallbacksAndTheAlienSwellsWhileHovered) {
    VirtualClock time;  // the swell on virtual time
    AlienWindow window(time, random, desktop, defaults);
    std::vector<std::string> links;
    QObject::connect(&window, &AlienWindow::urlDropped, [&](const QUrl& url, const QString& title) {
        links.push_back(url.toString().toStdString() + " " +
                        (title.isNull() ? QStringLiteral("(no title)") : title).toStdString());
    });
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isVisible(); }));
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.com/a"))});
    data.setText(QStringLiteral("https://example.com/a"));
    QDragEnterEvent enter(QPoint(75, 75), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(window.scene().alienNode()->hasAction("dropHover"));
    time.advance(0.3);
    EXPECT_GT(window.scene().alienNode()->xScale(), 1.05);  // swelling
    QDropEvent drop(QPointF(75, 75), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(links, std::vector<std::string>{"https://example.com/a (no title)"});
    time.advance(0.3);
    EXPECT_NEAR(window.scene().alienNode()->xScale(), 1.0, 1e-9);  // settled after the drop
}

TEST_F(AlienWindowTest, AClickSavesThePlaceAndResetGoesBackToTheCornerAtOnce) {
    storedSettings().setValue("AlienWindowOrigin", QVariantList{300.0, 400.0});
    AlienWindow window(clock, random, desktop, defaults);
    int taps = 0;
    QObject::connect(&window, &AlienWindow::clicked, [&] { ++taps; });
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isVisible(); }));
    storedSettings().clear();

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(75, 75));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(AlienPlacement::savedOrigin(defaults),
              QPointF(300, 400));  // saved although it did not move

    window.resetPosition();
    EXPECT_EQ(window.windowOrigin(), AlienPlacement::defaultOrigin());
    EXPECT_EQ(AlienPlacement::savedOrigin(defaults), AlienPlacement::defaultOrigin());
}

TEST_F(AlienWindowTest, TheRightClickMenuOffersSettingsResetAndQuit) {
    storedSettings().setValue("AlienWindowOrigin", QVariantList{300.0, 400.0});
    AlienWindow window(clock, random, desktop, defaults);
    int settingsOpened = 0;
    QObject::connect(&window, &AlienWindow::settingsRequested, [&] { ++settingsOpened; });
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isVisible(); }));

    // Opens the menu, notes its items and chooses `item` once it is up.
    auto choose = [&](const QString& item) {
        QStringList items;
        QString quitShortcut;
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (QAction* action : menu->actions()) {
                items << (action->isSeparator() ? QStringLiteral("---") : action->text());
                if (action->text() == QStringLiteral("Quit Grubble")) {
                    quitShortcut = action->shortcut().toString();
                }
            }
            for (QAction* action : menu->actions()) {
                if (action->text() == item) {
                    action->trigger();
                }
            }
            menu->close();
        });
        QTest::mousePress(&window, Qt::RightButton, {}, QPoint(75, 75));
        EXPECT_EQ(items, (QStringList{"Settings…", "Reset position", "---", "Quit Grubble"}));
        EXPECT_EQ(quitShortcut, QStringLiteral("Ctrl+Q"));
    };
    choose(QStringLiteral("Settings…"));
    EXPECT_EQ(settingsOpened, 1);
    choose(QStringLiteral("Reset position"));
    EXPECT_EQ(window.windowOrigin(), AlienPlacement::defaultOrigin());  // at once, no flight
    EXPECT_FALSE(window.scene().isFlyingHome());
    EXPECT_EQ(AlienPlacement::savedOrigin(defaults), AlienPlacement::defaultOrigin());
}

TEST_F(AlienWindowTest, DraggingMovesTheWindowAndDroppingItSlowlySavesWhereItLies) {
    storedSettings().setValue("AlienWindowOrigin", QVariantList{300.0, 400.0});
    VirtualClock virtualClock;
    AlienWindow window(virtualClock, random, desktop, defaults);
    window.show();
    ASSERT_TRUE(eventually([&] {
        return window.isVisible() && window.position() == QPoint(300, 350);
    })) << window.position().x()
        << "," << window.position().y();
    // The pointer as the X server reports it: where it is on the screen, whatever the window
    // manager has yet to tell about the window's moves. Between steps the app handles what has
    // come in, the window manager's late reports of earlier moves among them: the window must
    // not lose ground to those.
    const QPoint grab(375, 425);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(global - window.position()), QPointF(global), button,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // Slowly: 10 points right and 20 down on screen, a step every 20 ms of the alien's time.
    for (int i = 1; i <= 10; ++i) {
        virtualClock.advance(0.02);
        send(QEvent::MouseMove, grab + QPoint(i, 2 * i), Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    virtualClock.advance(0.02);
    send(QEvent::MouseButtonRelease, grab + QPoint(10, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(window.scene().isFlinging());
    EXPECT_EQ(window.windowOrigin(), QPointF(310, 380));
    EXPECT_EQ(AlienPlacement::savedOrigin(defaults), QPointF(310, 380));
    // And the window manager gets there too.
    EXPECT_TRUE(eventually([&] { return window.position() == QPoint(310, 370); }))
        << window.position().x() << "," << window.position().y();
}

// Before any launch that succeeds: the store is opened once per process.
TEST_F(AlienWindowTest, AStoreThatCannotOpenStopsTheLaunchNamingTheStep) {
    // The data folder's place is taken by a file.
    std::filesystem::create_directories(dataDirectory().parent_path());
    std::fclose(std::fopen(dataDirectory().c_str(), "w"));
    AppDelegate delegate(clock, random);
    QString told;
    delegate.showFatalError = [&](const QString&, const QString& message) { told = message; };
    EXPECT_FALSE(delegate.applicationDidFinishLaunching());
    EXPECT_TRUE(told.startsWith("Could not create the data folder")) << told.toStdString();
    EXPECT_EQ(delegate.alienWindow(), nullptr);
    std::filesystem::remove(dataDirectory());
}

TEST_F(AlienWindowTest, LaunchOpensTheStoreClearsTheSleepMarkerAndShowsTheAlien) {
    std::filesystem::create_directories(dataDirectory());
    std::fclose(std::fopen((dataDirectory() / kSleepMarkerFileName).c_str(), "w"));

    AppDelegate delegate(clock, random);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    EXPECT_TRUE(std::filesystem::exists(dataDirectory() / kDatabaseFileName));
    EXPECT_FALSE(std::filesystem::exists(dataDirectory() / kSleepMarkerFileName));
    ASSERT_NE(delegate.alienWindow(), nullptr);
    EXPECT_TRUE(eventually([&] { return delegate.alienWindow()->isVisible(); }));
    EXPECT_EQ(delegate.alienWindow()->windowOrigin(), AlienPlacement::defaultOrigin());
}

TEST_F(AlienWindowTest, AFullScreenWindowOfAnotherAppHidesTheAlienUntilItGoes) {
    AppDelegate delegate(clock, random);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    AlienWindow& alien = *delegate.alienWindow();
    ASSERT_TRUE(eventually([&] { return alien.isVisible(); }));
    int changes = 0;
    QObject::connect(delegate.fullScreenWatcher(), &FullScreenWatcher::fullScreenStateChanged,
                     [&](bool) { ++changes; });

    // This app's own windows never count, however large.
    QWidget own;
    own.showFullScreen();
    ASSERT_TRUE(
        eventually([&] { return own.isVisible() && own.geometry() == own.screen()->geometry(); }));
    delegate.fullScreenWatcher()->evaluateNow();  // with our own window over the whole screen
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(alien.isHiddenForFullScreen());

    OtherWindow video({"--fullscreen"});
    ASSERT_NE(video.waitManaged(), 0u);
    ASSERT_TRUE(eventually([&] { return alien.isHiddenForFullScreen(); }));
    EXPECT_TRUE(alien.flags().testFlag(Qt::WindowTransparentForInput));

    video.kill();
    ASSERT_TRUE(eventually([&] { return !alien.isHiddenForFullScreen(); }));
    EXPECT_TRUE(alien.isVisible());
    EXPECT_FALSE(alien.flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(changes, 2);  // once each way
}

int main(int argc, char** argv) {
    TempDir temp;
    home = &temp;
    setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    // The app registers its bridge with the browsers under HOME: never the real one.
    setenv("HOME", temp.path().c_str(), 1);
    return runOnOwnXServer(argc, argv, {.windowManager = true, .width = 1440, .height = 900});
}
