#pragma once

#include "transfer/ExportWriter.h"

namespace grubble {

// Plain "url | title" lines, a blank line between groups: each session run is a group, and so
// are the lone tabs of one day together (written first, so the writer holds one day's sessions).
class LinkLinesWriter : public ExportWriter {
public:
    StoreStatus write(ExportSource& source, const ExportTarget& target) override;
};

}  // namespace grubble
