/*
 * Drives the archive's view model against stored rows and compares the list it builds, written out
 * as one short line of text. The fixture's tab() and image() store rows, load(), loadFirstPage()
 * or fetchMore() reads them, and describe() turns the resulting sections into that line. Rows
 * written after a load stay invisible until the next one, so the order of storing, loading and
 * checking matters throughout. The first half covers grouping, paging and time zones. The second
 * half covers the actions, their effect on trash, files, analytics and undo, and the reloads that
 * feeds cause.
 */
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <random>

#include "ArchiveFixture.h"
#include "platform/NotificationCenter.h"

namespace grubble::testing {
namespace {

// "03-05: s-7-12[12,11,10] t-5 ic[3,2] | 03-04: …", days newest first.
std::string describe(const std::vector<DaySection>& sections, const QTimeZone& zone) {
    // Headers are dated in the zone passed in, so it has to be the zone the sections were grouped
    // in; another one could print the neighbouring date for the same day start.
    std::string out;
    for (const DaySection& section : sections) {
        if (!out.empty()) {
            out += " | ";
        }
        out += QDateTime::fromMSecsSinceEpoch(section.day.time_since_epoch().count(), zone)
                   .toString(QStringLiteral("MM-dd"))
                   .toStdString() +
               ":";
        for (const DayItem& item : section.items) {
            out += " ";
            // A run prints its own id and then its tabs, so "s-7-12[12,11,10]" checks both the
            // naming and the order. The ids are dereferenced unchecked: only records that were
            // given an id may be described.
            if (const SessionRun* run = item.session()) {
                out += run->id + "[";
                for (size_t i = 0; i < run->tabs.size(); ++i) {
                    out += (i ? "," : "") + std::to_string(*run->tabs[i].id);
                }
                out += "]";
            } else if (const ImageCluster* cluster = item.imageCluster()) {
                // The cluster's own id is left out, since it holds the day start in seconds and
                // would make the expected lines hard to read. IdentifiersCountTheDayStartInSeconds
                // checks it.
                out += "ic[";
                for (size_t i = 0; i < cluster->images.size(); ++i) {
                    out += (i ? "," : "") + std::to_string(*cluster->images[i].id);
                }
                out += "]";
            } else {
                out += item.id();
            }
        }
    }
    return out;
}

// An empty session means the tab was saved on its own. The time is wall time in the fixture's
// zone, not UTC.
struct TabRow {
    int64_t id;
    std::optional<int64_t> session;
    const char* when;
};
struct ImageRow {
    int64_t id;
    const char* when;
};
struct GroupingCase {
    const char* name;
    std::vector<TabRow> tabs;
    std::vector<ImageRow> images;
    std::string expected;
};

class ArchiveGroupingTest : public ArchiveFixture,
                            public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(ArchiveGroupingTest, GroupsByDaySessionRunAndImages) {
    // All rows go in before the single load, so the order in which a case lists them does not
    // decide the result: ThreeTabsOfOneSession lists its oldest tab first and still expects 12,
    // 11, 10.
    for (const TabRow& row : GetParam().tabs) {
        tab(row.id, row.session, row.when);
    }
    for (const ImageRow& row : GetParam().images) {
        image(row.id, row.when);
    }
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), GetParam().expected);
}

