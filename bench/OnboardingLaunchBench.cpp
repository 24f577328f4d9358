// The real Grubble binary on a machine it never ran on, launched as a user launches it, on an X
// display with a window manager and the session bus:
//   - launch to the walk-through window ("Welcome to Grubble") drawn on the screen, read back
//     from the X server, each time a fresh process with a fresh home; beside it, the alien's own
//     first frame, and when each window was made and mapped;
//   - resident memory (/proc/<pid>/status VmRSS), each after things settle: the app idle when
//     the walk-through was done before (it is never made); the walk-through shown, and after the
//     window manager closed it; the settings window opened from the alien's menu, and after it
//     was closed the same way;
//   - where a first launch's time goes, in separate launches with the app logging a few of Qt's
//     steps.
// bench/first-launch sets up the display, the window manager and the bus.
// Usage: OnboardingLaunchBench BIN_DIR [PROCESSES]
#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "BudgetReport.h"
#include "LiveApp.h"
#include "TempDir.h"

using namespace grubble;
using namespace grubble::bench;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAlienTitle = "Grubble";
constexpr const char* kWelcomeTitle = "Welcome to Grubble";
constexpr const char* kSettingsTitle = "Grubble";  // the alien's title too

constexpr uint32_t kKeyDown = 0xff54, kKeyReturn = 0xff0d, kKeyEscape = 0xff1b;

// A home of its own for each process, as on a machine Grubble never ran on; `onboarded` is a
// home where the walk-through was done on an earlier run.
void pointFreshHomeAt(const fs::path& root, bool onboarded) {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
    };
    for (const auto& [variable, folder] : folders) {
        fs::create_directories(root / folder);
        setenv(variable, (root / folder).c_str(), 1);
    }
    if (onboarded) {
        fs::create_directories(root / "config/com.grubble");
        std::ofstream(root / "config/com.grubble/Grubble.conf")
            << "[General]\nonboardingComplete=true\n";
    }
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// The part of a whole-screen read that `area` covers.
std::vector<uint32_t> cropped(const std::vector<uint32_t>& screen, int screenWidth, Area area) {
    std::vector<uint32_t> part;
    if (screen.empty()) {
        return part;
    }
    const int screenHeight = int(screen.size()) / screenWidth;
    part.reserve(size_t(area.width) * size_t(area.height));
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < screenWidth && y < screenHeight;
            part.push_back(inside ? screen[size_t(y) * size_t(screenWidth) + size_t(x)] : 0);
        }
    }
    return part;
}

// Drawn: at least `share` of the area no longer shows what the bare desktop showed there, and
// in more than a handful of colours. A window mapped but not yet drawn leaves the desktop
// showing (or, see-through under a compositor, lets it show); a bare background fill is one
// colour.
bool drawnOver(const std::vector<uint32_t>& now, const std::vector<uint32_t>& desktop,
               double share) {
    if (now.empty() || now.size() != desktop.size()) {
        return false;
    }
    size_t changed = 0;
    std::unordered_set<uint32_t> colours;
    for (size_t i = 0; i < now.size(); ++i) {
        if ((now[i] & 0xffffff) != (desktop[i] & 0xffffff)) {
            ++changed;
            if (colours.size() < 16) {
                colours.insert(now[i] & 0xffffff);
            }
        }
    }
    return double(changed) >= share * double(now.size()) && colours.size() >= 8;
}

// The walk-through's first step as drawn: its light panel, the navy title, and the teal
// "Get started" button (the panels' accent, #237a6f).
bool showsWelcome(const std::vector<uint32_t>& pixels) {
    size_t light = 0, teal = 0, navy = 0;
    for (uint32_t p : pixels) {
        const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
        if (r > 215 && g > 235 && b > 230) {
            ++light;
        } else if (std::abs(r - 0x23) <= 12 && std::abs(g - 0x7a) <= 12 &&
                   std::abs(b - 0x6f) <= 12) {
            ++teal;
        } else if (r < 60 && g < 70 && b < 100 && b > r) {
            ++navy;
        }
    }
    return light * 10 >= pixels.size() * 5 && teal >= 1000 && navy >= 100;
}

