#pragma once

#include "transfer/ExportWriter.h"

namespace grubble {

// Markdown: "# <day>", the day's lone tabs as "- [title](url)" lines, then "## <session>" and
// its links per session run. Lone tabs come before any session heading, since a link after
// one reads back as one of its tabs; so the writer holds one day's sessions at a time.
class MarkdownWriter : public ExportWriter {
public:
    StoreStatus write(ExportSource& source, const ExportTarget& target) override;
};

}  // namespace grubble
