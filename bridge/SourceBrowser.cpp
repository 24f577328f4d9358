#include "bridge/SourceBrowser.h"

#include <algorithm>
#include <cctype>

namespace grubble::bridge {

namespace {

// Firefox finds a host's manifest as "<name>.json" in a folder it knows, and passes its full path.
bool isManifestPath(std::string_view argument) {
    constexpr std::string_view kSuffix = ".json";
    return argument.starts_with('/') && argument.size() > kSuffix.size() + 1 &&
           argument.ends_with(kSuffix);
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The two forms Firefox allows for an add-on id: "name@domain" (ours: grubble@grubble.app), or
// a GUID in braces.
bool isAddOnId(std::string_view argument) {
    const auto isIdChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    };
    if (const size_t at = argument.find('@'); at != std::string_view::npos) {
        const std::string_view name = argument.substr(0, at), domain = argument.substr(at + 1);
        return !domain.empty() && std::all_of(name.begin(), name.end(), isIdChar) &&
               std::all_of(domain.begin(), domain.end(), isIdChar);
    }
    // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
    constexpr std::string_view kGuidShape = "{________-____-____-____-____________}";
    if (argument.size() != kGuidShape.size()) {
        return false;
    }
    for (size_t i = 0; i < argument.size(); ++i) {
        const char shape = kGuidShape[i];
        if (shape == '_' ? !isHexDigit(argument[i]) : argument[i] != shape) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view sourceBrowserFromArguments(std::span<const char* const> arguments) {
    if (arguments.size() >= 2 && arguments[0] && arguments[1] && isManifestPath(arguments[0]) &&
        isAddOnId(arguments[1])) {
        return kFirefox;
    }
    return kChrome;
}

}  // namespace grubble::bridge
