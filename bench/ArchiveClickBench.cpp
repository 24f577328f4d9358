// The real Grubble binary, launched as a user launches it, over a long-used archive (100,000
// tabs, 1,000 images), on an X display with a window manager and the session bus:
//   - a click on the alien (XTEST, as the mouse does it) until the archive's rows are on the
//     screen, read back from the X server: the first opening in each fresh process and the later
//     ones;
//   - the process's resident memory (/proc/<pid>/status VmRSS), the alien alone and with the
//     archive open, each after things settle.
// bench/archive-open sets up the display and the bus.
// Usage: ArchiveClickBench BIN_DIR [PROCESSES] [LATER_OPENS_EACH]
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveSeed.h"
#include "BenchSupport.h"
#include "BudgetReport.h"
#include "LiveApp.h"
#include "TempDir.h"

using namespace grubble;
using namespace grubble::bench;

namespace {

constexpr const char* kAlienTitle = "Grubble";
constexpr const char* kArchiveTitle = "Grubble archive";
constexpr int kAlienSize = 150;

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
