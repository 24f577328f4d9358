#pragma once

#include "transfer/ImportReader.h"

namespace grubble {

// A backup's grubble.sqlite (ImportSource::path), opened read-only and never changed: its
// listed tabs newest first, grouped by session, and its listed images with their files.
class BackupDatabaseReader : public ImportReader {
public:
    StoreResult<ImportBatch> read(const ImportSource& source) const override;
};

}  // namespace grubble
