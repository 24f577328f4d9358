#pragma once

#include "shared/Records.h"
#include "shared/SqliteStatement.h"
#include "store/StoreResult.h"

namespace grubble {

// A result row of `SELECT *` on tab_record or image_record, as its record: read by column
// name, every date through the one date-text parser. A row that cannot be read whole is
// reported, never half mapped.
StoreResult<TabRecord> tabFrom(const SqliteStatement& statement);
StoreResult<ImageRecord> imageFrom(const SqliteStatement& statement);

}  // namespace grubble
