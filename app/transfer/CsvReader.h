#pragma once

#include "transfer/ImportReader.h"

namespace grubble {

// RFC 4180 with a header naming a `url` column (and optionally title, savedAt or date,
// domain, sessionId, sourceBrowser). Rows of one sessionId form one named session; other rows
// are lone tabs.
class CsvReader : public ImportReader {
public:
    StoreResult<ImportBatch> read(const ImportSource& source) const override;
};

}  // namespace grubble
