/*
 * Turns two flat newest-first lists into day sections. Records go into buckets keyed by the start
 * of their day; then each day's tabs are walked once to form runs, its images become one cluster,
 * and the items are sorted by moment. The input lists are not sorted here, so the order inside
 * runs and clusters, and with it the items' dates and run ids, rests on the caller's order.
 */
#include "archive/ArchiveGrouping.h"

#include <QDateTime>
#include <algorithm>
#include <map>

namespace grubble {

namespace {

// Asks for the start of the day rather than 00:00, because a clock change can skip midnight in
// some zones. Moments of one calendar day get the same key.
Moment dayStart(Moment moment, const QTimeZone& zone) {
    const QDate date =
        QDateTime::fromMSecsSinceEpoch(moment.time_since_epoch().count(), zone).date();
    return Moment(std::chrono::milliseconds(date.startOfDay(zone).toMSecsSinceEpoch()));
}

// Whole seconds since 1970, truncated toward zero.
std::string secondsText(Moment moment) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count());
}

std::string idText(const std::optional<int64_t>& id) {
    return std::to_string(id.value_or(0));
}

constexpr Moment distantPast = Moment::min();

struct ByDayDescending {
    bool operator()(Moment a, Moment b) const { return a > b; }
};

}  // namespace

std::string DayItem::id() const {
    if (const SessionRun* run = session()) {
        return run->id;
    }
    if (const ImageCluster* cluster = imageCluster()) {
        return cluster->id;
    }
    // The variant holds one of three types, so singleTab() is not null once the other two are
    // ruled out.
    return "t-" + idText(singleTab()->id);
}

Moment DayItem::date() const {
    if (const SessionRun* run = session()) {
        return run->tabs.empty() ? distantPast : run->tabs.front().savedAt;
    }
    if (const ImageCluster* cluster = imageCluster()) {
        return cluster->images.empty() ? distantPast : cluster->images.front().createdAt;
    }
    return singleTab()->savedAt;
}

std::vector<DaySection> groupArchive(const std::vector<TabRecord>& tabs,
                                     const std::vector<ImageRecord>& images,
                                     const QTimeZone& zone) {
    // Each day keeps the fetched order: newest first, ties by the larger id.
    std::map<Moment, std::vector<const TabRecord*>, ByDayDescending> tabsByDay;
    // Images are copied so that a day's whole list can be moved into its cluster; tabs stay
    // pointers into the caller's vector until they become items.
    std::map<Moment, std::vector<ImageRecord>, ByDayDescending> imagesByDay;
    for (const TabRecord& tab : tabs) {
        tabsByDay[dayStart(tab.savedAt, zone)].push_back(&tab);
    }
    for (const ImageRecord& image : images) {
        imagesByDay[dayStart(image.createdAt, zone)].push_back(image);
    }
    // The union of both key sets, so a day with only tabs or only images still gets a section.
    std::map<Moment, DaySection, ByDayDescending> days;
    for (const auto& entry : tabsByDay) {
        days[entry.first];
    }
    for (const auto& entry : imagesByDay) {
        days[entry.first];
    }

    std::vector<DaySection> sections;
    sections.reserve(days.size());
    for (auto& [day, section] : days) {
        const std::string seconds = secondsText(day);
        section.id = "d-" + seconds;
        section.day = day;

        const auto dayTabs = tabsByDay.find(day);
        if (dayTabs != tabsByDay.end()) {
            const std::vector<const TabRecord*>& list = dayTabs->second;
            for (size_t i = 0; i < list.size();) {
                const TabRecord& first = *list[i++];
                if (!first.sessionId) {
                    section.items.push_back({first});
                    continue;
                }
                // A run is only adjacent tabs of one session; anything else ends it.
                SessionRun run{"", *first.sessionId, {first}};
                // Sessions 5, 5, 7, 5 give a run of two and then two single tabs: the last 5 does
                // not join the first two.
                while (i < list.size() && list[i]->sessionId == first.sessionId) {
                    run.tabs.push_back(*list[i++]);
                }
                if (run.tabs.size() == 1) {
                    section.items.push_back({first});
                } else {
                    // The newest tab's id tells apart two runs of one session on the same day.
                    run.id = "s-" + std::to_string(run.sessionId) + "-" + idText(first.id);
                    section.items.push_back({std::move(run)});
                }
            }
        }
        auto dayImages = imagesByDay.find(day);
        if (dayImages != imagesByDay.end()) {
            section.items.push_back({ImageCluster{"ic-" + seconds, std::move(dayImages->second)}});
        }
        // Equal moments keep their order: tab items before the day's images.
        std::stable_sort(section.items.begin(), section.items.end(),
                         [](const DayItem& a, const DayItem& b) { return a.date() > b.date(); });
        sections.push_back(std::move(section));
    }
    return sections;
}

// A run of three tabs, a single tab and a cluster of two images count as 6.
int totalCount(const std::vector<DaySection>& sections) {
    int count = 0;
    for (const DaySection& section : sections) {
        for (const DayItem& item : section.items) {
            if (const SessionRun* run = item.session()) {
                count += int(run->tabs.size());
            } else if (const ImageCluster* cluster = item.imageCluster()) {
                count += int(cluster->images.size());
            } else {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace grubble