// The cases fix these rules. A run is an unbroken stretch of one session within one day, named
// after its newest tab, and a stretch of one tab is shown as a plain tab. Images of a day form one
// cluster, even a single image, placed by the newest of them; on the same moment a tab comes
// before the cluster. Among tabs of the same moment the larger id comes first, which is why tab 3
// stands before the run of 2 and 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveGroupingTest,
    ::testing::Values(GroupingCase{"Empty", {}, {}, ""},
                      GroupingCase{"ThreeTabsOfOneSession",
                                   {{10, 7, "2026-03-05 10:00"},
                                    {11, 7, "2026-03-05 10:01"},
                                    {12, 7, "2026-03-05 10:02"}},
                                   {},
                                   "03-05: s-7-12[12,11,10]"},
                      GroupingCase{"SessionInterruptedByTabWithout",
                                   {{3, 7, "2026-03-05 10:02"},
                                    {2, std::nullopt, "2026-03-05 10:01"},
                                    {1, 7, "2026-03-05 10:00"}},
                                   {},
                                   "03-05: t-3 t-2 t-1"},
                      GroupingCase{"TwoRunsOfOneSessionAroundAnother",
                                   {{5, 7, "2026-03-05 10:05"},
                                    {4, 7, "2026-03-05 10:04"},
                                    {3, 9, "2026-03-05 10:03"},
                                    {2, 7, "2026-03-05 10:02"},
                                    {1, 7, "2026-03-05 10:01"}},
                                   {},
                                   "03-05: s-7-5[5,4] t-3 s-7-2[2,1]"},
                      GroupingCase{"SessionAcrossMidnight",
                                   {{1, 7, "2026-03-04 23:59"}, {2, 7, "2026-03-05 00:01"}},
                                   {},
                                   "03-05: t-2 | 03-04: t-1"},
                      GroupingCase{"ImageOnlyDay",
                                   {{1, std::nullopt, "2026-03-05 09:00"}},
                                   {{1, "2026-03-04 08:00"}, {2, "2026-03-04 20:00"}},
                                   "03-05: t-1 | 03-04: ic[2,1]"},
                      GroupingCase{"ClusterFirstWhenNewest",
                                   {{1, std::nullopt, "2026-03-05 09:00"}},
                                   {{1, "2026-03-05 07:00"}, {2, "2026-03-05 10:00"}},
                                   "03-05: ic[2,1] t-1"},
                      GroupingCase{"TabBeforeClusterOnATie",
                                   {{1, std::nullopt, "2026-03-05 10:00"}},
                                   {{1, "2026-03-05 10:00"}},
                                   "03-05: t-1 ic[1]"},
                      GroupingCase{"SameMomentLargerIdFirst",
                                   {{1, 7, "2026-03-05 10:00"},
                                    {2, 7, "2026-03-05 10:00"},
                                    {3, std::nullopt, "2026-03-05 10:00"}},
                                   {},
                                   "03-05: t-3 s-7-2[2,1]"}),
    [](const auto& param) { return std::string(param.param.name); });

// Day and cluster ids are built from the start of the day, while a run's id joins its session and
// its newest tab: 42 and 1187. The total counts the three stored rows, not the two items they are
// grouped into.
TEST_F(ArchiveFixture, IdentifiersCountTheDayStartInSeconds) {
    tab(1187, 42, "2026-03-05 10:00");
    tab(1186, 42, "2026-03-05 09:59");
    image(3, "2026-03-05 08:00");
    model->load();
    ASSERT_EQ(model->sections().size(), 1u);
    const DaySection& day = model->sections().front();
    // 2026-03-05 00:00 in Berlin is 2026-03-04 23:00 UTC.
    EXPECT_EQ(day.id, "d-1772665200");
    EXPECT_EQ(day.items[0].id(), "s-42-1187");
    EXPECT_EQ(day.items[1].id(), "ic-1772665200");
    EXPECT_EQ(model->totalCount(), 3);
}

