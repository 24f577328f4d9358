/*
 * Parses the whole document first, then walks its groups in file order and builds one ImportGroup
 * from each. Faults in the outer structure refuse the whole file, while a bad tab entry is passed
 * over and a bad time only leaves its group's tabs undated. The helpers hand out pointers into the
 * parsed tree, so that tree has to outlive the walk.
 */
#include "transfer/JsonGroupsReader.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "transfer/JsonText.h"

namespace grubble {

namespace {

using namespace reader;
using nlohmann::json;

// The parser stores whole numbers from zero up as unsigned, negative ones as signed and the rest
// as floating point, so each kind is range-checked before the cast. A time of 1500.9 becomes 1500
// milliseconds.
std::optional<Moment> momentOf(const json* time) {
    if (!time || !time->is_number()) {
        return std::nullopt;
    }
    if (time->is_number_float()) {
        const double value = time->get<double>();
        // Beyond this no moment the date text holds; it also keeps the cast defined.
        if (!std::isfinite(value) || std::fabs(value) > 1e15) {
            return std::nullopt;
        }
        return momentFromMillis(static_cast<int64_t>(value));
    }
    if (time->is_number_unsigned()) {
        const auto value = time->get<uint64_t>();
        return value > static_cast<uint64_t>(INT64_MAX)
                   ? std::nullopt
                   : momentFromMillis(static_cast<int64_t>(value));
    }
    return momentFromMillis(time->get<int64_t>());
}

// Null stands for an absent key, which lets momentOf and the type checks in read take the result
// directly.
const json* keyed(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

StoreResult<ImportBatch> JsonGroupsReader::read(const ImportSource& source) const {
    StoreResult<json> parsed = jsonDocumentOf(source.bytes);
    if (!parsed) {
        return StoreError{parsed.error()};
    }
    const json& document = parsed.value();
    if (!document.is_array()) {
        return damaged("it is not a list of groups");
    }
    ImportBatch batch;
    size_t number = 0;
    for (const json& entry : document) {
        // Counted before any check, so messages number groups from 1 and include those later
        // dropped as empty.
        ++number;
        if (!entry.is_object()) {
            return damaged("group " + std::to_string(number) + " is not an object");
        }
        const json* tabs = keyed(entry, "tabs");
        if (!tabs || !tabs->is_array()) {
            return damaged("group " + std::to_string(number) + " has no list of tabs");
        }
        const auto savedAt = momentOf(keyed(entry, "time"));
        ImportGroup group;
        for (const json& item : *tabs) {
            const json* url = item.is_object() ? keyed(item, "url") : nullptr;
            if (!url || !url->is_string()) {
                continue;
            }
            ImportTab tab;
            tab.url = trim(url->get_ref<const std::string&>());
            if (tab.url.empty()) {
                continue;
            }
            if (const json* title = keyed(item, "title"); title && title->is_string()) {
                tab.title = trim(title->get_ref<const std::string&>());
            }
            // Without a moment, storeImport falls back to its `now` and compares by address alone.
            tab.savedAt = savedAt;
            group.tabs.push_back(std::move(tab));
        }
        if (!group.tabs.empty()) {
            batch.groups.push_back(std::move(group));
        }
    }
    return batch;
}

}  // namespace grubble
