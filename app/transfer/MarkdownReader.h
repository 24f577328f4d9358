#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transfer/ImportReader.h"

namespace grubble {

// Markdown links, `[title](url)` anywhere in a line. Each ATX heading starts a group of its
// direct links; a heading with deeper headings under it (a day over its sessions) holds lone
// tabs instead. Links before the first heading form one group.
class MarkdownReader : public ImportReader {
public:
    StoreResult<ImportBatch> read(const ImportSource& source) const override;
};

// 1 to 6 for an ATX heading line ("## Title"), 0 for any other line.
int atxHeadingLevel(std::string_view line);

struct MarkdownLink {
    std::string title;  // unescaped, trimmed
    std::string url;    // without <>, trimmed
};
// The links in one line, left to right; images (`![alt](src)`) are not links. Linear in the
// line's length whatever it holds.
std::vector<MarkdownLink> markdownLinks(std::string_view line);

}  // namespace grubble