// Days are cut where the zone's calendar turns, on days of 23 and 25 hours too, in zones an
// hour and a half off the hour, and with moments out of order (a tab imported with an older
// date, read in among the others): every tab lands in the day its own date says, in whatever
// order the tabs come.
TEST(ArchiveGroupingDays, EveryTabLandsOnItsOwnDateAcrossClockChanges) {
    const struct {
        const char* zone;
        const char* newest;  // UTC; four days of tabs every 37 minutes back from here
    } cases[] = {
        {"Europe/Berlin", "2026-03-31T12:00:00Z"},     // clocks went forward on the 29th
        {"Europe/Berlin", "2026-10-27T12:00:00Z"},     // and back on the 25th
        {"America/Santiago", "2026-04-07T12:00:00Z"},  // back at midnight on the 4th/5th
        {"Asia/Kolkata", "2026-03-01T00:00:00Z"},      // +05:30
        {"Pacific/Chatham", "2026-04-07T00:00:00Z"},   // +13:45, then +12:45 on the 5th
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " back from " + c.newest);
        const QTimeZone zone(QByteArray(c.zone));
        ASSERT_TRUE(zone.isValid());
        const int64_t start =
            QDateTime::fromString(QString::fromLatin1(c.newest), Qt::ISODate).toMSecsSinceEpoch();
        std::vector<TabRecord> tabs;
        // 5760 minutes at steps of 37 make 155 tabs. As 37 does not divide an hour, the tabs fall
        // on shifting minutes and come close to midnight at varying distances.
        for (int i = 0; i < 4 * 24 * 60 / 37; ++i) {
            TabRecord tab;
            tab.id = i + 1;
            tab.savedAt = Moment(std::chrono::milliseconds(start - int64_t(i) * 37 * 60'000));
            tabs.push_back(tab);
        }
        // Newest first as read, oldest first, and shuffled as an import may leave them.
        std::vector<TabRecord> oldestFirst(tabs.rbegin(), tabs.rend());
        std::vector<TabRecord> shuffled = tabs;
        // The fixed seed repeats the same shuffle on every run with the same library, so a failure
        // can be reproduced.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        for (const std::vector<TabRecord>* order : {&tabs, &oldestFirst, &shuffled}) {
            const std::vector<DaySection> sections = groupArchive(*order, {}, zone);
            // The loops below only visit what was grouped, so a tab that was dropped would go
            // unnoticed without this count.
            EXPECT_EQ(totalCount(sections), int(tabs.size()));
            for (const DaySection& section : sections) {
                for (const DayItem& item : section.items) {
                    // These tabs have no session and no images are passed in, so each item is a
                    // single tab and the pointer can be dereferenced.
                    const TabRecord& tab = *item.singleTab();
                    const QDate date =
                        QDateTime::fromMSecsSinceEpoch(tab.savedAt.time_since_epoch().count(), zone)
                            .date();
                    // startOfDay() asks the zone for the first moment of the date. Subtracting the
                    // time of day, or counting in steps of 24 hours, would miss it on days when
                    // the clocks change.
                    EXPECT_EQ(section.day.time_since_epoch().count(),
                              date.startOfDay(zone).toMSecsSinceEpoch())
                        << "tab " << *tab.id;
                }
            }
        }
    }
}

