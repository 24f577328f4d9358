#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/DateText.h"

namespace grubble {

inline constexpr const char* kTabTable = "tab_record";
inline constexpr const char* kSessionTable = "session_record";
inline constexpr const char* kImageTable = "image_record";

// One browser tab or dropped link that was eaten. `id` is empty until the row exists.
struct TabRecord {
    std::optional<int64_t> id;
    std::string url;
    std::string title;
    std::string domain;
    std::optional<std::string> faviconURL;
    Moment savedAt{};
    std::string sourceBrowser = "chrome";
    bool wasBatchSaved = false;
    std::optional<int64_t> sessionId;
    // When it went to the trash; empty while it is listed. Only the app sets it.
    std::optional<Moment> deletedAt;

    bool operator==(const TabRecord&) const = default;
};

// A burst of tabs eaten close together.
struct SessionRecord {
    std::optional<int64_t> id;
    Moment createdAt{};
    int64_t tabCount = 0;

    bool operator==(const SessionRecord&) const = default;
};

// One image file dropped on the alien; the copy lives at data directory + storedPath.
struct ImageRecord {
    std::optional<int64_t> id;
    std::string uuid;
    std::string originalFilename;
    std::string storedPath;
    int64_t fileSize = 0;
    Moment createdAt{};
    std::optional<std::vector<uint8_t>> thumbnailData;
    // When it went to the trash; empty while it is listed. Its file stays until the row goes.
    std::optional<Moment> deletedAt;

    bool operator==(const ImageRecord&) const = default;
};

// The latest tab, as seen by the rule that decides whether a newcomer joins its session.
struct LastTab {
    int64_t id = 0;
    std::optional<int64_t> sessionId;
    int64_t within = 0;  // 1 when the latest tab lies inside the session window
};

// A new tab joins the latest tab's session when that tab is at most this old.
inline constexpr int kSessionWindowSeconds = 1800;

}  // namespace grubble
