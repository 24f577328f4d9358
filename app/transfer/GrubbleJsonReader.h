#pragma once

#include "transfer/ImportReader.h"

namespace grubble {

// Grubble's own lossless export `{"format": "grubble-archive", "version": 1, ...}`. Every
// field is kept as written (no trimming): importing an export gives back the same rows. Image
// files are found beside the JSON file.
class GrubbleJsonReader : public ImportReader {
public:
    StoreResult<ImportBatch> read(const ImportSource& source) const override;
};

}  // namespace grubble
