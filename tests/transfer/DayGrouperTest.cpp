/*
 * Feeds hand-made tab lists to a DayGrouper and checks the sequence of callbacks it makes. Trace
 * implements the callback interface and turns each call into a line of text, so a whole run
 * compares as one vector of strings. The table gives tabs as Berlin wall times; the loop builds
 * records from them, adds them newest first and calls finish before it compares.
 */
#include "transfer/DayGrouper.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "ExportFixture.h"

namespace grubble::testing {
namespace {

// Every event as one line: what the writers see.
class Trace : public DayEvents {
public:
    void dayStarted(Moment start, const std::string& label) override {
        // Whole seconds since 1970 in UTC show where the day begins: 1709593200 is 2024-03-04
        // 23:00 UTC, which is midnight of Mar 5 in Berlin.
        lines.push_back(
            "day " + label + " @" +
            std::to_string(
                std::chrono::floor<std::chrono::seconds>(start).time_since_epoch().count()));
    }
    void sessionRun(const std::vector<TabRecord>& tabs, const std::string& label) override {
        std::string line = "session " + label + " [";
        for (const TabRecord& tab : tabs) {
            // Before the first id the line still ends in the bracket, so that id gets no space;
            // later the line ends in a digit. Ids 5 and 4 give [5 4].
            line += (line.back() == '[' ? "" : " ") + std::to_string(tab.id.value_or(0));
        }
        lines.push_back(line + "]");
    }
    void loneTab(const TabRecord& tab) override {
        lines.push_back("lone " + std::to_string(tab.id.value_or(0)));
    }
    void dayEnded() override { lines.push_back("end"); }

    std::vector<std::string> lines;
};

struct In {
    int64_t id;
    const char* when;  // Berlin wall time
    std::optional<int64_t> session;
};

struct Case {
    const char* name;
    std::vector<In> tabs;  // newest first
    std::vector<std::string> events;
    const char* locale = "en_US";
};

TEST(DayGrouper, DaysAndRunsAsTheArchiveShowsThem) {
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    // Neighbours with the same session on the same day form a run, labelled with the time of its
    // newest tab. A tab with no such neighbour is reported as lone even when it has a session.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"a lone tab breaks a run: each side alone is a lone tab",
         {{3, "2024-03-05 10:02", 1}, {2, "2024-03-05 10:01", {}}, {1, "2024-03-05 10:00", 1}},
         {"day Mar 5, 2024 @1709593200", "lone 3", "lone 2", "lone 1", "end"}},
        {"adjacent runs of two sessions, then a lone tab",
         {{5, "2024-03-05 22:03", 2},
          {4, "2024-03-05 22:02", 2},
          {3, "2024-03-05 10:01", 1},
          {2, "2024-03-05 10:00", 1},
          {1, "2024-03-05 09:00", {}}},
         {"day Mar 5, 2024 @1709593200", "session 2 tabs \u00b7 10:03 PM [5 4]",
          "session 2 tabs \u00b7 10:01 AM [3 2]", "lone 1", "end"}},
        {"midnight splits a session's run",
         {{4, "2024-03-05 00:10", 1},
          {3, "2024-03-05 00:00", 1},
          {2, "2024-03-04 23:59", 1},
          {1, "2024-03-03 12:00", 1}},
         {"day Mar 5, 2024 @1709593200", "session 2 tabs \u00b7 12:10 AM [4 3]", "end",
          "day Mar 4, 2024 @1709506800", "lone 2", "end", "day Mar 3, 2024 @1709420400", "lone 1",
          "end"}},
        {"a 23-hour day (clocks go forward) is still one day",
         {{2, "2024-03-31 23:30", 1}, {1, "2024-03-31 00:30", 1}},
         {"day Mar 31, 2024 @1711839600", "session 2 tabs \u00b7 11:30 PM [2 1]", "end"}},
        {"the locale's dates and times",
         {{2, "2024-03-05 22:03", 2}, {1, "2024-03-05 22:02", 2}},
         {"day 05.03.2024 @1709593200", "session 2 tabs \u00b7 22:03 [2 1]", "end"},
         "de_DE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        DayGrouper grouper(trace, berlin, QLocale(QString::fromLatin1(c.locale)));
        for (const In& in : c.tabs) {
            TabRecord tab;
            tab.id = in.id;
            tab.savedAt = wallTime(in.when, berlin);
            tab.sessionId = in.session;
            grouper.add(tab);
        }
        // The grouper cannot know that the last day is over until it is told here. With no tabs
        // added, no line may come out, not even an end.
        grouper.finish();
        EXPECT_EQ(trace.lines, c.events);
    }
}

}  // namespace
}  // namespace grubble::testing