// With ONBOARDING_BENCH_SHOTS=DIR, the reads of each window are kept there as PNG (the last one
// before it counted as drawn, and the one that counted), to check what the tests above see.
// Writing them slows the polling: figures from such a run are not to be kept.
void keepShot(const std::vector<uint32_t>& pixels, Area area, const std::string& name) {
    const char* dir = std::getenv("ONBOARDING_BENCH_SHOTS");
    if (!dir || pixels.empty()) {
        return;
    }
    QImage image(area.width, area.height, QImage::Format_RGB32);
    for (int y = 0; y < area.height; ++y) {
        std::memcpy(image.scanLine(y), pixels.data() + size_t(y) * size_t(area.width),
                    size_t(area.width) * 4);
    }
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromStdString(name) +
               QStringLiteral(".png"));
}

// The whole screen with none of the app on it. A compositor takes a moment to repaint where
// an ended process's windows were: until then the screen still shows them, and a new
// walk-through at the same place would look drawn before it is.
std::vector<uint32_t> bareScreen(XServer& display) {
    const int width = display.screenWidth(), height = display.screenHeight();
    sleepMs(300);
    std::vector<uint32_t> last = display.screenPixels(0, 0, width, height);
    for (int i = 0; i < 50; ++i) {
        sleepMs(100);
        std::vector<uint32_t> now = display.screenPixels(0, 0, width, height);
        if (now == last) {
            break;
        }
        last = std::move(now);
    }
    return last;
}

// One of the app's windows, followed from launch until it is drawn on the screen. Times are in
// ms from just before the launch; negative until seen.
struct Watched {
    using Check = bool (*)(const std::vector<uint32_t>&);
    Watched(const char* windowTitle, std::string shot, double drawnShare, Check check = nullptr)
        : title(windowTitle), shotName(std::move(shot)), share(drawnShare), looksRight(check) {}

    const char* title;
    std::string shotName;
    double share;  // of its area that drawing covers
    Check looksRight;
    xcb_window_t notThis = 0;  // a window of the same title that is not this one

    xcb_window_t window = 0;
    Area area;
    double made = -1, mapped = -1, drawn = -1;
};

class LaunchWatch {
public:
    LaunchWatch(XServer& display, pid_t pid, Steady::time_point launched)
        : display_(display), pid_(pid), launched_(launched) {}

    // Polls the X server until every window in `windows` is drawn on the screen, or `seconds`
    // pass; `desktop` is the whole screen as it was before.
    bool follow(std::vector<Watched*> windows, const std::vector<uint32_t>& desktop,
                double seconds) {
        const double until = msBetween(launched_, Steady::now()) + seconds * 1000;
        while (msBetween(launched_, Steady::now()) < until) {
            noteNewWindows();
            bool all = true;
            for (Watched* w : windows) {
                all = look(*w, desktop) && all;
            }
            if (all) {
                return true;
            }
            sleepMs(2);
        }
        return false;
    }

    // When the app's first X window was made: near when it connected to the display.
    double firstWindowOf(xcb_window_t sibling) {
        noteNewWindows();
        double first = -1;
        for (const auto& [window, at] : made_) {
            if (display_.sameClient(window, sibling) && (first < 0 || at < first)) {
                first = at;
            }
        }
        return first;
    }

private:
    void noteNewWindows() {
        for (const auto& [window, at] : display_.takeNewWindows()) {
            made_.emplace(window, msBetween(launched_, at));
        }
    }

