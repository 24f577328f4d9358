/*
 * Checks Markdown import at two levels: the function that finds links within one line, and the
 * full reader that sorts those links into groups by heading. The line cases fix what counts as a
 * link and how its title and URL are unescaped. The document cases fix which links end up
 * together, and the last test covers refused input and very long lines.
 */
#include "transfer/MarkdownReader.h"

#include <gtest/gtest.h>

#include "ReaderTesting.h"

namespace grubble {
namespace {

using namespace grubble::testing;

StoreResult<ImportBatch> readMarkdown(std::string_view text) {
    return readAs(ImportFormat::markdown, text, "tabs.md");
}

TEST(MarkdownReaderTest, FindsLinksInALine) {
    struct Case {
        const char* line;
        std::vector<std::pair<std::string, std::string>> links;  // title, url
    };
    // Only escaped brackets, parentheses and backslashes are undone, so "\*" keeps its backslash.
    // Parentheses in a URL must balance: in "Foo_(bar))" the first ')' closes the inner pair and
    // the second ends the link. After a space only a quoted or parenthesised title may follow,
    // which is why "(x:1 y)" is no link. Images are passed over, but one inside a link's text
    // stays there as plain text. An empty URL is still reported here; the full reader drops it.
    const Case cases[] = {
        {"- [Title](https://a.example/)", {{"Title", "https://a.example/"}}},
        {"See [one](a:1) and [two](b:2).", {{"one", "a:1"}, {"two", "b:2"}}},
        {"[Foo (bar)](https://en.wikipedia.org/wiki/Foo_(bar))",
         {{"Foo (bar)", "https://en.wikipedia.org/wiki/Foo_(bar)"}}},
        {R"([a \[b\] \(c\) d\\e](https://a.example/))", {{"a [b] (c) d\\e", "https://a.example/"}}},
        {R"([keeps \* other escapes](x:1))", {{"keeps \\* other escapes", "x:1"}}},
        {"[[Draft] plan](x:1)", {{"[Draft] plan", "x:1"}}},
        {"[t](<https://a.example/with space>)", {{"t", "https://a.example/with space"}}},
        {"[t](https://a.example/ \"Link title\")", {{"t", "https://a.example/"}}},
        {"[t](https://a.example/ 'single')", {{"t", "https://a.example/"}}},
        {"[t](https://a.example/ (paren))", {{"t", "https://a.example/"}}},
        {R"([t](https://a.example/a\)b))", {{"t", "https://a.example/a)b"}}},
        {"[  spaced  ](  x:1  )", {{"spaced", "x:1"}}},
        {"[](x:1)", {{"", "x:1"}}},
        {"[no url]()", {{"no url", ""}}},
        {"![image](https://a.example/i.png) and [link](x:1)", {{"link", "x:1"}}},
        {"[![badge](https://a.example/b.svg)](https://a.example/)",
         {{"![badge](https://a.example/b.svg)", "https://a.example/"}}},
        {"[javascript](javascript:alert(1))", {{"javascript", "javascript:alert(1)"}}},
        {"not a link: [text] (x:1), [text](x:1 y), [open(x:1)", {}},
        {"[unclosed](x:1", {}},
        {"[t](x:1 \"unclosed title)", {}},
        {R"(\[escaped](x:1))", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::pair<std::string, std::string>> found;
        // Collected as pairs so that one comparison covers number, order, titles and URLs.
        for (const auto& link : markdownLinks(c.line)) {
            found.emplace_back(link.title, link.url);
        }
        EXPECT_EQ(found, c.links);
    }
}

TEST(MarkdownReaderTest, GroupsByHeadingsAndContainers) {
    struct Case {
        const char* name;
        const char* text;
        GroupUrls groups;
    };
    // A heading with a deeper one beneath it is a container, and each link directly under it
    // becomes a group of its own; links under any other heading stay together. So Tuesday's l:1
    // and l:2 come back apart, while s:1 and s:2 share a group. Monday has no deeper heading, so
    // m:1 and m:2 are joined. Depth is relative: "####" right under "##" is enough to make a
    // container.
    const Case cases[] = {
        {"as Grubble writes it: day headings over session headings",
         "# Tuesday, March 5, 2024\n\n- [lone 1](l:1)\n- [lone 2](l:2)\n\n"
         "## 2 tabs \xC2\xB7 14:05\n\n- [a](s:1)\n- [b](s:2)\n\n## 1 tab\n- [c](s:3)\n\n"
         "# Monday, March 4, 2024\n\n- [m](m:1)\n- [n](m:2)\n",
         {{"l:1"}, {"l:2"}, {"s:1", "s:2"}, {"s:3"}, {"m:1", "m:2"}}},
        {"links before any heading form one group",
         "[a](x:1)\n[b](x:2)\n# H\n[c](x:3)\n",
         {{"x:1", "x:2"}, {"x:3"}}},
        {"a container is any heading with deeper ones under it",
         "## A\n[a](x:1)\n#### B\n[b](x:2)\n[c](x:3)\n## C\n[d](x:4)\n[e](x:5)\n",
         {{"x:1"}, {"x:2", "x:3"}, {"x:4", "x:5"}}},
        {"a shallower heading ends deeper sections",
         "### A\n[a](x:1)\n[b](x:2)\n# B\n[c](x:3)\n",
         {{"x:1", "x:2"}, {"x:3"}}},
        {"links in a heading belong to it", "# [Day](x:0)\n## S\n[a](x:1)\n", {{"x:0"}, {"x:1"}}},
        {"'#tag', 7 hashes and indented code are not headings",
         "[a](x:1)\n#tag\n####### seven\n    # code\n[b](x:2)\n",
         {{"x:1", "x:2"}}},
        {"CRLF and empty headings", "#\r\n[a](x:1)\r\n[b](x:2)\r\n", {{"x:1", "x:2"}}},
        {"links without a URL are dropped; empty sections yield nothing",
         "# A\n[none]()\n# B\n\n# C\n[c](x:3)\n",
         {{"x:3"}}},
        {"no links at all", "# Notes\n\nNothing to see.\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readMarkdown(c.text);
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(urlsByGroup(batch.value()), c.groups);
        // Headings only shape the groups; their text must not turn a group into a named session.
        for (const auto& group : batch->groups) {
            EXPECT_FALSE(group.namedSession);
        }
    }
}

TEST(MarkdownReaderTest, RefusesEmptyAndBinaryAndStaysLinearOnHugeLines) {
    EXPECT_EQ(readMarkdown("").error(), "is empty");
    // The length of 4 takes in the NUL, which a plain C string would leave out.
    EXPECT_EQ(readMarkdown(std::string_view("# a\0", 4)).error(), "is not UTF-8 text");
    // The byte 0xFF never occurs in UTF-8.
    EXPECT_EQ(readMarkdown("[a](\xFF)").error(), "is not UTF-8 text");

    // One line in shapes that make a naive reader scan the rest of the line again at every
    // bracket: each must finish in one pass or a few. A quadratic reader never finishes even
    // the 10 MB ones.
    struct Case {
        std::string piece;
        size_t bytes;
        size_t links;
    };
    // The second piece is 9 bytes of link and 991 of filler, 1,000 in all, so 100,000,000 bytes
    // hold exactly 100,000 links. The other pieces open something that is never closed, or close
    // what was never opened, and so give none.
    const Case cases[] = {
        {"[", 100'000'000, 0},       {"[a](x:1) " + std::string(991, 'y'), 100'000'000, 100'000},
        {"[a](", 10'000'000, 0},     {"[a](x(", 10'000'000, 0},
        {"[a](x \"", 10'000'000, 0}, {"[a](<", 10'000'000, 0},
        {"](", 10'000'000, 0},
    };
    for (const Case& c : cases) {
        // Cut short so that a failure doesn't print the 1,000-byte piece.
        SCOPED_TRACE(c.piece.substr(0, 10));
        const std::string line = repeated(c.piece, c.bytes);
        const auto batch = readMarkdown(line);
        ASSERT_TRUE(batch.ok()) << batch.error();
        size_t links = 0;
        for (const auto& group : batch->groups) {
            links += group.tabs.size();
        }
        EXPECT_EQ(links, c.links);
    }
}

}  // namespace
}  // namespace grubble
