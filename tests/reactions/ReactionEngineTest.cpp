#include "reactions/ReactionEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ScriptedRandom.h"
#include "TempDir.h"
#include "platform/RandomSource.h"
#include "shared/DataDirectory.h"
#include "store/DatabaseManager.h"

namespace grubble {

// Reaches the engine's line picking with tables no evaluation could hand it.
struct ReactionEngineTestAccess {
    static std::optional<ReactionEngine::Reaction> fire(ReactionEngine& engine,
                                                        ReactionEngine::Bucket bucket,
                                                        const std::vector<std::string>& lines) {
        return engine.fire(bucket, lines, Moment{});
    }
    // As if the quiet gap after the last reaction were over: lets a test draw many times at
    // one moment, each draw as the first feed after a long pause.
    static void endGap(ReactionEngine& engine) { engine.lastReactionAt_.reset(); }
};

namespace {

using namespace std::chrono_literals;
using Bucket = ReactionEngine::Bucket;
using Reaction = ReactionEngine::Reaction;

constexpr std::array kBuckets = {Bucket::firstTime, Bucket::repeatVisit, Bucket::pattern,
                                 Bucket::timeCallback, Bucket::playful};

const Moment kNewest = std::chrono::sys_days{std::chrono::March / 10 / 2024} + 12h;

const std::vector<std::string>& linesOf(Bucket bucket) {
    switch (bucket) {
        case Bucket::firstTime:
            return ReactionEngine::firstTimeLines;
        case Bucket::repeatVisit:
            return ReactionEngine::repeatLines;
        case Bucket::pattern:
            return ReactionEngine::patternLines;
        case Bucket::timeCallback:
            return ReactionEngine::timeCallbackLines;
        case Bucket::playful:
            break;
    }
    return ReactionEngine::playfulLines;
}

// Always answers the low end: every step that draws says yes.
class AlwaysLow : public RandomSource {
public:
    double uniform(double low, double) override { return low; }
};

// An earlier tab: its domain and how long before the newest tab it was saved.
struct Earlier {
    std::string domain;
    std::chrono::milliseconds before;
};

class ReactionEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = DatabaseManager::open(dir_.path(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened) << opened.error();
        store_ = std::move(opened.value());
    }

    void save(const std::string& domain, Moment savedAt) {
        TabRecord tab;
        tab.url = "https://" + domain + "/page";
        tab.title = "A page on " + domain;
        tab.domain = domain;
        tab.savedAt = savedAt;
        const auto inserted = store_->insert(tab);
        ASSERT_TRUE(inserted) << inserted.error();
    }

    // The earlier tabs, then the newest one, saved at kNewest.
    void saveHistory(const std::vector<Earlier>& earlier, const std::string& newest) {
        for (const Earlier& tab : earlier) {
            save(tab.domain, kNewest - tab.before);
        }
        save(newest, kNewest);
    }

