// Lines of links: whatever the bytes, the reader answers (a batch or a reason) without
// crashing, and what it answers keeps the readers' promises (ReaderFuzz.h).
#include "ReaderFuzz.h"

GRUBBLE_FUZZ_TARGET(LinkLinesReaderFuzz) {
    grubble::fuzz::fuzzReader(grubble::ImportFormat::linkLines, data, size, true);
    return 0;
}
