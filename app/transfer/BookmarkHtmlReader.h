#pragma once

#include "transfer/ImportReader.h"

namespace grubble {

// A Netscape bookmark file as browsers and Grubble write it. Each folder's direct links form
// a group; links outside any folder, and those of a Grubble day folder (`<H3 GRUBBLE_DAY>`),
// are lone tabs.
class BookmarkHtmlReader : public ImportReader {
public:
    StoreResult<ImportBatch> read(const ImportSource& source) const override;
};

}  // namespace grubble
