// The archive's safety on a long-used store (100,000 tabs, 1,000 images with their files):
//   - delete, undo and put back as the panel runs them on the UI thread: the store's write, the
//     reload of the archive and the panel's keyed row changes, each timed whole;
//   - the launch's upkeep round (the purge, and a backup since none exists) on its worker
//     thread, with the UI thread's event loop ticking beside it: the longest gap between two
//     ticks is the longest the alien could have stood still.
// Usage: ArchiveTrashBench [ROUNDS]
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "AcceptingOpener.h"
#include "ArchiveSeed.h"
#include "BenchSupport.h"
#include "BudgetReport.h"
#include "TempDir.h"
#include "analytics/UsageAnalytics.h"
#include "archive/ArchivePanelModel.h"
#include "archive/ArchiveViewModel.h"
#include "archive/TrashListModel.h"
#include "controller/ArchiveUpkeep.h"
#include "platform/QtClock.h"
#include "platform/UserDefaults.h"
#include "store/DatabaseManager.h"

using namespace grubble;
using namespace grubble::bench;

namespace {

// The seeded image rows name files that the seed does not write: a small file for each, so
// the backup links real files.
int writeImageFiles(const std::filesystem::path& dataDir) {
    std::filesystem::create_directories(dataDir / kImagesFolderName);
    sqlite3* db = nullptr;
    sqlite3_open((dataDir / kDatabaseFileName).c_str(), &db);
    SqliteStatement paths(db, "SELECT storedPath FROM image_record");
    int written = 0;
    const std::string body(24 * 1024, 'p');
    while (paths.step() == SQLITE_ROW) {
        std::ofstream(dataDir / paths.textAt(0), std::ios::binary) << body;
        ++written;
    }
    sqlite3_close(db);
    return written;
}

int rowOfFirstTab(const ArchivePanelModel& panel) {
    for (int i = 0; i < panel.rowCount(); ++i) {
        if (panel.index(i).data(ArchivePanelModel::KindRole).toString() == QLatin1String("tab")) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    testing::TempDir root;
    pointHomeAt(root.path());
    int fakeArgc = 3;
    char platformFlag[] = "-platform", offscreen[] = "offscreen";
    char* fakeArgv[] = {argv[0], platformFlag, offscreen, nullptr};
    QGuiApplication app(fakeArgc, fakeArgv);

    const std::filesystem::path dataDir = dataDirectory();
    const SeedResult seeded = seedArchive(dataDir, QString());
    if (!seeded.ok) {
        std::printf("cannot seed the archive: %s\n", seeded.error.c_str());
        return 1;
    }
    const int files = writeImageFiles(dataDir);
    std::printf("seeded 100,000 tabs and 1,000 images (%d files)\n", files);

    auto opened = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
    if (!opened) {
        std::printf("cannot open the store: %s\n", opened.error().c_str());
        return 1;
    }
    DatabaseManager& store = *opened.value();
    QtClock clock;
    UserDefaults defaults;
    UsageAnalytics analytics(clock, defaults);
    AcceptingOpener opener;
    ArchiveViewModel archive(store, analytics, opener, clock);
    ArchivePanelModel panel(archive, analytics, clock);
    archive.load();

    std::vector<double> deletes, undos, reopens, putBacks;
    for (int i = 0; i < rounds; ++i) {
        deletes.push_back(millisecondsOf([&] { panel.deleteTab(rowOfFirstTab(panel)); }));
        undos.push_back(millisecondsOf([&] { panel.undo(); }));
        reopens.push_back(millisecondsOf([&] { panel.reopen(rowOfFirstTab(panel)); }));
        panel.openTrash();
        putBacks.push_back(millisecondsOf([&] { panel.trash()->putBack(0); }));
        panel.closeTrash();
    }
    std::printf("-- on the UI thread, 100,000 tabs: the write, the reload, the rows\n");
    judged("delete a tab, median", deletes, "ms", 16);
    judged("undo it, median", undos, "ms", 16);
    shown("  reopen a tab (the desktop takes it at once)", reopens, "ms");
    judged("put back from the trash, median", putBacks, "ms", 16);

    // The launch's upkeep: no backup yet, so the round makes one.
    ArchiveUpkeep upkeep(store, clock);
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QEventLoop loop;
    QString made;
    QObject::connect(&upkeep, &ArchiveUpkeep::backupMade,
                     [&](const QString& folder) { made = folder; });
    QObject::connect(&upkeep, &ArchiveUpkeep::roundDone, &loop, &QEventLoop::quit);
    QElapsedTimer round;
    round.start();
    sinceTick.start();
    ticker.start();
    upkeep.start();
    loop.exec();
    const double roundMs = double(round.nsecsElapsed()) / 1e6;
    ticker.stop();
    std::printf("-- the upkeep round at launch (purge + backup) beside the UI thread\n");
    if (made.isEmpty()) {
        std::printf("no backup was made\n");
        return 1;
    }
    judgedValue("the round, backup included", roundMs, "ms", 2000);
    judgedValue("longest gap between UI-thread ticks meanwhile", longestGap, "ms", 16);
    return 0;
}
