// A JSON array of groups: whatever the bytes, the reader answers (a batch or a reason) without
// crashing, and what it answers keeps the readers' promises (ReaderFuzz.h).
#include "ReaderFuzz.h"

GRUBBLE_FUZZ_TARGET(JsonGroupsReaderFuzz) {
    grubble::fuzz::fuzzReader(grubble::ImportFormat::jsonGroups, data, size, true);
    return 0;
}
