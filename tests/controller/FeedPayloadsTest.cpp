// The objects of the bridge's notifications, read as the handlers need them: malformed text
// never fails, it falls back.
#include "controller/FeedPayloads.h"

#include <gtest/gtest.h>

using namespace grubble;

// Feeds tables of good and malformed text to the two parsers and compares the optional results.
// Whole numbers are checked as plain text, tab lists as JSON objects; in both, nullopt means the
// input was refused.
TEST(FeedPayloadsTest, WholeNumbersAreASignAndDigitsAndNothingElseWithin64Bits) {
    // The limits are tested from both sides: 9223372036854775807 parses, while one more gives
    // nullopt instead of wrapping or clamping. Spaces are not trimmed, and a sign needs at least
    // one digit after it.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"12", 12},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"twelve", std::nullopt},
        {"１２", std::nullopt},  // full-width digits are not decimal digits here
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseWholeNumber(QString::fromUtf8(text)), expected) << text;
    }
}

TEST(FeedPayloadsTest, TabsLeftInAWindowNeedANonEmptyArrayOfWholeNumbers) {
    struct Case {
        const char* json;
        // When this is nullopt the whole payload must be refused, and `titles` is not compared.
        std::optional<QList<qint64>> ids;
        QStringList titles;
    };
    // One bad id refuses the whole list: [1,2.5] does not yield [1]. Even 1.0 is refused, though
    // its value is whole, and so is 18446744073709551615, which does not fit qint64. Titles are
    // more lenient: ["a",1] loses all its titles, but tab 5 is still returned.
    const Case cases[] = {
        {R"({"windowId":3,"remainingTabIds":[11,12],"remainingTitles":["a","b"]})",
         QList<qint64>{11, 12},
         {"a", "b"}},
        {R"({"remainingTabIds":[5]})", QList<qint64>{5}, {}},
        // Titles of another type are no titles; the tabs still count.
        {R"({"remainingTabIds":[5],"remainingTitles":"a"})", QList<qint64>{5}, {}},
        {R"({"remainingTabIds":[5],"remainingTitles":["a",1]})", QList<qint64>{5}, {}},
        {R"({"remainingTabIds":[]})", std::nullopt, {}},
        {R"({"remainingTabIds":[1,2.5]})", std::nullopt, {}},
        {R"({"remainingTabIds":[1.0]})", std::nullopt, {}},
        {R"({"remainingTabIds":["1"]})", std::nullopt, {}},
        {R"({"remainingTabIds":[18446744073709551615]})", std::nullopt, {}},
        {R"({"remainingTabIds":5})", std::nullopt, {}},
        {R"({"tabIds":[1]})", std::nullopt, {}},
        {R"([1,2])", std::nullopt, {}},
        {R"({"remainingTabIds":[1])", std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto left = parseTabsLeftInWindow(QString::fromUtf8(c.json));
        // Must stop the test on a mismatch, since `*c.ids` below is only valid when both sides
        // hold a value.
        ASSERT_EQ(left.has_value(), c.ids.has_value()) << c.json;
        if (left) {
            EXPECT_EQ(left->tabIds, *c.ids) << c.json;
            EXPECT_EQ(left->titles, c.titles) << c.json;
        }
    }
}
