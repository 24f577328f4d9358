#pragma once

// What the import readers' tests share: fixture files, running a reader on bytes, and a batch
// summed up as URLs per group so a table of cases can state what it expects in one line.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "transfer/ImportReader.h"

namespace grubble::testing {

inline std::string readerFixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(GRUBBLE_READER_FIXTURES) / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "no fixture " << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline StoreResult<ImportBatch> readAs(ImportFormat format, std::string_view bytes,
                                       const std::filesystem::path& path = "import.txt") {
    return makeImportReader(format)->read(ImportSource{path, bytes});
}

using GroupUrls = std::vector<std::vector<std::string>>;

inline GroupUrls urlsByGroup(const ImportBatch& batch) {
    GroupUrls groups;
    for (const ImportGroup& group : batch.groups) {
        auto& urls = groups.emplace_back();
        for (const ImportTab& tab : group.tabs) {
            urls.push_back(tab.url);
        }
    }
    return groups;
}

inline std::vector<std::string> titles(const ImportBatch& batch) {
    std::vector<std::string> all;
    for (const ImportGroup& group : batch.groups) {
        for (const ImportTab& tab : group.tabs) {
            all.push_back(tab.title);
        }
    }
    return all;
}

inline Moment utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

inline Moment unixSeconds(int64_t seconds) {
    return Moment{std::chrono::seconds{seconds}};
}

// A text of `bytes` bytes made of `piece` over and over: one line unless the piece breaks it.
inline std::string repeated(std::string_view piece, size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text.append(piece);
    }
    return text;
}

}  // namespace grubble::testing