// Sessions across midnight and across pages, image clusters, ties on the same moment: read
// page by page at every page size, the list is always a clean top part of the whole archive
// (nothing unread could still belong among what it shows) and ends exactly as one big read.
TEST_F(ArchiveFixture, PagesAtEveryEdgeGroupAsIfAllWereReadAtOnce) {
    // The rows put an edge at many places: session 8 runs across midnight, tabs 16 and 15 share a
    // moment, as do images 8 and 7, and session 9 is split between the 4th and the 1st.
    const TabRow tabs[] = {
        {20, 7, "2026-03-05 10:05"},  {19, 7, "2026-03-05 10:04"}, {18, 7, "2026-03-05 10:02"},
        {17, {}, "2026-03-05 10:01"}, {16, 8, "2026-03-05 08:00"}, {15, 8, "2026-03-05 08:00"},
        {14, 8, "2026-03-05 00:30"},  {13, 8, "2026-03-04 23:50"}, {12, {}, "2026-03-04 21:00"},
        {11, 9, "2026-03-04 20:00"},  {10, 9, "2026-03-04 19:00"}, {9, 9, "2026-03-01 12:00"},
        {8, {}, "2026-03-01 11:00"}};
    const ImageRow images[] = {{9, "2026-03-05 10:03"}, {8, "2026-03-05 09:00"},
                               {7, "2026-03-05 09:00"}, {6, "2026-03-04 22:00"},
                               {5, "2026-03-04 18:00"}, {4, "2026-03-02 10:00"},
                               {3, "2026-03-02 09:00"}, {2, "2026-02-20 09:00"}};
    for (const TabRow& row : tabs) {
        tab(row.id, row.session, row.when);
    }
    for (const ImageRow& row : images) {
        image(row.id, row.when);
    }
    model->loadFirstPage();
    // The reference must come from one read of everything. If the default page were too small for
    // these rows, the comparisons below would be made against a partial list.
    ASSERT_FALSE(model->canFetchMore());
    const std::string whole = describe(model->sections(), zone);
    ASSERT_EQ(whole,
              "03-05: s-7-20[20,19,18] ic[9,8,7] t-17 s-8-16[16,15,14] | "
              "03-04: t-13 ic[6,5] t-12 s-9-11[11,10] | 03-02: ic[4,3] | 03-01: t-9 t-8 | "
              "02-20: ic[2]");
    EXPECT_EQ(model->totalCount(), 21);

    // What a description lists of one kind, in order: "t-…" and the ids inside "s-…[…]", or
    // the ids inside "ic[…]".
    const auto idsOf = [](const std::string& text, bool ofImages) {
        std::vector<std::string> ids;
        size_t at = 0;
        while (at < text.size()) {
            // Splitting at both blanks and bars yields empty words around " | ", and day headers
            // such as "03-05:" come through as words too. Neither has a bracket or the "t-" start,
            // so both fall through.
            const size_t end = text.find_first_of(" |", at);
            const std::string word = text.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            const bool cluster = word.rfind("ic[", 0) == 0;
            if (word.rfind("t-", 0) == 0 && !ofImages) {
                ids.push_back(word.substr(2));
            } else if ((cluster == ofImages) && word.find('[') != std::string::npos) {
                std::string inside = word.substr(word.find('[') + 1);
                inside.pop_back();
                // When no comma is left, the rest of the text is the last id, and moving one past
                // the end stops the loop.
                for (size_t from = 0; from <= inside.size();) {
                    const size_t comma = inside.find(',', from);
                    ids.push_back(inside.substr(from, comma - from));
                    from = comma == std::string::npos ? inside.size() + 1 : comma + 1;
                }
            }
        }
        return ids;
    };
    // Ids are compared rather than the text, because a run that has been read only in part prints
    // differently: with tab 20 alone it is "t-20", with all three tabs "s-7-20[20,19,18]".
    const auto isPrefix = [](const std::vector<std::string>& part,
                             const std::vector<std::string>& all) {
        return part.size() <= all.size() && std::equal(part.begin(), part.end(), all.begin());
    };
    // A next page groups only the last day again: each step is also read again whole (load),
    // which must group the same span the same way.
    for (const bool readAgain : {false, true})
        for (int size = 1; size <= 14; ++size) {
            SCOPED_TRACE("page size " + std::to_string(size) + (readAgain ? ", read again" : ""));
            model->pageSize = size;
            model->loadFirstPage();
            // The limit of 40 is well above the 21 rows. A model that kept promising more without
            // getting further would end the loop here and fail the check after it, instead of
            // hanging the test.
            for (int reads = 0; model->canFetchMore() && reads < 40; ++reads) {
                const std::string shown = describe(model->sections(), zone);
                // Tabs and images are checked separately, each against its own order in the whole
                // list. A row shown too early would leave a gap, and the ids would no longer be a
                // prefix. How the two kinds interleave is settled by the comparison after the last
                // page.
                EXPECT_TRUE(isPrefix(idsOf(shown, false), idsOf(whole, false))) << shown;
                EXPECT_TRUE(isPrefix(idsOf(shown, true), idsOf(whole, true))) << shown;
                EXPECT_EQ(model->totalCount(), 21) << "the whole archive, read or not";
                model->fetchMore();
                if (readAgain) {
                    // load() must give back the span reached so far, neither the first page nor
                    // the whole archive, or the next fetchMore() would go on from another place.
                    const std::string paged = describe(model->sections(), zone);
                    model->load();
                    EXPECT_EQ(describe(model->sections(), zone), paged);
                }
            }
            EXPECT_FALSE(model->canFetchMore());
            EXPECT_EQ(describe(model->sections(), zone), whole);
            // Read again after a change, the list keeps what it had reached.
            model->load();
            EXPECT_EQ(describe(model->sections(), zone), whole);
        }
}

