// CSV with a url column: whatever the bytes, the reader answers (a batch or a reason) without
// crashing, and what it answers keeps the readers' promises (ReaderFuzz.h).
#include "ReaderFuzz.h"

GRUBBLE_FUZZ_TARGET(CsvReaderFuzz) {
    grubble::fuzz::fuzzReader(grubble::ImportFormat::csv, data, size, true);
    return 0;
}
