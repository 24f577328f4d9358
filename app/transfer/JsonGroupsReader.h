#pragma once

#include "transfer/ImportReader.h"

namespace grubble {

// A JSON array of groups `[{"tabs": [{"url", "title"}], "time": <ms>}]`, each group's
// tabs saved at its time.
class JsonGroupsReader : public ImportReader {
public:
    StoreResult<ImportBatch> read(const ImportSource& source) const override;
};

}  // namespace grubble
