#pragma once

#include <QTimeZone>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "shared/Records.h"

namespace grubble {

// A run of adjacent tabs of one session, newest first; always two or more when grouped.
struct SessionRun {
    std::string id;  // "s-" session "-" newest tab's id
    int64_t sessionId = 0;
    std::vector<TabRecord> tabs;
};

// All loaded images of one day, newest first.
struct ImageCluster {
    std::string id;  // "ic-" + the day's seconds since 1970
    std::vector<ImageRecord> images;
};

// One entry of a day: a session run, a tab on its own, or the day's images.
struct DayItem {
    std::variant<SessionRun, TabRecord, ImageCluster> value;

    std::string id() const;
    // When the item was eaten: its newest record's moment; an empty run or cluster sorts last.
    Moment date() const;

    const SessionRun* session() const { return std::get_if<SessionRun>(&value); }
    const TabRecord* singleTab() const { return std::get_if<TabRecord>(&value); }
    const ImageCluster* imageCluster() const { return std::get_if<ImageCluster>(&value); }
};

// One calendar day of the archive, newest items first.
struct DaySection {
    std::string id;  // "d-" + seconds since 1970 of the day's start
    Moment day{};    // the start of the day in the zone the grouping used
    std::vector<DayItem> items;
};

// Groups the newest-first tabs and images into days (in `zone`, newest day first), sessions
// into runs of adjacent tabs, and each day's images into one cluster.
std::vector<DaySection> groupArchive(const std::vector<TabRecord>& tabs,
                                     const std::vector<ImageRecord>& images, const QTimeZone& zone);

// Tabs in session runs and on their own, plus images: what the archive holds as loaded.
int totalCount(const std::vector<DaySection>& sections);

}  // namespace grubble
