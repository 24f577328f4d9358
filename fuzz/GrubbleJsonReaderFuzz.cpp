// Grubble's own export, read exactly as written: whatever the bytes, the reader answers (a batch or
// a reason) without crashing, and what it answers keeps the readers' promises (ReaderFuzz.h).
#include "ReaderFuzz.h"

GRUBBLE_FUZZ_TARGET(GrubbleJsonReaderFuzz) {
    grubble::fuzz::fuzzReader(grubble::ImportFormat::grubbleJson, data, size, false);
    return 0;
}
