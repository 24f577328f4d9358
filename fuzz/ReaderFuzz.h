#pragma once

// What every import reader promises whatever it is given: an answer, never a crash; no empty
// group; no tab without a URL; and, for the formats people write, URLs and titles trimmed.

#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "transfer/ImportReader.h"

namespace grubble::fuzz {

inline bool trimmed(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    return text.empty() || (!space(text.front()) && !space(text.back()));
}

inline void checkBatch(const StoreResult<ImportBatch>& batch, bool trimsText) {
    if (!batch.ok()) {
        GRUBBLE_FUZZ_CHECK(!batch.error().empty());
        return;
    }
    for (const ImportGroup& group : batch.value().groups) {
        GRUBBLE_FUZZ_CHECK(!group.tabs.empty());
        for (const ImportTab& tab : group.tabs) {
            GRUBBLE_FUZZ_CHECK(!tab.url.empty());
            if (trimsText) {
                GRUBBLE_FUZZ_CHECK(trimmed(tab.url) && trimmed(tab.title));
            }
        }
    }
}

inline void fuzzReader(ImportFormat format, const uint8_t* data, size_t size, bool trimsText) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkBatch(makeImportReader(format)->read(ImportSource{"/fuzz/input", bytes}), trimsText);
}

}  // namespace grubble::fuzz
