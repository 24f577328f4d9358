/*
 * Feeds text to the link-lines reader and checks the links, titles and groups that come back, as
 * well as the errors for input it refuses. All tests go through one helper that hands the bytes to
 * the reader directly, so only the fixture case touches a file. Tables of small cases pin down the
 * splitting and grouping rules, and two huge single lines check that the work stays in proportion
 * to the input.
 */
#include "transfer/LinkLinesReader.h"

#include <gtest/gtest.h>

#include "ReaderTesting.h"

namespace grubble {
namespace {

using namespace grubble::testing;

StoreResult<ImportBatch> readText(std::string_view text) {
    return readAs(ImportFormat::linkLines, text, "tabs.txt");
}

TEST(LinkLinesReaderTest, ReadsLinesWithCrlfBarsAndBlankLineGroups) {
    const auto batch = readText(readerFixture("link-lines-crlf.txt"));
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_EQ(urlsByGroup(batch.value()),
              (GroupUrls{{"https://example.com/one", "https://example.com/two",
                          "https://example.com/bare"},
                         {"https://example.com/three", "https://example.com/a|b"},
                         {"javascript:alert(1)"}}));
    EXPECT_EQ(titles(batch.value()), (std::vector<std::string>{"One", "Two | with a bar", "",
                                                               "Three", "Pipe in URL", "Script"}));
    // The format has no dates, so the time must stay unset and not be filled with one made up by
    // the reader.
    for (const auto& group : batch->groups) {
        for (const auto& tab : group.tabs) {
            EXPECT_FALSE(tab.savedAt);
        }
    }
}

TEST(LinkLinesReaderTest, SplitsEachLineIntoUrlAndTitle) {
    struct Case {
        const char* line;
        const char* url;
        const char* title;
    };
    const Case cases[] = {
        {"https://a.example/ | Title", "https://a.example/", "Title"},
        {"  https://a.example/   |   Spaced title  ", "https://a.example/", "Spaced title"},
        {"https://a.example/ | ", "https://a.example/", ""},
        {"https://a.example/ | a | b | c", "https://a.example/", "a | b | c"},
        {"https://a.example/|No spaces", "https://a.example/", "No spaces"},
        {"https://a.example/|x|y", "https://a.example/", "x|y"},
        {"https://a.example/?q=a|b | Title", "https://a.example/?q=a|b", "Title"},
        {"https://a.example/", "https://a.example/", ""},
        {"mailto:someone@example.com | Mail", "mailto:someone@example.com", "Mail"},
        {"https://a.example/ ||| x", "https://a.example/ ||| x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto batch = readText(c.line);
        ASSERT_TRUE(batch.ok()) << batch.error();
        // Must stop the case on a mismatch, since the next line indexes the first tab of the first
        // group.
        ASSERT_EQ(urlsByGroup(batch.value()), (GroupUrls{{c.url}}));
        EXPECT_EQ(batch->groups[0].tabs[0].title, c.title);
    }
}

TEST(LinkLinesReaderTest, GroupsByBlankLinesAndSkipsOtherLines) {
    struct Case {
        const char* name;
        const char* text;
        GroupUrls groups;
    };
    const Case cases[] = {
        {"blank and whitespace lines part groups",
         "a:1\n\nb:2\n \t \nc:3\nd:4\n",
         {{"a:1"}, {"b:2"}, {"c:3", "d:4"}}},
        {"leading and trailing blank lines", "\n\n\na:1\n\n\n", {{"a:1"}}},
        {"a line without a scheme is neither link nor break",
         "a:1\nSome heading\nb:2\n1http://x\n-c:3\n",
         {{"a:1", "b:2"}}},
        {"no line break at the end", "a:1\r\nb:2", {{"a:1", "b:2"}}},
        {"only notes", "no links here\nnone at all\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readText(c.text);
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(urlsByGroup(batch.value()), c.groups);
    }
}

TEST(LinkLinesReaderTest, RefusesEmptyAndBinaryAndSurvivesOneHugeLine) {
    EXPECT_EQ(readText("").error(), "is empty");
    EXPECT_EQ(readText(" \r\n\r\n").error(), "is empty");
    EXPECT_EQ(readText(std::string_view("https://a\0b", 11)).error(), "is not UTF-8 text");
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
    EXPECT_EQ(readText("https://a.example/ | \xC3\x28").error(), "is not UTF-8 text");

    // 100 MB in one line, bars and spaces everywhere: one scan, however it is split.
    const std::string line = "https://x.example/" + repeated(" |x", 100'000'000);
    auto batch = readText(line);
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_EQ(batch->groups[0].tabs[0].url, line);  // no " | " and a space before the first '|'

    // Here no space stands before the first bar, so the split comes right after the first URL and
    // the rest of the line is left to the title.
    batch = readText(repeated("https://x.example/|", 100'000'000));
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_EQ(batch->groups[0].tabs[0].url, "https://x.example/");
}

}  // namespace
}  // namespace grubble