    bool look(Watched& w, const std::vector<uint32_t>& desktop) {
        if (w.drawn >= 0) {
            return true;
        }
        if (!w.window) {
            for (xcb_window_t window : display_.windowsOf(pid_, w.title)) {
                if (window != w.notThis) {
                    w.window = window;
                    noteNewWindows();  // its making was told before the list that shows it
                    const auto made = made_.find(window);
                    w.made = made == made_.end() ? -1 : made->second;
                    break;
                }
            }
            if (!w.window) {
                return false;
            }
        }
        if (!display_.viewable(w.window)) {
            return false;
        }
        if (w.mapped < 0) {
            w.mapped = msBetween(launched_, Steady::now());
        }
        const auto at = display_.rootPosition(w.window);
        const auto extent = display_.size(w.window);
        if (!at || !extent) {
            return false;
        }
        w.area = {at->first, at->second, extent->first, extent->second};
        const Steady::time_point read = Steady::now();
        const std::vector<uint32_t> pixels =
            display_.screenPixels(w.area.x, w.area.y, w.area.width, w.area.height);
        const bool drawn =
            drawnOver(pixels, cropped(desktop, display_.screenWidth(), w.area), w.share) &&
            (!w.looksRight || w.looksRight(pixels));
        if (drawn) {
            // The screen already showed it when the read was asked for.
            w.drawn = msBetween(launched_, read);
            keepShot(pixels, w.area, w.shotName + "-drawn");
        } else {
            keepShot(pixels, w.area, w.shotName + "-before");
        }
        return drawn;
    }

    XServer& display_;
    pid_t pid_;
    Steady::time_point launched_;
    std::map<xcb_window_t, double> made_;
};

// Asks the window manager's way for `window` to close; true once the app has let it go.
bool closeAsWindowManager(XServer& display, pid_t pid, const char* title, xcb_window_t window) {
    display.requestClose(window);
    for (int i = 0; i < 1500; ++i) {
        const std::vector<xcb_window_t> left = display.windowsOf(pid, title);
        if (std::find(left.begin(), left.end(), window) == left.end()) {
            return true;
        }
        sleepMs(2);
    }
    return false;
}

void stepped(const char* what, double value, const char* unit) {
    std::printf("%-58s %12.3f %-6s\n", what, value, unit);
}

std::vector<double> minus(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        d.push_back(a[i] - b[i]);
    }
    return d;
}

// The process's resident memory, and how much of it is anonymous (the heap, mostly) and
// mapped from files (libraries, fonts): what a closed window leaves behind is told apart.
struct Memory {
    std::vector<double> resident, anonymous, files;

    void take(pid_t pid) {
        resident.push_back(field(pid, "VmRSS:"));
        anonymous.push_back(field(pid, "RssAnon:"));
        files.push_back(field(pid, "RssFile:"));
    }

private:
    static double field(pid_t pid, const char* name) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(name, 0) == 0) {
                return std::stod(line.substr(std::strlen(name))) / 1024.0;
            }
        }
        return 0;
    }
};

// Where a first launch's time goes, from the app's own log: a few of Qt's logging categories
// mark the steps, each line stamped with the monotonic clock, the one Steady reads.
constexpr const char* kLogRules =
    "qt.qpa.xcb.debug=true;qt.scenegraph.general.debug=true;qt.quick.focus.debug=true;"
    "qt.scenegraph.time.renderloop.debug=true";
constexpr const char* kLogPattern = "%{time boot} %{category} %{message}";

struct LogMark {
    const char* category;
    const char* text;  // found in the message
};
// Qt has reached the X server (early in QApplication's construction).
constexpr LogMark kConnected{"qt.qpa.xcb", "Has MIT-SHM"};
// The walk-through's QQuickView is made: its load begins (on the event loop's first turn).
constexpr LogMark kLoadBegun{"qt.scenegraph.general", "Loading backend"};
// Its first step takes the focus once the component is complete: the load is done.
constexpr LogMark kLoadDone{"qt.quick.focus", "welcomeStep"};
// The alien's backing store is first put on the X server: its first paint.
constexpr LogMark kAlienPainted{"qt.qpa.xcb", "AlienWindow"};
// The walk-through's first frame, with how long it took.
constexpr LogMark kFrameRendered{"qt.scenegraph.time.renderloop", "Frame rendered"};

// The first line of `log` for `mark`, as ms from `launched`, and the line; -1 when none.
std::pair<double, std::string> firstMark(const std::string& log, LogMark mark,
                                         Steady::time_point launched) {
    std::ifstream in(log);
    std::string line;
    const double launchedMs =
        std::chrono::duration<double, std::milli>(launched.time_since_epoch()).count();
    while (std::getline(in, line)) {
        char* end = nullptr;
        const double seconds = std::strtod(line.c_str(), &end);
        if (end == line.c_str()) {
            continue;
        }
        const std::string rest(end);
        const std::string category = std::string(" ") + mark.category + " ";
        if (rest.rfind(category, 0) == 0 && rest.find(mark.text) != std::string::npos) {
            return {seconds * 1000 - launchedMs, rest};
        }
    }
    return {-1, {}};
}