TEST_F(ArchiveFixture, AReloadKeepsThePlaceTheListHadReachedAndTakesInNewFeeds) {
    // Adding 10 keeps the minutes at two digits, from 10:11 to 10:20, so a larger id is also the
    // later tab.
    for (int id = 1; id <= 10; ++id) {
        tab(id, std::nullopt, ("2026-03-05 10:" + std::to_string(10 + id)).c_str());
    }
    model->pageSize = 3;
    model->loadFirstPage();
    model->fetchMore();
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-10 t-9 t-8 t-7 t-6 t-5");
    tab(11, std::nullopt, "2026-03-05 10:30");
    sql("UPDATE tab_record SET deletedAt = '2026-03-05 11:00:00.000' WHERE id = 7");
    // Tab 11 comes in at the top and tab 7 drops out, and the list still ends at tab 5, the place
    // two pages of three had reached. Only loadFirstPage() goes back to a single page.
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-11 t-10 t-9 t-8 t-6 t-5");
    model->loadFirstPage();
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-11 t-10 t-9");
}

TEST_F(ArchiveFixture, AChangedTimeZoneRegroupsOnTheNextLoad) {
    // 23:30 in Berlin on the 4th is already the 5th in Tokyo.
    tab(1, std::nullopt, "2026-03-04 23:30");
    tab(2, std::nullopt, "2026-03-04 12:00");
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), "03-04: t-1 t-2");
    const std::string berlinId = model->sections().front().id;

    // The model picks up the changed zone with the next load. The other tab, at noon in Berlin, is
    // 20:00 in Tokyo and stays on the 4th.
    zone = QTimeZone(QByteArrayLiteral("Asia/Tokyo"));
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-1 | 03-04: t-2");
    // Both ids stand for the 4th of March, but that day starts eight hours earlier in Tokyo, so
    // the seconds in the id differ. An id remembered from before the change does not name the new
    // section.
    EXPECT_NE(model->sections().back().id, berlinId);
}

TEST_F(ArchiveFixture, AFailedReadShowsAnEmptyArchive) {
    tab(1, std::nullopt, "2026-03-05 10:00");
    image(1, "2026-03-05 10:00");
    // Tabs and images fail independently: losing one table empties only its own part of the list.
    // The second drop then leaves nothing, and the count falls to zero instead of keeping its last
    // value.
    sql("DROP TABLE tab_record");
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), "03-05: ic[1]") << "images still show";
    sql("DROP TABLE image_record");
    model->load();
    EXPECT_TRUE(model->sections().empty());
    EXPECT_EQ(model->totalCount(), 0);
}

// --- Actions

TEST_F(ArchiveFixture, ReopenOpensTheTabAndMovesItToTheTrash) {
    tab(1, std::nullopt, "2026-03-05 10:00", "Kept");
    tab(2, std::nullopt, "2026-03-05 10:01", "Reopened", "example.com",
        "https://example.com/a?b=1");
    model->load();
    QSignalSpy bar(model.get(), &ArchiveViewModel::actionReported);
    // Tab 2 is the newer of the two and therefore the first item.
    model->reopen(*model->sections()[0].items[0].singleTab());
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{QUrl("https://example.com/a?b=1")}));
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"tab_reopened"}));
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-1");
    EXPECT_EQ(model->trashCount(), 1);
    ASSERT_EQ(bar.count(), 1);
    // The report carries the text and a flag. The flag is true here because a tab moved to the
    // trash; it is false in the next test when nothing could be opened.
    EXPECT_EQ(bar[0][0].toString(), QString::fromUtf8("Reopened \u201CReopened\u201D"));
    EXPECT_TRUE(bar[0][1].toBool());
}

