#include "transfer/JsonGroupsReader.h"

#include <gtest/gtest.h>

#include "ReaderTesting.h"

namespace grubble {
namespace {

using namespace grubble::testing;

StoreResult<ImportBatch> readJson(std::string_view text) {
    return readAs(ImportFormat::jsonGroups, text, "groups.json");
}

TEST(JsonGroupsReaderTest, ReadsGroupsWithTheirTime) {
    // Spaces around addresses and titles are trimmed, and a title that is not text becomes empty.
    // Groups three and four hold no usable tab and vanish. The script link stays, since the
    // importer is what skips schemes.
    const auto batch = readJson(R"json([
        {"id": 1, "tabs": [{"url": " https://a.example/ ", "title": " A ", "pinned": true},
                           {"url": "https://b.example/", "favIconUrl": "x"}],
         "time": 1709647509123, "starred": false},
        {"tabs": [{"url": "javascript:void(0)", "title": 7}]},
        {"tabs": [], "time": 1},
        {"tabs": [{"title": "no url"}, {"url": 5}, {"url": ""}, "text", null]}
    ])json");
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_EQ(urlsByGroup(batch.value()),
              (GroupUrls{{"https://a.example/", "https://b.example/"}, {"javascript:void(0)"}}));
    EXPECT_EQ(titles(batch.value()), (std::vector<std::string>{"A", "", ""}));
    // The time is in milliseconds since 1970 and belongs to the group, so both of its tabs receive
    // it.
    const Moment time = unixSeconds(1709647509) + std::chrono::milliseconds(123);
    EXPECT_EQ(batch->groups[0].tabs[0].savedAt, time);
    EXPECT_EQ(batch->groups[0].tabs[1].savedAt, time);
    EXPECT_FALSE(batch->groups[1].tabs[0].savedAt);
    EXPECT_FALSE(batch->groups[0].namedSession);
}

TEST(JsonGroupsReaderTest, ReadsTimeOnlyFromNumbersADateCanHold) {
    struct Case {
        const char* time;
        std::optional<Moment> savedAt;
    };
    // Fractions of a millisecond are cut, so 123.9 gives 123, and -1000 is one second before 1970.
    // Text, null and numbers too large for a date leave the tab without a moment but do not refuse
    // the file.
    const Case cases[] = {
        {"1709647509123", unixSeconds(1709647509) + std::chrono::milliseconds(123)},
        {"1709647509123.9", unixSeconds(1709647509) + std::chrono::milliseconds(123)},
        {"0", unixSeconds(0)},
        {"-1000", unixSeconds(-1)},
        {"\"1709647509123\"", std::nullopt},
        {"null", std::nullopt},
        {"1e300", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"253402300800000", std::nullopt},  // the year 10000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const auto batch =
            readJson(std::string(R"([{"tabs": [{"url": "x:1"}], "time": )") + c.time + "}]");
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(batch->groups[0].tabs[0].savedAt, c.savedAt);
    }
}

TEST(JsonGroupsReaderTest, RefusesWhatIsNotAListOfGroups) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // The binary case passes its length of 3, since the zero byte would otherwise end the string
    // after the bracket. Groups are counted from 1 in messages, so a bad second entry is group 2.
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"binary", std::string("[\0]", 3), "is not UTF-8 text"},
        {"not JSON", "[{\"tabs\": [}", "is damaged: it is not valid JSON"},
        {"cut short", "[{\"tabs\": [{\"url\": \"x:1\"}]", "is damaged: it is not valid JSON"},
        {"an object at the top", "{\"tabs\": []}", "is damaged: it is not a list of groups"},
        {"a group that is not an object", "[{\"tabs\": []}, []]",
         "is damaged: group 2 is not an object"},
        {"tabs that are not a list", "[{\"tabs\": {\"url\": \"x:1\"}}]",
         "is damaged: group 1 has no list of tabs"},
        {"no tabs", "[{\"time\": 1}]", "is damaged: group 1 has no list of tabs"},
        {"nested 10,000 deep", std::string(10000, '[') + std::string(10000, ']'),
         "is damaged: it nests deeper than any such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readJson(c.text);
        ASSERT_FALSE(batch.ok());
        EXPECT_EQ(batch.error(), c.error);
    }
    // An empty list is valid and gives no groups, unlike empty text, which is refused above.
    const auto none = readJson("[]");
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_TRUE(none->groups.empty());
}

TEST(JsonGroupsReaderTest, ReadsOneHugeLine) {
    const std::string piece =
        R"({"tabs": [{"url": "x:1", "title": ")" + std::string(1000, 't') + R"("}], "time": 1},)";
    std::string text = "[" + repeated(piece, 100'000'000);
    text.back() = ']';
    const auto batch = readJson(text);
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_EQ(batch->groups.size(), (text.size() - 1) / piece.size());
}

}  // namespace
}  // namespace grubble
