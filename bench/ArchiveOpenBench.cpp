// The archive popover inside the app as Grubble launches it (AppDelegate), on an X display with a
// window manager and the session bus, over a long-used archive (100,000 tabs, 1,000 images):
//   - from toggle() (what a click on the alien calls) to the popover's first frame with rows
//     handed to the X server: the first opening, each in a fresh process (Qt Quick is loaded
//     then), and later openings in the same processes, with where the time goes;
//   - while it is open, a feed: from the notification to the panel's rows rebuilt, on the UI
//     thread, and the reload itself (ArchiveViewModel::load through ArchivePanelModel::rebuild);
//   - a scroll from the top to the 10,000th tab at a steady 1,000 px a frame, far faster than
//     a hand flicks, so the list reads a new page every few frames: the longest time between
//     two frames handed to the X server, and the process's resident memory after it.
// bench/archive-open sets up the display and the bus.
// Usage: ArchiveOpenBench [PROCESSES] [LATER_OPENS_EACH] [FEEDS]
// To look inside one opening (callgrind, perf), seed a home that stays, then run one measuring
// process on it by hand:
//   ArchiveOpenBench --seed DIR
//   ArchiveOpenBench --child LATER_OPENS FEEDS DIR [SCROLL_TO_TAB]
#include <sqlite3.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ArchiveSeed.h"
#include "BenchSupport.h"
#include "BudgetReport.h"
#include "ProcessCost.h"
#include "TempDir.h"
#include "alien/AlienWindow.h"
#include "archive/ArchiveGrouping.h"
#include "archive/ArchivePanelController.h"
#include "archive/ArchivePanelModel.h"
#include "archive/ArchiveViewModel.h"
#include "controller/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/QtClock.h"
#include "platform/RandomSource.h"
#include "shared/NotificationNames.h"
#include "store/DatabaseManager.h"

using namespace grubble;
using namespace grubble::bench;
using Steady = std::chrono::steady_clock;

namespace {

double msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One figure from a child process, as a line "name value" on its stdout.
void emitFigure(const char* name, double value) {
    std::printf("%s %.4f\n", name, value);
    std::fflush(stdout);
}

// Runs the event loop until `done` says so or `seconds` pass; false on the timeout.
bool waitFor(const std::function<bool()>& done, double seconds) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(5);  // the moments are taken by the handlers; this only ends the wait
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return done();
}

// Moments of one opening, from the toggle to the first frame with rows.
struct Opening {
    bool waiting = false;
    Steady::time_point start, shown, exposed, animated, rendered, swapped;
    std::vector<Steady::time_point> loads;
    bool sawExposed = false, sawAnimated = false, sawRendered = false, done = false;

    void begin() {
        *this = {};
        waiting = true;
        start = Steady::now();
    }
};

// Notes when the X server's expose reaches the popover (the software scene graph renders its first
// frame right inside that event).
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(Opening& opening) : opening_(opening) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && opening_.waiting && !opening_.sawExposed) {
            opening_.sawExposed = true;
            opening_.exposed = Steady::now();
        }
        return false;
    }

private:
    Opening& opening_;
};