// The desktop turned a link down (no browser, no handler): the tab must not be lost for it.
TEST_F(ArchiveFixture, ATabTheDesktopWouldNotOpenStaysInTheList) {
    tab(1, 7, "2026-03-05 10:00", "first", "a.com", "https://a.com/1");
    tab(2, 7, "2026-03-05 10:01", "refused", "a.com", "https://a.com/refused");
    tab(3, 7, "2026-03-05 10:02", "third", "a.com", "https://a.com/3");
    // Refusal is decided by the path, so only tab 2 is turned down, however often it is tried.
    opener.refuses = [](const QUrl& url) { return url.path() == QLatin1String("/refused"); };
    model->load();
    QSignalSpy bar(model.get(), &ArchiveViewModel::actionReported);

    // The block is copied because the calls below regroup the sections, and restoreAll() still
    // needs all three tabs afterwards. They stand newest first, so block[1] is tab 2.
    const std::vector<TabRecord> block = model->sections()[0].items[0].session()->tabs;
    model->reopen(block[1]);
    EXPECT_EQ(model->totalCount(), 3);
    EXPECT_FALSE(model->canUndo());

    model->restoreAll(block);
    // The opener records refused links too: one from the reopen and three from the block. The
    // refusal in the middle does not stop tab 1 from being tried.
    EXPECT_EQ(opener.opened.size(), 4u);
    // Only the two tabs that opened go to the trash, and the report names the one left behind.
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-2");
    EXPECT_EQ(model->trashCount(), 2);

    // Nothing opened at all: nothing to undo, and the tab stays.
    model->restoreAll({*model->sections()[0].items[0].singleTab()});
    EXPECT_EQ(model->totalCount(), 1);

    // The three reports match the three calls above in order. Only the middle one opened anything,
    // and only it has the flag set.
    std::vector<std::pair<QString, bool>> said;
    for (const QList<QVariant>& report : bar) {
        said.emplace_back(report[0].toString(), report[1].toBool());
    }
    const QString refused = QString::fromUtf8("\u201Crefused\u201D");
    EXPECT_EQ(said, (std::vector<std::pair<QString, bool>>{
                        {QStringLiteral("Could not open ") + refused, false},
                        {QStringLiteral("Restored 2 tabs; could not open ") + refused, true},
                        {QStringLiteral("Could not open ") + refused, false},
                    }));
}

TEST_F(ArchiveFixture, AnAddressThatDoesNotParseIsNeitherOpenedNorForgotten) {
    for (const char* url : {"", "http://exa mple.com/", "http://[broken/"}) {
        TabRecord record = tab(1, std::nullopt, "2026-03-05 10:00", "T", "example.com", "x");
        // The stored row and the record passed to reopen() get the same address, so the outcome is
        // the same whichever of the two the model goes by.
        sql("UPDATE tab_record SET url = '" + std::string(url) + "'");
        record.url = url;
        model->load();
        model->reopen(record);
        EXPECT_TRUE(opener.opened.empty()) << url;
        // No event either: a reopening is counted only when something was handed to the opener.
        EXPECT_TRUE(analytics.events.empty()) << url;
        EXPECT_EQ(model->totalCount(), 1) << url;
        // Each round stores tab 1 afresh, so the row of this round has to go before the next.
        sql("DELETE FROM tab_record");
    }
}

