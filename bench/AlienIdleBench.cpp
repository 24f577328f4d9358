// What the alien costs while it lives on the desktop all day: CPU while floating and blinking,
// CPU while asleep (breathing), resident memory, and whether a throw and a flight home get all
// their 60 steps a second. Needs an X display (bench/run starts Xvfb).
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ProcessCost.h"
#include "TempDir.h"
#include "alien/AlienWindow.h"
#include "platform/QtClock.h"
#include "platform/RandomSource.h"
#include "platform/UserDefaults.h"
#include "platform/X11Desktop.h"

using namespace grubble;
using namespace grubble::bench;

namespace {

// Real time, with the wall clock moved on when asked: lets the alien reach its ten quiet
// minutes at the first idle check instead of after ten real ones.
class ShiftableClock : public QtClock {
public:
    std::chrono::system_clock::time_point wallNow() const override {
        return QtClock::wallNow() + shift;
    }
    std::chrono::seconds shift{0};
};

// Percent of one core used over `seconds` of the event loop.
double cpuPercentOver(double seconds) {
    const double before = cpuSeconds();
    runFor(seconds);
    return (cpuSeconds() - before) / seconds * 100.0;
}

// An ordinary translucent Qt widget of the alien's size drawing a moving circle (not shaped):
// what a frame costs the usual way.
class PlainWindow : public QWidget {
public:
    PlainWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(150, 150);
    }
    void nextFrame() {
        ++frame_;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setBrush(Qt::cyan);
        painter.drawEllipse(15, 15 + frame_ % 5, 120, 120);
    }

private:
    int frame_ = 0;
};

// The gaps between window moves while `moving()` holds; a step is dropped when a gap is more
// than one and a half steps long.
struct Steps {
    int count = 0;
    int dropped = 0;
    double longestMs = 0;
};

// The alien's window, noting when each step moves it (a step of less than a pixel moves it
// nowhere on screen, but it is still a step).
class SteppedWindow : public AlienWindow {
public:
    using AlienWindow::AlienWindow;
    void moveWindowOrigin(QPointF origin) override {
        if (recording) {
            moves.push_back(timer.nsecsElapsed() / 1e6);
        }
        AlienWindow::moveWindowOrigin(origin);
    }
    bool recording = false;
    QElapsedTimer timer;
    std::vector<double> moves;
};

}  // namespace

int main(int argc, char** argv) {
    grubble::testing::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;

    QApplication app(argc, argv);
    ShiftableClock clock;
    StdRandomSource random;
    X11Desktop desktop;
    UserDefaults defaults;
    SteppedWindow window(clock, random, desktop, defaults);
    window.show();
    runFor(2);  // settle: first frames, the window manager

    const int framesBefore = window.framesDrawn();
    const int shapesBefore = window.shapesSent();
    const double floating = cpuPercentOver(seconds);
    const double framesPerSecond = (window.framesDrawn() - framesBefore) / seconds;
    report("CPU while floating and blinking", floating, "%", "<= 0.2 % of a core");
    report("frames drawn per second while floating", framesPerSecond, "/s", "a few");
    if (window.isShapedByPicture()) {
        report("window shapes sent per second while floating",
               (window.shapesSent() - shapesBefore) / seconds, "/s",
               "only when the outline changes");
    }
    {
        // The same frames from an ordinary Qt widget, side by side: what this machine charges
        // for a frame drawn the usual way.
        window.hide();
        PlainWindow plain;
        plain.show();
        runFor(1);
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] { plain.nextFrame(); });
        timer.start(static_cast<int>(1000 / std::max(framesPerSecond, 0.1)));
        const double reference = cpuPercentOver(seconds);
        timer.stop();
        plain.hide();
        window.show();
        runFor(1);
        report("  the same frames from an ordinary Qt widget", reference, "%", "for scale");
        report("  the alien / the widget", floating / reference, "x", "for scale");
    }
    report("resident memory, alien only", residentMegabytes(), "MB", "<= 60 MB");

    // Flights and throws: one move per step, 60 a second.
    auto measureSteps = [&](auto start, auto moving) {
        window.moves.clear();
        window.timer.start();
        start();
        window.recording = true;
        while (moving() && window.timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        window.recording = false;
        Steps steps;
        steps.count = static_cast<int>(window.moves.size());
        for (size_t i = 1; i < window.moves.size(); ++i) {
            const double gap = window.moves[i] - window.moves[i - 1];
            steps.longestMs = std::max(steps.longestMs, gap);
            steps.dropped += gap > 1.5 * 1000.0 / 60 ? 1 : 0;
        }
        return steps;
    };
    window.moveWindowOrigin({100, 700});
    const Steps flight =
        measureSteps([&] { window.flyHome(); }, [&] { return window.scene().isFlyingHome(); });
    report("fly home: steps", flight.count, "", "one per 1/60 s");
    report("fly home: dropped steps", flight.dropped, "", "0");
    report("fly home: longest gap between steps", flight.longestMs, "ms", "about 16.7 ms");

    window.moveWindowOrigin({300, 700});
    const Steps fling = measureSteps(
        [&] {
            window.scene().mouseDown();
            window.scene().mouseDragged(0, 0);
            runFor(0.05);
            window.scene().mouseDragged(60, -30);  // about 1,300 points a second, up and right
            window.scene().mouseUp();
        },
        [&] { return window.scene().isFlinging(); });
    report("throw: steps", fling.count, "", "one per 1/60 s");
    report("throw: dropped steps", fling.dropped, "", "0");
    report("throw: longest gap between steps", fling.longestMs, "ms", "about 16.7 ms");

    // Asleep: ten quiet minutes pass at the next idle check (within a minute).
    clock.shift = std::chrono::minutes(11);
    for (int i = 0; i < 70 && window.scene().currentState() != AlienState::sleepy; ++i) {
        runFor(1);
    }
    if (window.scene().currentState() != AlienState::sleepy) {
        std::puts("the alien did not fall asleep");
        return 1;
    }
    runFor(1);
    report("CPU while asleep (breathing)", cpuPercentOver(seconds), "%", "<= 0.2 % of a core");
    report("frames drawn in all", window.framesDrawn(), "", "only when the picture changes");
    return 0;
}
