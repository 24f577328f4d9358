#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shared/DateText.h"

namespace grubble {

// One link read from a file another tool (or Grubble) wrote, before it is checked against the
// archive. Empty fields are filled in when it is stored: the domain from the address, the
// source browser as "import", the moment as the import's own when the file had none.
struct ImportTab {
    std::string url;
    std::string title;
    std::optional<Moment> savedAt;
    std::string domain;
    std::optional<std::string> faviconURL;
    std::string sourceBrowser;
    bool wasBatchSaved = false;
};

// Links the file kept together: a bookmark folder, a block of lines, a heading, a JSON group, or
// a stored session. A group of two or more becomes a session; a group of one is a lone tab.
// A session the file itself names (Grubble's own formats) stays a session whatever its size.
struct ImportGroup {
    std::vector<ImportTab> tabs;
    // Grubble's own formats: the session's own creation moment; it is then kept as a session
    // even with one tab.
    std::optional<Moment> sessionCreatedAt;
    bool namedSession = false;
};

// An image file a Grubble export or backup carries.
struct ImportImage {
    std::string uuid;
    std::string originalFilename;
    // Where the file lies now (absolute, or relative to the working directory); empty when the
    // source lists the image without its file.
    std::filesystem::path file;
    int64_t fileSize = 0;
    Moment createdAt{};
    std::optional<std::vector<uint8_t>> thumbnailData;
};

// Everything one file holds, in the file's own order (groups as listed, tabs as listed).
struct ImportBatch {
    std::vector<ImportGroup> groups;
    std::vector<ImportImage> images;
};

}  // namespace grubble