// Scrolls the open archive's list from its top until the `target`th tab is at the top of the
// view, `step` pixels each 16 ms, reporting the time between consecutive frames.
bool scrollTo(ArchivePanelController& archive, int target, double step) {
    QQuickView* view = archive.popover();
    QQuickItem* list = nullptr;
    for (QQuickItem* item : view->rootObject()->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickListView") && item->isVisible()) {
            list = item;
            break;
        }
    }
    if (!list) {
        std::fprintf(stderr, "no list to scroll\n");
        return false;
    }
    ArchivePanelModel& panel = *archive.panelModel();
    list->setProperty("contentY", list->property("originY"));
    runFor(0.3);

    int countedRows = 0, tabsAbove = 0;  // rows above the view's top, counted as it moves
    std::vector<double> gaps;
    Steady::time_point lastFrame = Steady::now();
    bool scrolling = false;
    const QMetaObject::Connection frames = QObject::connect(view, &QQuickWindow::frameSwapped, [&] {
        const Steady::time_point now = Steady::now();
        if (scrolling) {
            gaps.push_back(msBetween(lastFrame, now));
        }
        lastFrame = now;
    });
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double y = list->property("contentY").toDouble();
        int top = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, top), Q_ARG(qreal, 10.0),
                                  Q_ARG(qreal, y + 1));
        for (; countedRows < top; ++countedRows) {
            if (panel.index(countedRows).data(ArchivePanelModel::KindRole).toString() ==
                QLatin1String("tab")) {
                ++tabsAbove;
            }
        }
        if (tabsAbove >= target) {
            loop.quit();
            return;
        }
        const double end = list->property("originY").toDouble() +
                           list->property("contentHeight").toDouble() - list->height();
        list->setProperty("contentY", std::min(y + step, end));
    });
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    scrolling = true;
    lastFrame = Steady::now();
    const Steady::time_point started = Steady::now();
    ticks.start(16);
    loop.exec();
    ticks.stop();
    scrolling = false;
    QObject::disconnect(frames);
    if (tabsAbove < target) {
        std::fprintf(stderr, "the scroll stopped at tab %d\n", tabsAbove);
        return false;
    }
    emitFigure("scroll_seconds", msBetween(started, Steady::now()) / 1000);
    emitFigure("scroll_rows", panel.rowCount());
    emitFigure("scroll_frames", double(gaps.size()));
    emitFigure("scroll_gap_max", maxOf(gaps));
    for (const double gap : gaps) {
        emitFigure("scroll_gap", gap);
    }
    runFor(1.5);
    emitFigure("rss_scrolled", residentMegabytes());
    return true;
}

