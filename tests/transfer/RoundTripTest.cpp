// Out and back in: an archive exported in each format and imported into an empty one gives
// back what that format carries, and a second import of the same file adds nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QLocale>
#include <QTimeZone>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "shared/SessionRule.h"
#include "store/DatabaseManager.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"

namespace grubble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Midnight UTC. The export below also uses UTC, so offsets under 24h fall on this day and those
// from 24h to 48h on the next.
const Moment kDay = Moment(std::chrono::sys_days(std::chrono::year(2026) / 3 / 5));

// What a format carries back, compared field by field.
struct Carries {
    bool dates = false;         // savedAt, to the second
    bool milliseconds = false;  // savedAt exactly
    bool sessions = false;      // which tabs share a session, and which stand alone
    bool details = false;       // domain, favicon, source browser, batch flag
};

// One tab reduced to what a format is expected to keep. Fields it doesn't carry stay at their
// defaults on both sides and so compare equal.
struct Row {
    std::string url;
    std::string title;
    Moment savedAt{};
    std::string details;
    // The URL alone is enough to order rows, because each seeded tab has its own id in it.
    bool operator<(const Row& other) const { return url < other.url; }
};

class RoundTripTest : public ::testing::Test {
protected:
    // Uses EXPECT because the ASSERT macros return without a value and don't compile in a function
    // that returns one.
    static std::unique_ptr<DatabaseManager> open(const fs::path& dir) {
        auto opened = DatabaseManager::open(dir, std::chrono::system_clock::now());
        EXPECT_TRUE(opened.ok()) << opened.error();
        return std::move(opened).value();
    }

    // Two days: sessions of three and two tabs, lone tabs between and around them, titles with
    // what each format must escape, one tab in the trash that must stay behind.
    void SetUp() override {
        source = open(dir.path() / "source");
        ASSERT_TRUE(
            source->pool()
                .write([&](sqlite3* db) -> StoreStatus {
                    int n = 0;
                    auto add = [&](Moment at, std::optional<int64_t> session, std::string title) {
                        TabRecord tab;
                        tab.url = "https://site" + std::to_string(n % 3) +
                                  ".example/page?id=" + std::to_string(n) + "&x=(y)";
                        tab.title = std::move(title);
                        tab.domain = "site" + std::to_string(n % 3) + ".example";
                        tab.faviconURL = "https://site.example/icon" + std::to_string(n) + ".png";
                        tab.savedAt = at;
                        tab.sourceBrowser = n % 2 ? "chrome" : "firefox";
                        tab.wasBatchSaved = session.has_value();
                        tab.sessionId = session;
                        ++n;
                        return insertTabRow(db, tab).has_value();
                    };
                    // The counts 3 and 2 match the tabs added to each session below.
                    const auto first = startSession(db, kDay + 9h, 3);
                    const auto second = startSession(db, kDay + 24h + 15h, 2);
                    // The chain stops at the first insert that fails, and the write then reports
                    // an error, so no test runs on a half-filled archive.
                    bool ok = add(kDay + 8h, {}, "Crème brûlée, \"the\" best | really") &&
                              add(kDay + 9h, first, "A & B <c> [d](e) \\ back") &&
                              add(kDay + 9h + 1min, first, "Second of three") &&
                              add(kDay + 9h + 2min, first, "Third of three") &&
                              add(kDay + 10h, {}, "Lone between") &&
                              add(kDay + 24h + 7h, {}, "Next morning, alone") &&
                              add(kDay + 24h + 15h, second, "Pair one") &&
                              add(kDay + 24h + 15h + 30s, second, "Pair two") &&
                              add(kDay + 24h + 20h, {}, "Evening, alone");
                    return ok ? StoreStatus{} : StoreError{"seed"};
                })
                .ok());
        // A tenth tab, deleted again at once. The export must leave it out, which is why nine is
        // the number expected later.
        TabRecord gone;
        gone.url = "https://trash.example/";
        gone.title = "In the trash";
        gone.savedAt = kDay + 11h;
        ASSERT_TRUE(source->deleteTab(source->insert(gone).value(), nowMoment()).ok());
    }

