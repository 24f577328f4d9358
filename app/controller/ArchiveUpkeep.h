#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <filesystem>

#include "platform/Clock.h"

namespace grubble {

class DatabaseManager;

// Keeps the archive safe while the app runs: at launch and then once a day it removes for good
// what has lain in the trash for more than 30 days, and makes a backup when the newest is more
// than a day old. The work runs on a thread of its own, so the alien never waits for it; the
// results come back on the main thread.
class ArchiveUpkeep : public QObject {
    Q_OBJECT
public:
    static constexpr double kIntervalSeconds = 24 * 3600;

    ArchiveUpkeep(DatabaseManager& store, Clock& clock, QObject* parent = nullptr);
    // Waits for a round still running.
    ~ArchiveUpkeep() override;

    // A round now, then one a day.
    void start();
    // One round: purge, then a backup when one is due. Rounds never overlap: one asked for
    // while another runs follows it.
    void runOnce();

signals:
    // Rows deleted for good by a round's purge (only when there were any).
    void trashPurged(int rows);
    void backupMade(const QString& folder);
    void backupFailed(const QString& reason);
    // A round has finished, whatever it did.
    void roundDone();

private:
    DatabaseManager& store_;
    Clock& clock_;
    ClockTimer daily_;
    QThreadPool worker_;
};

}  // namespace grubble