int child(int argc, char** argv, int laterOpens, int feeds, int scrollTarget) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.grubble"));
    QApplication::setApplicationName(QStringLiteral("Grubble"));
    QApplication::setQuitOnLastWindowClosed(false);

    QtClock clock;
    StdRandomSource random;
    AppDelegate delegate(clock, random);
    if (!delegate.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "the app did not start\n");
        return 1;
    }
    AlienWindow* alien = delegate.alienWindow();
    ArchivePanelController& archive = *delegate.archivePanelController();
    runFor(2);  // mapped and settled
    emitFigure("rss_alien", residentMegabytes());

    Opening opening;
    QObject::connect(&archive.viewModel(), &ArchiveViewModel::sectionsChanged, [&] {
        if (opening.waiting) {
            opening.loads.push_back(Steady::now());
        }
    });
    bool hooked = false;
    ExposeWatch exposeWatch(opening);
    QObject::connect(&archive, &ArchivePanelController::popoverShown, [&] {
        opening.shown = Steady::now();
        QQuickView* view = archive.popover();
        if (hooked || !view) {
            return;
        }
        hooked = true;
        view->installEventFilter(&exposeWatch);
        // The software scene graph renders on this thread; these come in this order per frame.
        QObject::connect(view, &QQuickWindow::afterAnimating, [&] {
            if (opening.waiting && !opening.sawAnimated) {
                opening.sawAnimated = true;
                opening.animated = Steady::now();
            }
        });
        QObject::connect(view, &QQuickWindow::afterRendering, [&] {
            if (opening.waiting) {
                opening.sawRendered = true;
                opening.rendered = Steady::now();
            }
        });
        QObject::connect(view, &QQuickWindow::frameSwapped, [&] {
            if (opening.waiting && archive.panelModel() && archive.panelModel()->rowCount() > 0) {
                opening.swapped = Steady::now();
                opening.waiting = false;
                opening.done = true;
            }
        });
    });

    // The first opening: Qt Quick, the QML, the window, all made now.
    opening.begin();
    archive.toggle(alien);
    if (!waitFor([&] { return opening.done; }, 10)) {
        std::fprintf(stderr, "the first opening never showed rows\n");
        return 1;
    }
    emitFigure("first_open", msBetween(opening.start, opening.swapped));
    if (!opening.loads.empty() && opening.sawExposed && opening.sawAnimated &&
        opening.sawRendered) {
        emitFigure("first_create", msBetween(opening.start, opening.loads.back()));
        emitFigure("first_show", msBetween(opening.loads.back(), opening.shown));
        emitFigure("first_expose", msBetween(opening.shown, opening.exposed));
        emitFigure("first_polish", msBetween(opening.exposed, opening.animated));
        emitFigure("first_render", msBetween(opening.animated, opening.rendered));
        emitFigure("first_flush", msBetween(opening.rendered, opening.swapped));
    }
    emitFigure("rows", archive.panelModel()->rowCount());
    runFor(1.5);  // icons and thumbnails in, settled
    emitFigure("rss_open", residentMegabytes());

    for (int i = 0; i < laterOpens; ++i) {
        archive.toggle(alien);  // closes
        runFor(0.4);
        opening.begin();
        archive.toggle(alien);
        if (!waitFor([&] { return opening.done; }, 5)) {
            std::fprintf(stderr, "a later opening never showed rows\n");
            return 1;
        }
        emitFigure("later_open", msBetween(opening.start, opening.swapped));
        emitFigure("later_toggle", msBetween(opening.start, opening.shown));
        if (opening.sawExposed) {
            emitFigure("later_expose", msBetween(opening.shown, opening.exposed));
            emitFigure("later_frame", msBetween(opening.exposed, opening.swapped));
        }
        runFor(0.4);
    }
    if (feeds <= 0 && scrollTarget <= 0) {
        return 0;
    }

    // Feeds while the archive is open. Each one first saves a tab the way a dropped link is
    // saved (joining the newest session, as the bridge would), outside the timing.
    if (!archive.isVisible()) {
        archive.toggle(alien);
        runFor(0.5);
    }
    DatabaseManager& store = *delegate.store();
    int saved = 0;
    auto saveTab = [&] {
        ++saved;
        (void)store.saveDroppedLink("https://example.org/fed/" + std::to_string(saved),
                                    "Fed while the archive was open " + std::to_string(saved),
                                    "example.org", std::string("https://example.org/favicon.ico"),
                                    nowMoment());
    };
    ArchivePanelModel& panel = *archive.panelModel();
    ArchiveViewModel& viewModel = archive.viewModel();

    // The reload alone, and its parts measured on their own.
    for (int i = 0; i < feeds; ++i) {
        saveTab();
        emitFigure("reload_direct", millisecondsOf([&] { viewModel.load(); }));
        std::vector<TabRecord> tabs;
        std::vector<ImageRecord> images;
        emitFigure("reload_reads", millisecondsOf([&] {
                       tabs = store.recentTabs(ArchiveViewModel::kPageSize).value();
                       images = store.recentImages(ArchiveViewModel::kPageSize).value();
                   }));
        emitFigure("reload_group",
                   millisecondsOf([&] { (void)groupArchive(tabs, images, viewModel.timeZone()); }));
        runFor(0.05);  // the frame that shows it
    }

    // From the notification, as the bus delivers it, to the rows rebuilt and the next frame.
    bool waitingRows = false, waitingFrame = false;
    Steady::time_point notified, rebuilt, framed;
    int inserted = 0;  // rows the view had to make anew for this feed
    QObject::connect(
        &panel, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&panel, &QAbstractItemModel::modelReset,
                     [&] { inserted += panel.rowCount(); });
    QObject::connect(&panel, &ArchivePanelModel::contentChanged, [&] {
        if (waitingRows) {
            waitingRows = false;
            rebuilt = Steady::now();
        }
    });
    QObject::connect(archive.popover(), &QQuickWindow::frameSwapped, [&] {
        if (waitingFrame && !waitingRows) {
            waitingFrame = false;
            framed = Steady::now();
        }
    });
    for (int i = 0; i < feeds; ++i) {
        saveTab();
        inserted = 0;
        waitingRows = waitingFrame = true;
        notified = Steady::now();
        delegate.notifications().deliverFromBus(QString::fromLatin1(notifications::kDidFeedTab));
        if (!waitFor([&] { return !waitingRows && !waitingFrame; }, 5)) {
            std::fprintf(stderr, "a feed did not reach the open archive\n");
            return 1;
        }
        emitFigure("feed_rebuilt", msBetween(notified, rebuilt));
        emitFigure("feed_frame", msBetween(notified, framed));
        emitFigure("feed_inserted", inserted);
        runFor(0.3);
    }
    if (scrollTarget > 0 && !scrollTo(archive, scrollTarget, 1000)) {
        return 1;
    }
    return 0;
}

constexpr int kScrollTarget = 10'000;

