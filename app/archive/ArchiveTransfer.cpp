/*
 * Runs archive imports and exports on a worker thread and turns each outcome into one translated
 * line of text. A request reads the clock on the calling thread, then hands run() a closure that
 * returns the text and a flag for whether the archive gained rows. run() queues that closure and
 * sends its pair back to the object's own thread, where finished() is emitted. Work in the queue
 * uses the store by pointer, so the store must outlive this object.
 */
#include "archive/ArchiveTransfer.h"

#include <QFileInfo>
#include <QPointer>
#include <sstream>

#include "archive/ArchiveText.h"
#include "platform/Clock.h"
#include "store/Backups.h"
#include "store/DatabaseManager.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"

namespace grubble {

ArchiveTransfer::ArchiveTransfer(DatabaseManager& store, Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock) {
    worker_.setMaxThreadCount(1);
}

ArchiveTransfer::~ArchiveTransfer() {
    *alive_ = false;
    // Queued work holds a raw pointer to the store, so destruction blocks until the pool has
    // drained.
    worker_.waitForDone();
}

QString ArchiveTransfer::importReport(int64_t tabs, int64_t images, int64_t skipped) {
    const int skippedCount = int(skipped);
    // One tr() call can pluralise only one number, so the images get their own call and go in as
    // %1; without images the shorter sentence is used.
    if (images > 0) {
        //: %1 says how many images ("1 image", "3 images").
        return tr("Imported %n tabs and %1, skipped %2", nullptr, int(tabs))
            .arg(tr("%n images", nullptr, int(images)))
            .arg(skippedCount);
    }
    return tr("Imported %n tabs, skipped %1", nullptr, int(tabs)).arg(skippedCount);
}

void ArchiveTransfer::run(std::function<std::pair<QString, bool>()> work) {
    QPointer<ArchiveTransfer> self(this);
    worker_.start([self, alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        const std::pair<QString, bool> outcome = work();
        if (alive.expired()) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, outcome] {
                if (self) {
                    emit self->finished(outcome.first, outcome.second);
                }
            },
            Qt::QueuedConnection);
    });
}

void ArchiveTransfer::importFiles(const QStringList& files) {
    // The closure captures the store, not `this`; importReport() and tr() are static, so the
    // worker touches no member.
    DatabaseManager* store = &store_;
    // One moment dates the backup and every file of this request.
    const Moment now = clock_.wallMoment();
    run([store, files, now]() -> std::pair<QString, bool> {
        ImportCounts total;
        QString failure;
        bool backedUp = false;
        for (const QString& file : files) {
            const QString name = QFileInfo(file).fileName();
            StoreResult<ImportBatch> batch = readImportFile(file.toStdString());
            if (!batch) {
                //: %2 is why, as in "is a directory" or "is damaged: …".
                failure = tr("Could not import %1: it %2")
                              .arg(name, archive_text::importReason(batch.error()));
                continue;
            }
            // Made once, just before the first write: files that cannot be read cause no backup,
            // and giving up here means no earlier file was stored.
            if (!backedUp) {
                const StoreResult<std::filesystem::path> backup =
                    Backups::make(store->appSupportDir(), now);
                if (!backup) {
                    return {tr("Nothing imported: no backup could be made first"), false};
                }
                backedUp = true;
            }
            const StoreResult<ImportCounts> counts = storeImport(*store, batch.value(), now);
            if (!counts) {
                failure = tr("Could not import %1").arg(name);
                continue;
            }
            total += counts.value();
        }
        // Skipped rows do not count: 0 tabs, 0 images and 5 skipped give false.
        const bool changed = total.tabs + total.images > 0;
        if (failure.isEmpty()) {
            return {importReport(total.tabs, total.images, total.skipped), changed};
        }
        // What went in, and the file that did not.
        return {changed ? importReport(total.tabs, total.images, total.skipped) +
                              QStringLiteral(" \u00B7 ") + failure
                        : failure,
                changed};
    });
}

void ArchiveTransfer::exportTo(const QString& file, ExportFormat format) {
    DatabaseManager* store = &store_;
    const Moment now = clock_.wallMoment();
    run([store, file, format, now]() -> std::pair<QString, bool> {
        ExportRequest request;
        request.format = format;
        request.file = std::filesystem::path(file.toStdString());
        request.now = now;
        std::ostringstream unused;
        const StoreResult<ExportSummary> written = exportArchive(*store, request, unused);
        const QString name = QFileInfo(file).fileName();
        if (!written) {
            return {tr("Could not export to %1").arg(name), false};
        }
        const int64_t tabs = written->tabs;
        // The flag is false on success too, as an export adds nothing to the archive.
        return {tr("Exported %n tabs to %1", nullptr, int(tabs)).arg(name), false};
    });
}

}  // namespace grubble
