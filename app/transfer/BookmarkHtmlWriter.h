#pragma once

#include "transfer/ExportWriter.h"

namespace grubble {

// A Netscape bookmark file, as browsers import it: a folder per day (marked GRUBBLE_DAY, so
// our own import knows its direct links are lone tabs), in it a folder per session run and the
// day's lone tabs, newest first.
class BookmarkHtmlWriter : public ExportWriter {
public:
    StoreStatus write(ExportSource& source, const ExportTarget& target) override;
};

}  // namespace grubble