TEST_F(ArchiveFixture, RestoringABlockSkipsOnlyTheTabThatDoesNotParse) {
    tab(1, 7, "2026-03-05 10:00", "first", "a.com", "https://a.com/1");
    tab(2, 7, "2026-03-05 10:01", "broken", "a.com", "https://a.com/x");
    tab(3, 7, "2026-03-05 10:02", "third", "a.com", "https://a.com/3");
    sql("UPDATE tab_record SET url = 'http://bad host/' WHERE id = 2");
    model->load();
    QSignalSpy loads(model.get(), &ArchiveViewModel::sectionsChanged);
    model->restoreAll(model->sections()[0].items[0].session()->tabs);
    // Tabs are opened in the order of the list, newest first. The whole block makes one event and
    // one change of the sections, not one for each tab.
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{QUrl("https://a.com/3"), QUrl("https://a.com/1")}));
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"session_restored"}));
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-2");
}

TEST_F(ArchiveFixture, DeletingForgetsWithoutOpening) {
    const TabRecord gone = tab(1, std::nullopt, "2026-03-05 10:00");
    tab(2, std::nullopt, "2026-03-05 10:01");
    model->load();
    model->deleteTab(gone);
    // A row already gone: nothing to delete, and the load shows what is there.
    model->deleteTab(gone);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"tab_deleted", "tab_deleted"}));
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-2");
}

TEST_F(ArchiveFixture, DeletingAnImageKeepsItsCopyWhileItIsInTheTrash) {
    std::filesystem::create_directories(dir.path() / "Images");
    const ImageRecord kept = image(1, "2026-03-05 10:00", "Images/kept.png");
    const ImageRecord gone = image(2, "2026-03-05 10:01", "Images/gone.png");
    // No file is written for this one. Its row must go to the trash like the other, so deleting
    // cannot depend on the copy being there.
    const ImageRecord removedByHand = image(3, "2026-03-05 10:02", "Images/missing.png");
    std::ofstream(dir.path() / "Images/kept.png") << "k";
    std::ofstream(dir.path() / "Images/gone.png") << "g";
    model->load();

    model->deleteImage(gone);
    model->deleteImage(removedByHand);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Images/gone.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Images/kept.png"));
    EXPECT_EQ(model->trashCount(), 2);
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"image_deleted", "image_deleted"}));
    EXPECT_EQ(describe(model->sections(), zone), "03-05: ic[1]");
}

TEST_F(ArchiveFixture, AStoredPathLeadingOutOfTheDataDirectoryIsNeverTouched) {
    // The file lies beside the data directory, not in it, and takes its name from that directory
    // so that it does not clash with other files there.
    const std::filesystem::path outside =
        dir.path().parent_path() / (dir.path().filename().string() + "-outside.txt");
    std::ofstream(outside) << "precious";
    std::vector<QUrl> previews;
    model->onPreviewImage = [&](const QUrl& file) { previews.push_back(file); };
    // Three ways out: a relative path that climbs at once, an absolute path, and one that starts
    // in Images and climbs from there. Looking only at how the path begins would let the last one
    // through.
    for (const std::string& path :
         {"../" + outside.filename().string(), outside.string(), std::string("Images/../../x")}) {
        const ImageRecord record = image(1, "2026-03-05 10:00", path);
        model->load();
        model->previewImage(record);
        model->deleteImage(record);
        EXPECT_TRUE(std::filesystem::exists(outside)) << path;
        EXPECT_EQ(model->totalCount(), 0) << "the row still goes: " << path;
        // Deleting alone proves little, since a copy stays on disk while its row is in the trash,
        // so the file is checked again once the trash is emptied. Emptying also clears the row
        // before the next round stores image 1 again.
        model->emptyTrash();
        EXPECT_TRUE(std::filesystem::exists(outside)) << path;
    }
    EXPECT_TRUE(previews.empty());
    std::filesystem::remove(outside);
}