struct Figures {
    std::map<std::string, std::vector<double>> values;
    const std::vector<double>& operator[](const std::string& name) { return values[name]; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        const int later = argc > 2 ? std::atoi(argv[2]) : 5;
        const int feeds = argc > 3 ? std::atoi(argv[3]) : 0;
        if (argc > 4) {
            pointHomeAt(argv[4]);
        }
        const int scrollTarget = argc > 5 ? std::atoi(argv[5]) : 0;
        return child(1, argv, later, feeds, scrollTarget);
    }
    if (argc > 2 && std::strcmp(argv[1], "--seed") == 0) {
        pointHomeAt(argv[2]);
        return seedOffScreen(argv[0], argv[2]) ? 0 : 1;
    }
    const int processes = argc > 1 ? std::atoi(argv[1]) : 7;
    const int laterOpens = argc > 2 ? std::atoi(argv[2]) : 6;
    const int feeds = argc > 3 ? std::atoi(argv[3]) : 100;

    testing::TempDir root;
    pointHomeAt(root.path());
    if (!seedOffScreen(argv[0], root.path())) {
        return 1;
    }

    Figures figures;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int p = 0; p < processes; ++p) {
        // The last process also takes the feeds (they add tabs the others would then list) and
        // the scroll.
        const bool last = p + 1 == processes;
        const std::string command = "'" + self + "' --child " + std::to_string(laterOpens) + " " +
                                    std::to_string(last ? feeds : 0) + " '" + root.path().string() +
                                    "' " + std::to_string(last ? kScrollTarget : 0);
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            std::printf("cannot start a measuring process\n");
            return 1;
        }
        char name[64];
        double value = 0;
        while (std::fscanf(out, "%63s %lf", name, &value) == 2) {
            figures.values[name].push_back(value);
        }
        if (pclose(out) != 0) {
            std::printf("measuring process %d failed\n", p + 1);
        }
    }

    std::printf("-- opening the archive, in process (toggle to first frame with rows)\n");
    judged("first opening, fresh process, median", figures["first_open"], "ms", 400);
    shown("  Qt Quick + QML + window made, the archive read and grouped", figures["first_create"],
          "ms");
    shown("  placed, shown, monitors on (rest of toggle)", figures["first_show"], "ms");
    shown("  shown to the X server's expose (window manager maps)", figures["first_expose"], "ms");
    shown("  expose to polished (list laid out, row delegates made)", figures["first_polish"],
          "ms");
    shown("  scene graph sync + software render", figures["first_render"], "ms");
    shown("  frame handed to the X server", figures["first_flush"], "ms");
    shown("  rows in the list", figures["rows"], "");
    judged("later openings, median", figures["later_open"], "ms", 60);
    shown("  toggle() itself (the load, placing, show)", figures["later_toggle"], "ms");
    shown("  shown to the X server's expose", figures["later_expose"], "ms");
    shown("  expose to frame handed over (polish, render)", figures["later_frame"], "ms");
    std::printf("-- a feed while the archive is open (UI thread)\n");
    judged("feed notification to rows rebuilt, median", figures["feed_rebuilt"], "ms", 16);
    judgedValue("feed notification to rows rebuilt, slowest", maxOf(figures["feed_rebuilt"]), "ms",
                16);
    shown("  feed notification to next frame handed over", figures["feed_frame"], "ms");
    shown("  rows made anew in the view per feed", figures["feed_inserted"], "");
    judged("ArchiveViewModel::load + panel rebuild, median", figures["reload_direct"], "ms", 16);
    judgedValue("ArchiveViewModel::load + panel rebuild, slowest", maxOf(figures["reload_direct"]),
                "ms", 16);
    shown("  of which the two store reads", figures["reload_reads"], "ms");
    shown("  of which grouping by day and session", figures["reload_group"], "ms");
    std::printf("-- a scroll from the top to the %dth tab, 1,000 px a frame\n", kScrollTarget);
    judgedValue("longest time between two frames", maxOf(figures["scroll_gap"]), "ms", 50);
    shown("  time between frames", figures["scroll_gap"], "ms");
    shown("  the scroll took", figures["scroll_seconds"], "s");
    shown("  rows in the list after it", figures["scroll_rows"], "");
    judged("resident memory after it (this process)", figures["rss_scrolled"], "MB", 120);
    std::printf("-- resident memory of the benchmark process (the app's: ArchiveClickBench)\n");
    shown("alien only", figures["rss_alien"], "MB");
    shown("archive open", figures["rss_open"], "MB");
    return 0;
}
