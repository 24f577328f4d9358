#pragma once

#include "transfer/ImportReader.h"

namespace grubble {

// Lines of `url | title` (or bare URLs) as a tab list exports them; blank lines part
// the groups, lines that are not links are skipped. No dates.
class LinkLinesReader : public ImportReader {
public:
    StoreResult<ImportBatch> read(const ImportSource& source) const override;
};

}  // namespace grubble