    testing::TempDir dir_;
    std::unique_ptr<DatabaseManager> store_;
};

// ---- How often each kind of line comes, counted over many seeded draws ----

struct OddsCase {
    std::string name;
    std::vector<Earlier> earlier;
    std::string newest;
    // Chance of each bucket, in the order of kBuckets.
    std::array<double, 5> odds;
};

void PrintTo(const OddsCase& odds, std::ostream* os) {
    *os << odds.name;
}

std::vector<Earlier> repeated(const std::string& domain, int count,
                              std::chrono::milliseconds before) {
    return std::vector<Earlier>(count, Earlier{domain, before});
}

std::vector<Earlier> withFillers(std::vector<Earlier> oldest, int fillers) {
    for (int i = 0; i < fillers; ++i) {
        oldest.push_back({"filler" + std::to_string(i) + ".org", std::chrono::minutes(50 - i)});
    }
    return oldest;
}

class ReactionOddsTest : public ReactionEngineTest,
                         public ::testing::WithParamInterface<OddsCase> {};

TEST_P(ReactionOddsTest, EachBucketComesAsOftenAsItShould) {
    const OddsCase& odds = GetParam();
    saveHistory(odds.earlier, odds.newest);

    StdRandomSource random(20240310);
    ReactionEngine engine(*store_, random);
    const Moment now = kNewest + 1min;

    constexpr int kDraws = 20000;
    std::array<int, 5> counts{};
    for (int i = 0; i < kDraws; ++i) {
        ReactionEngineTestAccess::endGap(engine);
        const auto reaction = engine.reactionForLatest(now);
        if (!reaction) {
            continue;
        }
        const auto& lines = linesOf(reaction->bucket);
        ASSERT_NE(std::find(lines.begin(), lines.end(), reaction->line), lines.end())
            << reaction->line << " is no " << ReactionEngine::bucketName(reaction->bucket)
            << " line";
        ++counts[static_cast<size_t>(reaction->bucket)];
    }

    for (size_t b = 0; b < kBuckets.size(); ++b) {
        const double expected = odds.odds[b];
        const double seen = double(counts[b]) / kDraws;
        // Five standard deviations: never off by chance, yet a wrong threshold shows (0.04
        // against 0.05 on the rarest expected bucket is seven apart).
        const double tolerance = 5 * std::sqrt(expected * (1 - expected) / kDraws);
        EXPECT_NEAR(seen, expected, tolerance) << ReactionEngine::bucketName(kBuckets[b]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Odds, ReactionOddsTest,
    ::testing::Values(
        // firstTime, repeatVisit, pattern, timeCallback, playful
        OddsCase{"FirstVisit", {{"other.org", 1h}}, "example.com", {0.1, 0, 0, 0, 0.9 * 0.04}},
        OddsCase{"FirstVisitToCommonSite",
                 {{"other.org", 1h}},
                 "github.com",
                 {0.1, 0, 0, 0, 0.9 * 0.04}},
        OddsCase{"SecondVisit", {{"example.com", 1h}}, "example.com", {0, 0.25, 0, 0, 0.03}},
        OddsCase{"ThirdVisit",
                 repeated("example.com", 2, 1h),
                 "example.com",
                 {0, 0.25, 0, 0, 0.75 * 0.04}},
        OddsCase{"FourthVisitIsAPattern",
                 repeated("example.com", 3, 1h),
                 "example.com",
                 {0, 0.6 * 0.25, 0.4, 0, 0.6 * 0.75 * 0.04}},
        // A common site repeated only ever gets the playful chance, even days later.
        OddsCase{
            "CommonSiteAgain", repeated("github.com", 3, 48h), "github.com", {0, 0, 0, 0, 0.04}},
        OddsCase{"BackAfterTwoDays",
                 {{"example.com", 48h}},
                 "example.com",
                 {0, 0.5 * 0.25, 0, 0.5, 0.5 * 0.75 * 0.04}},
        OddsCase{"PatternAfterTwoDays",
                 repeated("example.com", 3, 48h),
                 "example.com",
                 {0, 0.5 * 0.6 * 0.25, 0.5 * 0.4, 0.5, 0.5 * 0.6 * 0.75 * 0.04}},
        // `now` is a minute after the newest tab: this earlier one is exactly a day old then.
        OddsCase{"BackAfterExactlyOneDay",
                 {{"example.com", 24h - 1min}},
                 "example.com",
                 {0, 0.25, 0, 0, 0.75 * 0.04}},
        // The most recent earlier tab of the site decides how long it has been.
        OddsCase{"BackAfterAnHourSinceTheLastTime",
                 {{"example.com", 72h}, {"example.com", 1h}},
                 "example.com",
                 {0, 0.25, 0, 0, 0.75 * 0.04}},
        // The newest tab and 48 others leave the old visit as the 50th tab: still seen.
        OddsCase{"OldVisitIsFiftieth",
                 withFillers({{"example.com", 48h}}, 48),
                 "example.com",
                 {0, 0.5 * 0.25, 0, 0.5, 0.5 * 0.75 * 0.04}},
        // One more tab pushes it out of the 50 the engine looks at: a first visit again.
        OddsCase{"OldVisitIsFiftyFirst",
                 withFillers({{"example.com", 48h}}, 49),
                 "example.com",
                 {0.1, 0, 0, 0, 0.9 * 0.04}}),
    [](const auto& testCase) { return testCase.param.name; });

// ---- Which sites count as the same one ----

struct DomainCase {
    std::string name;
    std::string earlier;
    std::string newest;
    Bucket bucket;  // what a source that always says yes gets
};

void PrintTo(const DomainCase& domains, std::ostream* os) {
    *os << domains.name;
}

class ReactionDomainTest : public ReactionEngineTest,
                           public ::testing::WithParamInterface<DomainCase> {};

TEST_P(ReactionDomainTest, MatchesSitesRegardlessOfCaseAndLeadingWww) {
    saveHistory({{GetParam().earlier, 1h}}, GetParam().newest);
    AlwaysLow random;
    ReactionEngine engine(*store_, random);

    const auto reaction = engine.reactionForLatest(kNewest + 1min);
    ASSERT_TRUE(reaction);
    EXPECT_EQ(ReactionEngine::bucketName(reaction->bucket),
              std::string(ReactionEngine::bucketName(GetParam().bucket)));
}

INSTANTIATE_TEST_SUITE_P(
    Domains, ReactionDomainTest,
    ::testing::Values(
        DomainCase{"Same", "example.com", "example.com", Bucket::repeatVisit},
        DomainCase{"LetterCase", "Example.COM", "example.com", Bucket::repeatVisit},
        DomainCase{"LeadingWww", "www.example.com", "EXAMPLE.com", Bucket::repeatVisit},
        DomainCase{"LeadingUpperCaseWww", "example.com", "WWW.example.com", Bucket::repeatVisit},
        DomainCase{"WwwInTheMiddle", "blog.www.example.com", "blog.example.com", Bucket::firstTime},
        DomainCase{"OnlyOneWwwDropped", "www.www.example.com", "example.com", Bucket::firstTime},
        DomainCase{"OtherSite", "example.org", "example.com", Bucket::firstTime},
        // A common site is recognised after the same clean-up: only the playful line is left.
        DomainCase{"CommonSiteWithWww", "youtube.com", "WWW.YouTube.com", Bucket::playful},
        DomainCase{"OwnSite", "grubble.app", "www.grubble.app", Bucket::playful}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(ReactionEngineTest, CommonDomainsAreTwentySixLowerCaseHosts) {
    EXPECT_EQ(ReactionEngine::commonDomains.size(), 26u);
    for (const std::string& host : ReactionEngine::commonDomains) {
        EXPECT_FALSE(host.starts_with("www.")) << host;
        EXPECT_TRUE(std::none_of(host.begin(), host.end(), [](unsigned char c) {
            return std::isupper(c) || std::isspace(c);
        })) << host;
    }
    for (const char* host : {"grubble.app", "github.com", "youtube.com", "mail.google.com"}) {
        EXPECT_TRUE(ReactionEngine::commonDomains.contains(host)) << host;
    }
}

// ---- The quiet gap after a reaction ----

TEST_F(ReactionEngineTest, StaysQuietForSixSecondsAfterAReaction) {
    saveHistory({}, "example.com");
    testing::ScriptedRandom random;
    ReactionEngine engine(*store_, random);

    struct Step {
        const char* what;
        std::chrono::milliseconds now;  // the feed's moment, after the newest tab
        std::vector<double> fractions;
        bool speaks;
    };
    const std::vector<Step> steps = {
        {"a draw that says nothing starts no gap", 0s, {0.99, 0.99}, false},
        {"so the next feed may speak", 1s, {0, 0}, true},
        {"inside the gap", 6999ms, {0, 0}, false},
        {"the gap is over", 7s, {0, 0}, true},
        {"a feed long after", 60s, {0, 0}, true},
        {"inside its gap", 65s, {0, 0}, false},
        // The wall clock set back: no gap that would last until it catches up.
        {"a clock set back is no gap", 30s, {0, 0}, true},
    };
    for (const Step& step : steps) {
        random.fractions.assign(step.fractions.begin(), step.fractions.end());
        EXPECT_EQ(engine.reactionForLatest(kNewest + step.now).has_value(), step.speaks)
            << step.what;
    }
}

// ---- Never the same line twice ----

TEST_F(ReactionEngineTest, NeverSaysTheSameLineTwiceInARow) {
    saveHistory({{"example.com", 1h}}, "example.com");
    StdRandomSource random(7);
    ReactionEngine engine(*store_, random);

    std::vector<std::string> said;
    for (int i = 0; i < 3000; ++i) {
        ReactionEngineTestAccess::endGap(engine);
        if (auto reaction = engine.reactionForLatest(kNewest + 1min)) {
            said.push_back(reaction->line);
        }
    }
    ASSERT_GT(said.size(), 500u);
    for (size_t i = 1; i < said.size(); ++i) {
        ASSERT_NE(said[i], said[i - 1]) << "reaction " << i;
    }
    // Still every line of the table gets its turn.
    for (const std::string& line : ReactionEngine::repeatLines) {
        EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << line;
    }
}

TEST_F(ReactionEngineTest, PicksFromTablesOfOneOrNoLines) {
    saveHistory({}, "example.com");
    AlwaysLow random;
    ReactionEngine engine(*store_, random);

    // An empty table says nothing and starts no gap.
    EXPECT_FALSE(ReactionEngineTestAccess::fire(engine, Bucket::playful, {}));
    const auto first = engine.reactionForLatest(kNewest);
    ASSERT_TRUE(first);

    // The only line of a table is said even right after itself.
    const std::vector<std::string> only = {first->line};
    EXPECT_EQ(ReactionEngineTestAccess::fire(engine, Bucket::pattern, only),
              (Reaction{first->line, Bucket::pattern}));
    EXPECT_EQ(ReactionEngineTestAccess::fire(engine, Bucket::pattern, only),
              (Reaction{first->line, Bucket::pattern}));
}

// ---- Nothing to react to ----

TEST_F(ReactionEngineTest, StaysQuietWithNothingToReadOrAnUnreadableStore) {
    AlwaysLow random;
    ReactionEngine engine(*store_, random);
    EXPECT_FALSE(engine.reactionForLatest(kNewest)) << "empty store";

    saveHistory({}, "example.com");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_.path() / kDatabaseFileName).c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE tab_record", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ASSERT_FALSE(store_->recentTabs(50));
    EXPECT_FALSE(engine.reactionForLatest(kNewest)) << "store error";
}

// ---- Overlapping evaluations ----

// Answers a fixed fraction and notes whether two draws were ever in flight at once.
class OverlapProbe : public RandomSource {
public:
    explicit OverlapProbe(double fraction) : fraction_(fraction) {}
    double uniform(double low, double high) override {
        if (inside_.fetch_add(1) != 0) {
            overlapped = true;
        }
        ++draws;
        std::this_thread::yield();  // widens the window an unserialised caller would show in
        inside_.fetch_sub(1);
        return low + (high - low) * fraction_;
    }
    std::atomic<bool> overlapped = false;
    std::atomic<int> draws = 0;

private:
    const double fraction_;
    std::atomic<int> inside_ = 0;
};

TEST_F(ReactionEngineTest, OverlappingEvaluationsTakeTurns) {
    saveHistory({}, "example.com");
    constexpr int kThreads = 4;
    constexpr int kCalls = 150;

    // Each source says yes (0) or no (0.5) to every draw.
    for (const double fraction : {0.0, 0.5}) {
        OverlapProbe random(fraction);
        ReactionEngine engine(*store_, random);
        std::atomic<int> reactions = 0;
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < kCalls; ++i) {
                    if (engine.reactionForLatest(kNewest + 1s)) {
                        ++reactions;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // All of them fall inside one gap: whoever speaks first silences the rest.
        EXPECT_EQ(reactions.load(), fraction == 0.0 ? 1 : 0) << "fraction " << fraction;
        EXPECT_GT(random.draws.load(), 0);
        EXPECT_FALSE(random.overlapped.load()) << "fraction " << fraction;
    }
}

}  // namespace
}  // namespace grubble
