#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "transfer/ExportWriter.h"

namespace grubble {

class Clock;
class DatabaseManager;

// Import and export from inside the app: the same code as the command line (a backup before an
// import, one transaction per file), run off the main thread, each finished with one line for
// the archive's bar. One at a time; a request while one runs waits its turn.
class ArchiveTransfer : public QObject {
    Q_OBJECT
public:
    // Imports and exports are dated by `clock`'s wall time, read when they are asked for.
    ArchiveTransfer(DatabaseManager& store, Clock& clock, QObject* parent = nullptr);
    ~ArchiveTransfer() override;

    void importFiles(const QStringList& files);
    void exportTo(const QString& file, ExportFormat format);
    // Waits for what is running (tests, and the app's end).
    void waitForDone() { worker_.waitForDone(); }

    // "Imported 120 tabs, skipped 3"; "Imported 2 tabs and 1 image, skipped 0"; "Could not
    // import notes.txt: it is empty".
    static QString importReport(int64_t tabs, int64_t images, int64_t skipped);

signals:
    // On the main thread, once the work is done: what the bar says, and whether anything in
    // the archive changed (an import that added something).
    void finished(const QString& report, bool archiveChanged);

private:
    void run(std::function<std::pair<QString, bool>()> work);

    DatabaseManager& store_;
    Clock& clock_;
    QThreadPool worker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace grubble
