// A bookmark file from anywhere: whatever the bytes, the reader answers (a batch or a reason)
// without crashing, and what it answers keeps the readers' promises (ReaderFuzz.h).
#include "ReaderFuzz.h"

GRUBBLE_FUZZ_TARGET(BookmarkHtmlReaderFuzz) {
    grubble::fuzz::fuzzReader(grubble::ImportFormat::bookmarkHtml, data, size, true);
    return 0;
}