// "Frame rendered with 'software' renderloop in 10ms, ..." -> 10
double frameMs(const std::string& line) {
    const size_t at = line.find(" in ");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + 4);
}

constexpr int kSettleMs = 3000;
constexpr int kIdleSettleMs = 5000;
constexpr int kReopenings = 4;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: OnboardingLaunchBench BIN_DIR [PROCESSES]\n");
        return 2;
    }
    const std::string binary = std::string(argv[1]) + "/Grubble";
    const int processes = argc > 2 ? std::atoi(argv[2]) : 7;

    XServer display;
    if (!display.usable()) {
        std::printf("needs an X display with the XTEST extension\n");
        return 1;
    }
    display.watchNewWindows();

    // First launches: the walk-through on screen, its memory, and the window manager's close.
    std::vector<double> connected, alienMade, alienMapped, alienDrawn, welcomeMade, welcomeMapped,
        welcomeDrawn;
    Memory welcomeShown, welcomeClosed;
    for (int p = 0; p < processes; ++p) {
        testing::TempDir home;
        pointFreshHomeAt(home.path(), false);
        const std::vector<uint32_t> desktop = bareScreen(display);
        display.takeNewWindows();  // windows from before this launch are none of its own

        const Steady::time_point launched = Steady::now();
        const pid_t pid = launch(binary);
        LaunchWatch watch(display, pid, launched);
        Watched alien{kAlienTitle, "alien", 0.05};
        Watched welcome{kWelcomeTitle, "welcome", 0.5, showsWelcome};
        if (!watch.follow({&alien, &welcome}, desktop, 15)) {
            std::printf("a first launch never drew %s on the screen\n",
                        alien.drawn < 0 ? "the alien" : "the walk-through");
            stop(pid);
            return 1;
        }
        connected.push_back(watch.firstWindowOf(alien.window));
        alienMade.push_back(alien.made);
        alienMapped.push_back(alien.mapped);
        alienDrawn.push_back(alien.drawn);
        welcomeMade.push_back(welcome.made);
        welcomeMapped.push_back(welcome.mapped);
        welcomeDrawn.push_back(welcome.drawn);

        sleepMs(kSettleMs);
        welcomeShown.take(pid);
        if (!closeAsWindowManager(display, pid, kWelcomeTitle, welcome.window)) {
            std::printf("the walk-through did not close when the window manager asked\n");
            stop(pid);
            return 1;
        }
        sleepMs(kSettleMs);
        welcomeClosed.take(pid);
        stop(pid);
    }

    // Later launches, the walk-through done: idle memory, then the settings window.
    std::vector<double> onboardedAlienDrawn, settingsDrawn;
    Memory idle, menuDismissed, settingsShown, settingsClosed, settingsReopened;
    int welcomesSeen = 0;
    for (int p = 0; p < processes; ++p) {
        testing::TempDir home;
        pointFreshHomeAt(home.path(), true);
        const std::vector<uint32_t> desktop = bareScreen(display);
        display.takeNewWindows();

        const Steady::time_point launched = Steady::now();
        const pid_t pid = launch(binary);
        LaunchWatch watch(display, pid, launched);
        Watched alien{kAlienTitle, "onboarded-alien", 0.05};
        if (!watch.follow({&alien}, desktop, 15)) {
            std::printf("a launch never drew the alien on the screen\n");
            stop(pid);
            return 1;
        }
        onboardedAlienDrawn.push_back(alien.drawn);
        // Settled; the walk-through must stay away all along.
        bool welcomeSeen = false;
        for (int waited = 0; waited < kIdleSettleMs; waited += 50) {
            welcomeSeen = welcomeSeen || display.findWindow(pid, kWelcomeTitle);
            sleepMs(50);
        }
        welcomesSeen += welcomeSeen ? 1 : 0;
        idle.take(pid);

        // The alien's menu costs something of its own the first time: it is opened and
        // dismissed once, so that what the settings window keeps is told apart from it.
        const int centreX = alien.area.x + alien.area.width / 2;
        const int centreY = alien.area.y + alien.area.height / 2;
        display.click(centreX, centreY, 3);
        sleepMs(500);
        display.tapKey(kKeyEscape);
        sleepMs(kSettleMs);
        menuDismissed.take(pid);

        // Settings… is the menu's first item. Opened and closed: how long it took to be drawn,
        // or nothing when it never was or never went.
        const auto openAndClose = [&](int settleMs, Memory* shown,
                                      Memory* closed) -> std::optional<double> {
            display.click(centreX, centreY, 3);
            sleepMs(500);
            const Steady::time_point chosen = Steady::now();
            if (!display.tapKey(kKeyDown) || !display.tapKey(kKeyReturn)) {
                std::printf("no Down or Return key on this keyboard\n");
                return std::nullopt;
            }
            LaunchWatch settingsWatch(display, pid, chosen);
            Watched settings{kSettingsTitle, "settings", 0.5};
            settings.notThis = alien.window;
            if (!settingsWatch.follow({&settings}, desktop, 10)) {
                std::printf("Settings… on the alien's menu never drew its window on the screen\n");
                return std::nullopt;
            }
            sleepMs(settleMs);
            if (shown) {
                shown->take(pid);
            }
            if (!closeAsWindowManager(display, pid, kSettingsTitle, settings.window)) {
                std::printf("the settings window did not close when the window manager asked\n");
                return std::nullopt;
            }
            sleepMs(settleMs);
            if (closed) {
                closed->take(pid);
            }
            return settings.drawn;
        };
        const std::optional<double> first =
            openAndClose(kSettleMs, &settingsShown, &settingsClosed);
        if (!first) {
            stop(pid);
            return 1;
        }
        settingsDrawn.push_back(*first);
        // Again and again: what the first opening kept is either kept for good or grows.
        for (int i = 0; i < kReopenings; ++i) {
            const bool last = i == kReopenings - 1;
            if (!openAndClose(last ? kSettleMs : 1000, nullptr,
                              last ? &settingsReopened : nullptr)) {
                stop(pid);
                return 1;
            }
        }
        stop(pid);
    }

    // The same first launches again, with the app logging the steps in between. Logging has a
    // cost of its own: these are kept apart from the figures above.
    std::vector<double> loggedConnected, loggedAlienMade, loadBegun, loadTook, paintAfterLoad,
        frameTook, loggedWelcomeMade, loggedWelcomeDrawn;
    for (int p = 0; p < processes; ++p) {
        testing::TempDir home;
        pointFreshHomeAt(home.path(), false);
        const std::string log = (home.path() / "grubble.log").string();
        const std::vector<uint32_t> desktop = bareScreen(display);
        display.takeNewWindows();
        setenv("QT_LOGGING_RULES", kLogRules, 1);
        setenv("QT_MESSAGE_PATTERN", kLogPattern, 1);

        const Steady::time_point launched = Steady::now();
        const pid_t pid = launch(binary, log.c_str());
        unsetenv("QT_LOGGING_RULES");
        unsetenv("QT_MESSAGE_PATTERN");
        LaunchWatch watch(display, pid, launched);
        Watched alien{kAlienTitle, "logged-alien", 0.05};
        Watched welcome{kWelcomeTitle, "logged-welcome", 0.5, showsWelcome};
        const bool drawn = watch.follow({&alien, &welcome}, desktop, 15);
        sleepMs(300);
        stop(pid);
        if (!drawn) {
            std::printf("a logged first launch never drew the walk-through on the screen\n");
            return 1;
        }
        loggedConnected.push_back(firstMark(log, kConnected, launched).first);
        loggedAlienMade.push_back(alien.made);
        const double begun = firstMark(log, kLoadBegun, launched).first;
        const double done = firstMark(log, kLoadDone, launched).first;
        loadBegun.push_back(begun - alien.made);
        loadTook.push_back(done - begun);
        paintAfterLoad.push_back(firstMark(log, kAlienPainted, launched).first - done);
        loggedWelcomeMade.push_back(welcome.made - alien.made);
        frameTook.push_back(frameMs(firstMark(log, kFrameRendered, launched).second));
        loggedWelcomeDrawn.push_back(welcome.drawn);
    }

    std::printf("-- a first launch (fresh home): launch to the walk-through on the screen\n");
    judged("launch to the walk-through drawn on the screen, median", welcomeDrawn, "ms", 500);
    judgedValue("  the slowest launch", maxOf(welcomeDrawn), "ms", 500);
    shown("  launch to the app's first X window (connected)", connected, "ms");
    shown("  launch to the alien window made", alienMade, "ms");
    shown("  launch to the alien mapped", alienMapped, "ms");
    shown("  launch to the alien drawn on the screen", alienDrawn, "ms");
    shown("  launch to the walk-through window made", welcomeMade, "ms");
    shown("  launch to the walk-through mapped", welcomeMapped, "ms");
    shown("  alien window made to walk-through window made", minus(welcomeMade, alienMade), "ms");
    shown("  walk-through made to drawn", minus(welcomeDrawn, welcomeMade), "ms");
    shown("walk-through done before: launch to the alien drawn", onboardedAlienDrawn, "ms");
    stepped("  the alien's first frame later on a first launch (medians)",
            median(alienDrawn) - median(onboardedAlienDrawn), "ms");
    shown("  settings window: Return on Settings… to drawn", settingsDrawn, "ms");
    std::printf("-- where a first launch's time goes (separate launches, the app logging)\n");
    shown("launch to Qt connected to the X server", loggedConnected, "ms");
    shown("launch to the alien window made (launching done)", loggedAlienMade, "ms");
    shown("  alien made to the walk-through's load begun", loadBegun, "ms");
    shown("  its QML load (view made to first step focused)", loadTook, "ms");
    shown("  load done to the alien's first paint", paintAfterLoad, "ms");
    shown("  alien made to the walk-through window made", loggedWelcomeMade, "ms");
    shown("  the walk-through's first frame, rendering", frameTook, "ms");
    shown("launch to the walk-through drawn on the screen, logged", loggedWelcomeDrawn, "ms");

    std::printf("-- the real Grubble's resident memory\n");
    judged("idle, walk-through done before (never made), median", idle.resident, "MB", 60);
    stepped("  of those launches, how many showed a walk-through", welcomesSeen, "");
    shown("first launch, walk-through shown (settled)", welcomeShown.resident, "MB");
    shown("  after the window manager closed it (settled)", welcomeClosed.resident, "MB");
    shown("  given back by the close (same process)",
          minus(welcomeShown.resident, welcomeClosed.resident), "MB");
    stepped("  left above the idle app that never made it (medians)",
            median(welcomeClosed.resident) - median(idle.resident), "MB");
    stepped("    of it anonymous (heap)", median(welcomeClosed.anonymous) - median(idle.anonymous),
            "MB");
    stepped("    of it mapped from files (libraries, fonts)",
            median(welcomeClosed.files) - median(idle.files), "MB");
    shown("walk-through done: the alien's menu opened and dismissed", menuDismissed.resident, "MB");
    shown("  settings window open (settled)", settingsShown.resident, "MB");
    shown("  after the window manager closed it (settled)", settingsClosed.resident, "MB");
    shown("  given back by the close (same process)",
          minus(settingsShown.resident, settingsClosed.resident), "MB");
    shown("  left above idle (same process)", minus(settingsClosed.resident, idle.resident), "MB");
    shown("  left above the menu's own cost (same process)",
          minus(settingsClosed.resident, menuDismissed.resident), "MB");
    shown("    of it anonymous (heap)", minus(settingsClosed.anonymous, menuDismissed.anonymous),
          "MB");
    shown("    of it mapped from files (libraries, fonts)",
          minus(settingsClosed.files, menuDismissed.files), "MB");
    const std::string reopened =
        "  after " + std::to_string(kReopenings) + " more openings and closings (settled)";
    shown(reopened.c_str(), settingsReopened.resident, "MB");
    shown("    grown since the first closing (same process)",
          minus(settingsReopened.resident, settingsClosed.resident), "MB");
    return 0;
}
