#include "transfer/LinkLinesReader.h"

#include "transfer/ReaderText.h"

namespace grubble {

namespace {

using namespace reader;

// Splits a link line into its URL and title.
std::pair<std::string_view, std::string_view> split(std::string_view line) {
    // " | " first, so a '|' inside the URL or the title stays where it is.
    for (size_t bar = line.find(" |"); bar != std::string_view::npos;
         bar = line.find(" |", bar + 1)) {
        if (bar + 2 == line.size() || line[bar + 2] == ' ' || line[bar + 2] == '\t') {
            return {trim(line.substr(0, bar)), trim(line.substr(bar + 2))};
        }
    }
    // "url|title": only when what comes before the bar can be a URL on its own.
    if (const size_t bar = line.find('|'); bar != std::string_view::npos) {
        const std::string_view left = line.substr(0, bar);
        if (startsWithScheme(left) && left.find_first_of(" \t") == std::string_view::npos) {
            return {left, trim(line.substr(bar + 1))};
        }
    }
    return {line, {}};
}

}  // namespace

StoreResult<ImportBatch> LinkLinesReader::read(const ImportSource& source) const {
    auto text = textOf(source.bytes);
    if (!text) {
        return StoreError{text.error()};
    }
    ImportBatch batch;
    ImportGroup group;
    const auto endGroup = [&] {
        if (!group.tabs.empty()) {
            batch.groups.push_back(std::move(group));
            group = {};
        }
    };
    std::string_view rest = text.value();
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) {
            endGroup();
            continue;
        }
        if (!startsWithScheme(line)) {
            continue;  // a heading or a note: neither a link nor a break between groups
        }
        const auto [url, title] = split(line);
        if (!url.empty()) {
            ImportTab tab;
            tab.url = url;
            tab.title = title;
            group.tabs.push_back(std::move(tab));
        }
    }
    endGroup();
    return batch;
}

}  // namespace grubble
