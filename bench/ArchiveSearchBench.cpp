// Search as the archive runs it, on 100,000 and 1,000,000 tabs (bench/SearchSeed.h):
//   - the index catching up with everything the bridge stored, on its worker thread, while the
//     UI thread goes on as it would with the archive open: its event loop ticking, a feed's
//     reload every 100 ms and a delete with its undo every 500 ms. The longest gap between two
//     ticks (the UI's own work left out) is the longest the catch-up made the alien and the
//     archive stand still; the reloads and deletes are timed whole;
//   - a keystroke, from the field's new text (ArchiveViewModel::setSearchText) to the panel's
//     rows rebuilt from the results on the UI thread, the worker's round trip included, typed
//     one character at a time as a user types;
//   - the count line's count of the whole archive at an opening (DatabaseManager::listedCount).
// Usage: ArchiveSearchBench [rows ...]   (default: 100000 1000000)
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AcceptingOpener.h"
#include "ArchiveSeed.h"
#include "BenchSupport.h"
#include "BudgetReport.h"
#include "SearchSeed.h"
#include "TempDir.h"
#include "analytics/UsageAnalytics.h"
#include "archive/ArchivePanelModel.h"
#include "archive/ArchiveViewModel.h"
#include "platform/QtClock.h"
#include "platform/UserDefaults.h"
#include "shared/DataDirectory.h"
#include "store/DatabaseManager.h"

using namespace grubble;
using namespace grubble::bench;

namespace {

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

int rowOfFirstTab(const ArchivePanelModel& panel) {
    for (int i = 0; i < panel.rowCount(); ++i) {
        if (panel.index(i).data(ArchivePanelModel::KindRole).toString() == QLatin1String("tab")) {
            return i;
        }
    }
    return -1;
}

void catchUpBesideTheUi(ArchiveViewModel& archive, ArchivePanelModel& panel, int rows) {
    QElapsedTimer sinceTick, round;
    double longestGap = 0;
    std::vector<double> reloads, deletes, undos;
    QTimer ticker, feeds, edits;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, msSince(sinceTick));
        sinceTick.restart();
    });
    feeds.setInterval(100);
    QObject::connect(&feeds, &QTimer::timeout, [&] {
        // What a feed's notification sets off, run at once: the span read again and the rows
        // stored since counted.
        reloads.push_back(millisecondsOf([&] {
            archive.reload();
            QCoreApplication::sendPostedEvents(&archive, QEvent::MetaCall);
        }));
        sinceTick.restart();
    });
    edits.setInterval(500);
    // The UI's own work (a reload, a delete) stands it still for its length, with or without
    // the catch-up: each is judged on its own, and the ticks start again after it, so that
    // the gaps are what the catch-up itself costs the UI thread.
    QObject::connect(&edits, &QTimer::timeout, [&] {
        const int row = rowOfFirstTab(panel);
        deletes.push_back(millisecondsOf([&] { panel.deleteTab(row); }));
        undos.push_back(millisecondsOf([&] { panel.undo(); }));
        sinceTick.restart();
    });
    QEventLoop loop;
    int indexed = -1;
    const QMetaObject::Connection done =
        QObject::connect(&archive, &ArchiveViewModel::indexCaughtUp, [&](int added) {
            indexed = added;
            loop.quit();
        });
    round.start();
    sinceTick.start();
    ticker.start();
    feeds.start();
    edits.start();
    archive.catchUpIndex();
    loop.exec();
    const double roundMs = msSince(round);
    ticker.stop();
    feeds.stop();
    edits.stop();
    QObject::disconnect(done);

    const std::string what = "index catch-up of " + std::to_string(indexed) + " tabs";
    if (rows <= 100'000) {
        judgedValue(what.c_str(), roundMs, "ms", 5000);
    } else {
        std::printf("%-58s %12.3f ms\n", what.c_str(), roundMs);
    }
    judgedValue("  longest gap between UI-thread ticks meanwhile", longestGap, "ms", 16);
    shown("  a feed's reload meanwhile (UI thread, reads)", reloads, "ms");
    judgedValue("  the slowest of them", maxOf(reloads), "ms", 16);
    shown("  a delete meanwhile (UI thread, waits for the writer)", deletes, "ms");
    judgedValue("  the slowest of them", maxOf(deletes), "ms", 16);
    shown("  its undo", undos, "ms");
    judgedValue("  the slowest of them", maxOf(undos), "ms", 16);
}