TEST_F(ArchiveFixture, PreviewHandsOverTheStoredCopy) {
    const ImageRecord record = image(1, "2026-03-05 10:00", "Images/A.png");
    model->previewImage(record);  // no one listening: nothing happens
    std::vector<QUrl> previews;
    // The callback may be set at any time after the model exists. It receives a full file URL, the
    // data directory joined with the relative path from the row.
    model->onPreviewImage = [&](const QUrl& file) { previews.push_back(file); };
    model->previewImage(record);
    EXPECT_EQ(previews, (std::vector<QUrl>{QUrl::fromLocalFile(
                            QString::fromStdString((dir.path() / "Images/A.png").string()))}));
}

TEST_F(ArchiveFixture, EveryFeedReloadsOnTheNextTurn) {
    NotificationCenter centre;
    // Observing comes before the deliveries, and the spy is set up before them too, so no load can
    // slip past the count.
    model->observe(centre);
    QSignalSpy loads(model.get(), &ArchiveViewModel::sectionsChanged);
    tab(1, std::nullopt, "2026-03-05 10:00");
    centre.deliver(QStringLiteral("com.grubble.didFeedTab"));
    centre.deliver(QStringLiteral("com.grubble.didFeedBatch"), QStringLiteral("3"));
    centre.deliver(QStringLiteral("com.grubble.didFeedImage"));
    EXPECT_EQ(loads.count(), 0) << "not inside the handler";
    // The handlers only queue their loads, and this turn of the event loop runs them. The batch
    // notification carries "3" but still causes a single load, which makes three in all.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads.count(), 3) << "one load per notification";
    EXPECT_EQ(model->totalCount(), 1);
}

// A feed counts only what was stored since the last count; the count line must still agree
// with a count of the whole archive through feeds, the app's own deletes and undos, and rows
// that arrive already in the trash.
TEST_F(ArchiveFixture, AFeedsCountAddsWhatWasStoredSinceAndAgreesWithAWholeCount) {
    tab(1, std::nullopt, "2026-03-05 10:00");
    image(1, "2026-03-05 10:01");
    model->load();
    // Each step writes rows, asks for a reload as a feed does and lets the queued load run. The
    // model's running count is then held against a fresh count from the store, so any drift shows
    // up at the step that caused it.
    const auto fed = [&](const std::function<void()>& write) {
        write();
        model->reload();
        QCoreApplication::processEvents();
        EXPECT_EQ(model->totalCount(), store->listedCount().value());
    };
    fed([&] {
        tab(2, std::nullopt, "2026-03-05 10:02");
        tab(3, std::nullopt, "2026-03-04 09:00");  // older than what is shown
        image(2, "2026-03-05 10:03");
    });
    EXPECT_EQ(model->totalCount(), 5);
    // Picks the first single tab of the newest day, which is tab 2, passing over the image cluster
    // ahead of it. The pointer leads into the model's sections and is not used after the delete,
    // which regroups them.
    const TabRecord* shown = nullptr;
    for (const DayItem& item : model->sections()[0].items) {
        shown = shown ? shown : item.singleTab();
    }
    ASSERT_NE(shown, nullptr);
    model->deleteTab(*shown);
    EXPECT_EQ(model->totalCount(), 4);
    fed([&] {
        tab(4, std::nullopt, "2026-03-05 10:04");
        tab(5, std::nullopt, "2026-03-05 10:05");
        // Tab 5 is already in the trash when the feed is counted, so of the two new rows only tab
        // 4 may add to the total: 4 becomes 5.
        sql("UPDATE tab_record SET deletedAt = '2026-03-05 10:06:00.000' WHERE id = 5");
    });
    EXPECT_EQ(model->totalCount(), 5);
    model->undo();
    // A feed that stored nothing must leave the count as it is. The undo brought tab 2 back, which
    // makes four tabs and two images; counting it again here would give 7.
    fed([] {});
    EXPECT_EQ(model->totalCount(), 6);
}

}  // namespace
}  // namespace grubble::testing
