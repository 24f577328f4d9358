#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "transfer/ImportReader.h"

namespace grubble {

// How many leading bytes of a file the sniffer wants to see.
inline constexpr size_t kSniffHeadBytes = 64 * 1024;

// One way to tell a format from a file's first bytes. A rule with no format decides that the
// file is of none (binary data).
struct SniffRule {
    std::string_view name;
    bool (*matches)(std::string_view head);
    std::optional<ImportFormat> format;
};

// The rules in the order they are tried; the first that matches decides.
std::span<const SniffRule> sniffRules();

// The first rule matching `head` (a file's first bytes, at most kSniffHeadBytes), if any.
const SniffRule* firstMatchingRule(std::string_view head);

// The format `head` is in, or nothing when no reader would take it.
std::optional<ImportFormat> sniffFormat(std::string_view head);

}  // namespace grubble