    static std::vector<Row> rows(DatabaseManager& store, const Carries& carries) {
        // The limit is well above the nine tabs, so none is cut off.
        std::vector<Row> found;
        const std::vector<TabRecord> tabs = store.recentTabs(100).value();
        // A session is told by the titles it holds, since ids differ between archives.
        std::map<int64_t, std::set<std::string>> sessions;
        // This pass has to finish first, since the next one needs the full set of titles of a
        // session for each of its tabs.
        for (const TabRecord& tab : tabs) {
            if (tab.sessionId) {
                sessions[*tab.sessionId].insert(tab.title);
            }
        }
        for (const TabRecord& tab : tabs) {
            Row row{tab.url, tab.title, {}, {}};
            if (carries.dates) {
                // Without milliseconds both sides are rounded down to the second: 09:01:30.500
                // becomes 09:01:30.
                row.savedAt = carries.milliseconds
                                  ? tab.savedAt
                                  : std::chrono::floor<std::chrono::seconds>(tab.savedAt);
            }
            if (carries.sessions) {
                std::string members = "alone";
                // A session of one tab counts as alone, so it makes no difference whether a lone
                // tab comes back without a session or in one of its own.
                if (tab.sessionId && sessions[*tab.sessionId].size() >= 2) {
                    members.clear();
                    // The set yields titles in sorted order, so the text doesn't depend on the
                    // order of the tabs. Both tabs of the second session get "Pair one;Pair two;".
                    for (const std::string& title : sessions[*tab.sessionId]) {
                        members += title + ";";
                    }
                }
                row.details += members;
            }
            if (carries.details) {
                row.details += "|" + tab.domain + "|" + tab.faviconURL.value_or("-") + "|" +
                               tab.sourceBrowser + "|" + std::to_string(tab.wasBatchSaved);
            }
            found.push_back(row);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Members are destroyed in reverse order, so the store goes before the directory it lives in.
    // Keep this one first.
    testing::TempDir dir;
    std::unique_ptr<DatabaseManager> source;
};

TEST_F(RoundTripTest, EveryFormatGivesBackWhatItCarriesAndOnlyOnce) {
    // Link lines carry no sessions because a day's lone tabs go out as one group: those of 07:00
    // and 20:00 on the second day can't be told from a session afterwards.
    struct Case {
        ExportFormat format;
        const char* file;
        Carries carries;
        // Text the format cannot hold as it was (a line break, say) is not in the fixture.
    } cases[] = {
        {ExportFormat::grubble, "all.json", {true, true, true, true}},
        {ExportFormat::html, "all.html", {true, false, true, false}},
        {ExportFormat::csv, "all.csv", {true, true, true, false}},
        {ExportFormat::markdown, "all.md", {false, false, false, false}},
        {ExportFormat::onetab, "all.txt", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExportRequest request;
        request.format = c.format;
        request.file = dir.path() / c.file;
        request.now = kDay + 72h;
        // Zone and locale are fixed so that day borders and date texts don't depend on the
        // machine.
        request.zone = QTimeZone::utc();
        request.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        std::ostringstream unused;
        const StoreResult<ExportSummary> written = exportArchive(*source, request, unused);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(written->tabs, 9);

        // Only the path is passed, not the format, so the import has to work out the format
        // itself.
        const StoreResult<ImportBatch> batch = readImportFile(*request.file);
        ASSERT_TRUE(batch.ok()) << batch.error();
        // A new store for each format, because the same tabs from an earlier round would be
        // skipped as already present.
        auto copy = open(dir.path() / (std::string("copy-") + c.file));
        const StoreResult<ImportCounts> counts = storeImport(*copy, batch.value(), kDay + 72h);
        ASSERT_TRUE(counts.ok()) << counts.error();
        EXPECT_EQ(counts->tabs, 9);
        EXPECT_EQ(counts->skipped, 0);

        const std::vector<Row> want = rows(*source, c.carries);
        const std::vector<Row> got = rows(*copy, c.carries);
        // Checked before the loop, which indexes both lists by the same position.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].url, want[i].url);
            EXPECT_EQ(got[i].title, want[i].title);
            EXPECT_EQ(got[i].savedAt, want[i].savedAt) << want[i].title;
            EXPECT_EQ(got[i].details, want[i].details) << want[i].title;
        }

        // The clock is a day further on than at the first import. Formats without dates must still
        // have their tabs recognised, so the match can't rest on the time of import.
        const StoreResult<ImportCounts> again = storeImport(*copy, batch.value(), kDay + 96h);
        ASSERT_TRUE(again.ok()) << again.error();
        EXPECT_EQ(again->tabs, 0);
        EXPECT_EQ(again->skipped, 9);
    }
}

}  // namespace
}  // namespace grubble
