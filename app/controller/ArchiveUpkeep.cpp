#include "controller/ArchiveUpkeep.h"

#include <QPointer>

#include "store/Backups.h"
#include "store/DatabaseManager.h"

namespace grubble {

ArchiveUpkeep::ArchiveUpkeep(DatabaseManager& store, Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), daily_(clock) {
    // One thread: rounds run one after another, never side by side.
    worker_.setMaxThreadCount(1);
}

ArchiveUpkeep::~ArchiveUpkeep() {
    daily_.stop();
    worker_.waitForDone();
}

void ArchiveUpkeep::start() {
    runOnce();
    daily_.startRepeating(kIntervalSeconds, [this] { runOnce(); });
}

void ArchiveUpkeep::runOnce() {
    // The clock is the main thread's: its time is read here and handed over.
    const auto now = clock_.wallNow();
    const Moment edge = std::chrono::time_point_cast<std::chrono::milliseconds>(now) -
                        std::chrono::days(DatabaseManager::kTrashDays);
    QPointer<ArchiveUpkeep> self(this);
    DatabaseManager* store = &store_;
    worker_.start([self, store, now, edge] {
        const StoreResult<DatabaseManager::Purged> purged = store->purgeTrash(edge);
        const int rows = purged ? purged->rows : 0;
        std::optional<StoreResult<std::filesystem::path>> backup;
        if (Backups::due(store->appSupportDir(), now)) {
            backup = Backups::make(store->appSupportDir(), now);
        }
        // The destructor waits for this round, so the object is alive while it runs; what it
        // reports is queued to the main thread, and dropped if the object goes first.
        QMetaObject::invokeMethod(
            self.data(),
            [self, rows, backup] {
                if (!self) {
                    return;
                }
                if (rows > 0) {
                    emit self->trashPurged(rows);
                }
                if (backup && backup->ok()) {
                    emit self->backupMade(QString::fromStdString(backup->value().string()));
                } else if (backup) {
                    emit self->backupFailed(QString::fromStdString(backup->error()));
                }
                emit self->roundDone();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace grubble
