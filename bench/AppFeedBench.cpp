// The whole app, launched as Grubble launches it, on an X display with the session bus: how long
// from a "didFeedTab" posted by another connection on the bus to the alien's first eating frame
// on screen. bench/run starts the bus; bench/alien-idle the display.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ProcessCost.h"
#include "TempDir.h"
#include "alien/AlienWindow.h"
#include "controller/AppDelegate.h"
#include "platform/QtClock.h"
#include "platform/RandomSource.h"
#include "shared/NotificationNames.h"
#include "shared/NotificationPoster.h"

using namespace grubble;
using namespace grubble::bench;
using Steady = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const int feeds = argc > 1 ? std::atoi(argv[1]) : 30;
    grubble::testing::TempDir home;
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    // The app registers its bridge with the browsers under HOME: never the real one.
    setenv("HOME", home.path().c_str(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QtClock clock;
    StdRandomSource random;
    AppDelegate delegate(clock, random);
    if (!delegate.applicationDidFinishLaunching()) {
        return 1;
    }
    AlienWindow& alien = *delegate.alienWindow();
    runFor(2);  // mapped and settled

    // Another connection posts, as the bridge does; the clock starts just before it posts.
    std::vector<double> latencies;
    Steady::time_point posted;
    bool waiting = false;
    QObject::connect(&alien, &AlienWindow::frameShown, [&] {
        if (waiting && alien.scene().alienNode()->hasAction("eat")) {
            waiting = false;
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Steady::now() - posted).count());
        }
    });
    NotificationPoster poster;
    poster.post("com.grubble.warmUp");  // the poster's own connection is made once, not timed
    for (int i = 0; i < feeds; ++i) {
        waiting = true;
        posted = Steady::now();
        poster.post(notifications::kDidFeedTab);
        runFor(1.6);  // the gulp ends, the next feed starts from calm
    }
    if (latencies.size() != size_t(feeds)) {
        std::printf("only %zu of %d feeds reached the screen\n", latencies.size(), feeds);
    }
    std::sort(latencies.begin(), latencies.end());
    report("posted didFeedTab to first eating frame, median", median(latencies), "ms", "<= 30");
    if (!latencies.empty()) {
        report("posted didFeedTab to first eating frame, slowest", latencies.back(), "ms", "-");
    }

    return 0;
}