// Types each query one character at a time, waiting for each keystroke's rows.
void keystrokes(ArchiveViewModel& archive, ArchivePanelModel& panel, int rows) {
    const std::vector<QString> queries = {
        QStringLiteral("wikipedia"),    QStringLiteral("python async"),
        QStringLiteral("creme brulee"), QStringLiteral("github.com"),
        QStringLiteral("chocolate"),    QStringLiteral("kierkegaard"),
        QStringLiteral("strasse"),      QStringLiteral("release notes"),
        QStringLiteral("ελληνικά"),     QStringLiteral("docker")};
    std::vector<double> toRows, toCount;
    QElapsedTimer typed;
    bool waitingRows = false, waitingCount = false;
    QEventLoop loop;
    const QMetaObject::Connection changed =
        QObject::connect(&panel, &ArchivePanelModel::contentChanged, [&] {
            if (waitingRows && archive.searchSettled()) {
                waitingRows = false;
                toRows.push_back(msSince(typed));
            }
            if (waitingCount && archive.matchCount() >= 0) {
                waitingCount = false;
                toCount.push_back(msSince(typed));
            }
            if (!waitingRows && !waitingCount) {
                loop.quit();
            }
        });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (int run = 0; run < 3; ++run) {
        for (const QString& query : queries) {
            for (int length = 1; length <= query.size(); ++length) {
                waitingRows = waitingCount = true;
                typed.start();
                archive.setSearchText(query.left(length));
                deadline.start(10'000);
                if (waitingRows || waitingCount) {
                    loop.exec();
                }
                if (waitingRows) {
                    std::printf("a keystroke's results never came\n");
                    std::exit(1);
                }
            }
            archive.setSearchText(QString());
        }
    }
    QObject::disconnect(changed);
    const double medianBudget = rows <= 100'000 ? 20 : 100;
    judged("a keystroke to its rows in the panel, median", toRows, "ms", medianBudget);
    if (rows <= 100'000) {
        judgedValue("  95th percentile", percentile(toRows, 0.95), "ms", 50);
    } else {
        std::printf("%-58s %12.3f ms\n", "  95th percentile", percentile(toRows, 0.95));
    }
    shown("  to the count of its matches", toCount, "ms");
}

void run(int rows) {
    testing::TempDir root;
    pointHomeAt(root.path());
    const std::filesystem::path dataDir = dataDirectory();
    auto opened = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
    if (!opened) {
        std::printf("cannot open the store: %s\n", opened.error().c_str());
        std::exit(1);
    }
    const double seeding = millisecondsOf([&] {
        if (!seedSearchArchive(dataDir / kDatabaseFileName, rows)) {
            std::printf("cannot seed the archive\n");
            std::exit(1);
        }
    });
    std::printf("== %d tabs (seeded in %.1f s)\n", rows, seeding / 1000);
    DatabaseManager& store = *opened.value();
    QtClock clock;
    UserDefaults defaults;
    UsageAnalytics analytics(clock, defaults);
    AcceptingOpener opener;
    ArchiveViewModel archive(store, analytics, opener, clock);
    ArchivePanelModel panel(archive, analytics, clock);
    archive.load();

    catchUpBesideTheUi(archive, panel, rows);
    keystrokes(archive, panel, rows);

    std::vector<double> counts;
    for (int i = 0; i < 9; ++i) {
        counts.push_back(millisecondsOf([&] { (void)store.listedCount(); }));
    }
    // At an opening; a feed counts only what it added.
    const std::string what =
        "the whole archive counted (" + std::to_string(rows) + " tabs), median";
    if (rows <= 100'000) {
        judged(what.c_str(), counts, "ms", 16);
    } else {
        shown(what.c_str(), counts, "ms");
    }
    archive.waitForWorkers();
}

}  // namespace

int main(int argc, char** argv) {
    int fakeArgc = 3;
    char platformFlag[] = "-platform", offscreen[] = "offscreen";
    char* fakeArgv[] = {argv[0], platformFlag, offscreen, nullptr};
    QGuiApplication app(fakeArgc, fakeArgv);
    for (const int rows : archiveSizes(argc, argv)) {
        run(rows);
    }
    return 0;
}
