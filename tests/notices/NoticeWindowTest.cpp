// The notices on a real X server with a window manager (openbox), with and without a
// compositor: what the screen shows at their rounded corners, and that a fade reaches the
// window system. main() starts the server before the QApplication, which then runs on xcb.
#include <gtest/gtest.h>
#include <signal.h>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <cstdlib>
#include <memory>

#include "ChildProcess.h"
#include "QtWait.h"
#include "XTestMain.h"
#include "notices/NoticeBoard.h"
#include "platform/VirtualClock.h"
#include "platform/X11Desktop.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

const QColor kBackdrop(250, 240, 120);

// A plain light window behind the notices, so a black corner would stand out.
class Backdrop : public QRasterWindow {
public:
    Backdrop() {
        setFlags(Qt::FramelessWindowHint);
        // Smaller than the screen: openbox lifts a frameless window covering it all above others.
        setGeometry(100, 100, 600, 400);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), kBackdrop);
    }
};

// The alien's place: its notices land over the backdrop.
class NoticeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        backdrop.show();
        ASSERT_TRUE(eventually([&] { return backdrop.isExposed(); }));
        anchor.setGeometry(QRect(300, 300, 150, 150));
        board.setAnchor(&anchor);
    }

    // The screen's pixel at `point`, global.
    static QColor onScreen(QPoint point) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, point.x(), point.y(), 1, 1)
            .toImage()
            .pixelColor(0, 0);
    }

    static bool near(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    }

    Backdrop backdrop;
    QWindow anchor;
    VirtualClock clock;
    X11Desktop desktop;
    NoticeBoard board{clock, desktop};
};

uint32_t opacityProperty(QWindow* window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_WM_WINDOW_OPACITY";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    uint32_t value = 0;
    if (atom) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()), atom->atom,
                             XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        if (reply && xcb_get_property_value_length(reply) == 4) {
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return value;
}

}  // namespace

TEST_F(NoticeWindowTest, WithoutACompositorTheCornersShowWhatIsBehind) {
    ASSERT_FALSE(desktop.hasCompositor());
    board.showFloatingToast(QStringLiteral("Couldn't save"), ToastKind::error);
    const QRect notice(275, 252, 200, 40);
    const QColor card = QColor::fromRgbF(0.18f, 0.18f, 0.2f);
    EXPECT_TRUE(eventually([&] {
        return onScreen(notice.topLeft()) == kBackdrop &&
               onScreen(notice.bottomRight()) == kBackdrop &&
               near(onScreen(notice.topLeft() + QPoint(4, 20)), card);
    })) << "the corner shows "
        << onScreen(notice.topLeft()).name().toStdString();

    board.showEatWindowPill(2, {1, 2}, {});
    const QRect pill = board.activePillPanel()->geometry();
    EXPECT_TRUE(eventually([&] {
        return onScreen(pill.topRight()) == kBackdrop && onScreen(pill.bottomLeft()) == kBackdrop &&
               near(onScreen(pill.topLeft() + QPoint(4, 20)), QColor(127, 216, 201));
    })) << "the corner shows "
        << onScreen(pill.topRight()).name().toStdString();
}

TEST_F(NoticeWindowTest, WithACompositorTheBubbleFadesInFullyAndItsCornersAreClear) {
    ChildProcess compositor("/usr/bin/xcompmgr", {});
    ASSERT_TRUE(eventually([this] { return desktop.hasCompositor(); }));
    {
        NoticeBoard fresh(clock, desktop);
        fresh.setAnchor(&anchor);
        fresh.showReactionBubble(QStringLiteral("Crunchy!"));
        QWindow* bubble = fresh.activeReactionBubble();
        ASSERT_TRUE(eventually([&] { return bubble->isExposed(); }));
        clock.advance(0.5);
        // Fully opaque as far as the compositor knows, not stuck part-way.
        EXPECT_TRUE(eventually([&] { return opacityProperty(bubble) == 0xFFFFFFFFu; }))
            << std::hex << opacityProperty(bubble);
        // The card at 0.94 over the backdrop.
        const QColor card(232, 248, 244);
        auto over = [](int top, int under) { return int(0.94 * top + 0.06 * under + 0.5); };
        const QColor blended(over(card.red(), kBackdrop.red()),
                             over(card.green(), kBackdrop.green()),
                             over(card.blue(), kBackdrop.blue()));
        const QRect rect = bubble->geometry();
        EXPECT_TRUE(eventually([&] {
            return onScreen(rect.topLeft()) == kBackdrop &&
                   near(onScreen(rect.topLeft() + QPoint(4, 18)), blended);
        })) << onScreen(rect.topLeft()).name().toStdString()
            << " " << onScreen(rect.topLeft() + QPoint(4, 18)).name().toStdString();
    }
    ::kill(compositor.pid(), SIGTERM);
    compositor.wait();
    EXPECT_TRUE(eventually([this] { return !desktop.hasCompositor(); }));
}

int main(int argc, char** argv) {
    return runOnOwnXServer(argc, argv, {.windowManager = true, .width = 1024, .height = 768});
}
