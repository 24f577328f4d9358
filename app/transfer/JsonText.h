#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "store/StoreResult.h"
#include "transfer/ReaderText.h"

namespace grubble::reader {

// The import formats in JSON are a few levels deep; deeper is hostile, and refused before a
// tree is built for it.
inline constexpr size_t kJsonMaxDepth = 64;

// A whole file's JSON document: UTF-8 text, nested within kJsonMaxDepth, parsed without
// exceptions; or why not, worded to follow the file's name.
inline StoreResult<nlohmann::json> jsonDocumentOf(std::string_view bytes) {
    auto text = textOf(bytes);
    if (!text) {
        return StoreError{text.error()};
    }
    if (!jsonNestsWithin(text.value(), kJsonMaxDepth)) {
        return damaged("it nests deeper than any such file");
    }
    nlohmann::json document = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
    if (document.is_discarded()) {
        return damaged("it is not valid JSON");
    }
    return document;
}

}  // namespace grubble::reader
