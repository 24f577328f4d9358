#pragma once

#include <QLocale>
#include <QTimeZone>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>

#include "store/DatabaseManager.h"
#include "transfer/ExportWriter.h"

namespace grubble {

struct ExportRequest {
    ExportFormat format = ExportFormat::grubble;
    // Empty: standard output.
    std::optional<std::filesystem::path> file;
    Moment now{};
    // Nothing: the system's (see ExportTarget).
    std::optional<QTimeZone> zone;
    std::optional<QLocale> locale;
};

// What an export wrote: tabs, and images listed (only Grubble's own format lists images).
struct ExportSummary {
    int64_t tabs = 0;
    int64_t images = 0;
};

// Writes the whole archive (never the trash) from one snapshot of the database. A file is
// written under a temporary name beside it, synced and renamed over it, so an existing file is
// replaced whole or not at all; Grubble's images folder is replaced the same way. A device or
// pipe named as the file is written straight into. Errors are short reasons for a one-line
// message ("cannot write /x/y.json: No space left on device").
StoreResult<ExportSummary> exportArchive(DatabaseManager& store, const ExportRequest& request,
                                         std::ostream& standardOutput);

}  // namespace grubble
