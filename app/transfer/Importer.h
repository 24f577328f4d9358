#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "shared/DateText.h"
#include "store/StoreResult.h"
#include "transfer/ImportBatch.h"

namespace grubble {

class DatabaseManager;

// What an import added, and what it left out.
struct ImportCounts {
    int64_t tabs = 0;
    int64_t images = 0;
    // Tabs the archive already held, and links of schemes Grubble does not keep.
    int64_t skipped = 0;

    ImportCounts& operator+=(const ImportCounts& other) {
        tabs += other.tabs;
        images += other.images;
        skipped += other.skipped;
        return *this;
    }
};

// Reads one file whole, its format found from its content: what it holds, or why it cannot be
// imported, worded to follow the file's name ("is empty", "is damaged: ...").
StoreResult<ImportBatch> readImportFile(const std::filesystem::path& file);

// Stores `batch` in one transaction: all of it or nothing. Only http, https, ftp and file links
// are taken. A tab the archive already holds (in its list or its trash) with the same address
// and moment is skipped; a tab without a moment gets `now` and is skipped when the archive
// holds its address at all, so a second import of a file adds nothing. Groups of two or more
// become sessions; a group of one is a lone tab. Image files are copied into the archive.
// A dry run works out the same counts and writes nothing.
StoreResult<ImportCounts> storeImport(DatabaseManager& store, const ImportBatch& batch, Moment now,
                                      bool dryRun = false);

// "Imported 3 tabs and 1 images, skipped 2." — the command line's last line.
std::string importSummaryLine(const ImportCounts& counts);

}  // namespace grubble
