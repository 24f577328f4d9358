/*
 * Checks how the format of an import file is told from its first bytes. An ordered list of rules
 * is tried and the first match decides, so the tests look at the order, the rule that matched and
 * the format that came out. A long table pairs accepted input with near misses for each rule;
 * further tests cover the limit on how much is read and real fixture files.
 */
#include "transfer/FormatSniffer.h"

#include <gtest/gtest.h>

#include "ReaderTesting.h"

namespace grubble {
namespace {

using namespace grubble::testing;

struct Case {
    const char* name;
    std::string head;
    const char* rule;  // the rule that decides; nullptr when none matches
    // Empty when the input is refused. That happens with no matching rule, but also with the
    // "binary data" rule, which matches in order to stop the later ones.
    std::optional<ImportFormat> format;
};

// Rule and format are checked apart, since the format alone cannot tell input that no rule knows
// from input refused as binary.
void expectSniffed(const Case& c) {
    SCOPED_TRACE(c.name);
    const SniffRule* rule = firstMatchingRule(c.head);
    // Both sides become strings because either pointer may be null, and a std::string must not be
    // built from a null pointer.
    EXPECT_EQ(rule ? std::string(rule->name) : std::string("none"),
              c.rule ? std::string(c.rule) : std::string("none"));
    EXPECT_EQ(sniffFormat(c.head), c.format);
}

constexpr auto kDatabase = ImportFormat::backupDatabase;
constexpr auto kGrubble = ImportFormat::grubbleJson;
constexpr auto kGroups = ImportFormat::jsonGroups;
constexpr auto kHtml = ImportFormat::bookmarkHtml;
constexpr auto kCsv = ImportFormat::csv;
constexpr auto kMarkdown = ImportFormat::markdown;
constexpr auto kText = ImportFormat::linkLines;

// The order is part of the behaviour: a SQLite header contains a NUL, so with "binary data" tried
// first a database would be refused.
TEST(FormatSnifferTest, TriesTheRulesInOrder) {
    std::vector<std::string> names;
    for (const SniffRule& rule : sniffRules()) {
        names.emplace_back(rule.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "SQLite database", "binary data", "Grubble archive", "JSON array",
                         "bookmark file", "CSV with a url column", "Markdown", "lines of links"}));
}

TEST(FormatSnifferTest, RecognisesEachFormatAndRefusesNearMisses) {
    // The length is given because the literal holds NULs, where the plain constructor would stop.
    // It is 16 bytes for the signature with its NUL and 4 more.
    const std::string sqliteHeader("SQLite format 3\0\x10\0\x02\x02", 20);
    // Grouped by the rule each case aims at. A BOM may stand before JSON or HTML, but a SQLite
    // header must be at the very start; after a BOM its NUL makes it binary. A UTF-8 character may
    // be incomplete at the end of the input, where the head may have cut it, but not earlier:
    // caf\xC3 passes and caf\xC3 followed by " ok" does not. Between Markdown and lines of links,
    // whichever kind of link comes first decides.
    const Case cases[] = {
        // 1. SQLite database
        {"SQLite header", sqliteHeader + std::string(100, '\0'), "SQLite database", kDatabase},
        {"SQLite without its NUL", "SQLite format 3 notes", nullptr, std::nullopt},
        {"SQLite header after a BOM", "\xEF\xBB\xBF" + sqliteHeader, "binary data", std::nullopt},
        // 2. binary data
        {"a NUL in text", std::string("https://a.example/\0", 19), "binary data", std::nullopt},
        {"Latin-1", "https://a.example/ | caf\xE9 au lait", "binary data", std::nullopt},
        {"a UTF-16 file", std::string("\xFF\xFEh\0t\0", 6), "binary data", std::nullopt},
        {"a character cut at the end of the head", "https://a.example/ | caf\xC3", "lines of links",
         kText},
        {"a character cut before the end", "https://a.example/ | caf\xC3 ok", "binary data",
         std::nullopt},
        {"a PNG", "\x89PNG\r\n\x1A\n", "binary data", std::nullopt},
        // 3. Grubble archive
        {"Grubble export", R"({"format": "grubble-archive", "version": 1, "tabs": []})",
         "Grubble archive", kGrubble},
        {"Grubble export, BOM and spaced key",
         "\xEF\xBB\xBF\n  {\n\"version\":1,\"format\" :\t\"grubble-archive\"", "Grubble archive",
         kGrubble},
        {"another format value", R"({"format": "grubble-archive-2"})", nullptr, std::nullopt},
        {"the value under another key", R"({"name": "grubble-archive"})", nullptr, std::nullopt},
        {"an object of another program", R"({"tabs": [{"url": "https://a.example/"}]})", nullptr,
         std::nullopt},
        // 4. JSON array
        {"groups", R"([{"tabs": [{"url": "https://a.example/"}], "time": 1}])", "JSON array",
         kGroups},
        {"an array after whitespace", "\r\n\t [ ]", "JSON array", kGroups},
        {"a Grubble archive inside an array", R"([{"format": "grubble-archive"}])", "JSON array",
         kGroups},
        // 5. bookmark file
        {"Netscape doctype", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META>", "bookmark file", kHtml},
        {"doctype in lower case after a BOM", "\xEF\xBB\xBF<!doctype netscape-bookmark-file-1>",
         "bookmark file", kHtml},
        {"HTML with a <DL>", "<html><body><DL><p>", "bookmark file", kHtml},
        {"HTML with a link", "<p>See <A  HREF=x>", nullptr, std::nullopt},
        {"HTML with a link, one space", "<p>See <a href=\"x\">", "bookmark file", kHtml},
        {"HTML without either", "<html><body><p>Hello</p>", nullptr, std::nullopt},
        {"a <dl> but not starting with '<'", "Notes <dl>", nullptr, std::nullopt},
        // 6. CSV with a url column
        {"Grubble CSV", "savedAt,title,url,domain,sessionId,sourceBrowser\r\n",
         "CSV with a url column", kCsv},
        {"quoted and spaced, any case", "\n\n \"Title\" , \" URL \"\nx", "CSV with a url column",
         kCsv},
        {"url alone", "url\nhttps://a.example/", "CSV with a url column", kCsv},
        {"urls is not url", "urls,title\nhttps://a.example/,A", nullptr, std::nullopt},
        {"url in the second line", "title,link\nurl,x", nullptr, std::nullopt},
        // 7. Markdown
        {"a heading", "# Tuesday\n\n- [A](https://a.example/)", "Markdown", kMarkdown},
        {"a deep heading alone", "###### Notes", "Markdown", kMarkdown},
        {"a link before any link line", "Reading list\n\n- [A](https://a.example/)\nhttps://b/",
         "Markdown", kMarkdown},
        {"a hashtag is no heading", "#tag\nplain words", nullptr, std::nullopt},
        {"seven hashes", "####### x", nullptr, std::nullopt},
        {"an image is no link", "![logo](https://a.example/l.png)", nullptr, std::nullopt},
        {"a link only after a link line", "https://a.example/ | A\n[B](https://b.example/)",
         "lines of links", kText},
        // 8. lines of links
        {"link lines with titles", "https://a.example/ | A\r\nhttps://b.example/ | B\r\n",
         "lines of links", kText},
        {"leading blank lines and a bare link", "\n\n   chrome://settings\n", "lines of links",
         kText},
        {"a scheme with + . -", "git+ssh.x-y://host/repo", "lines of links", kText},
        {"no scheme", "www.example.com | A", nullptr, std::nullopt},
        {"a digit first", "1password://x", nullptr, std::nullopt},
        // nothing
        {"empty", "", nullptr, std::nullopt},
        {"whitespace", " \n\t\r\n", nullptr, std::nullopt},
        {"a BOM alone", "\xEF\xBB\xBF", nullptr, std::nullopt},
        {"prose", "Dear diary, today I read nothing.", nullptr, std::nullopt},
    };
    // expectSniffed uses EXPECT checks, so one failing case does not hide the ones after it.
    for (const Case& c : cases) {
        expectSniffed(c);
    }
}

TEST(FormatSnifferTest, LooksAtNoMoreThanTheHead) {
    // The grubble key beyond 64 KiB is not seen; a NUL beyond it neither.
    const std::string padding(kSniffHeadBytes, ' ');
    // The brace and the padding already fill more than the head, so the key starts beyond it and
    // the visible part is just a brace and spaces.
    expectSniffed({"key past the head", "{" + padding + R"("format": "grubble-archive"})", nullptr,
                   std::nullopt});
    // The same NUL within the head would make this binary data, as the table above shows.
    expectSniffed({"NUL past the head", "https://a.example/" + padding + std::string(1, '\0'),
                   "lines of links", kText});
    // A multi-byte character the head cuts in two.
    std::string cut =
        "https://a.example/ | " + std::string(kSniffHeadBytes - 22, 'a') + "\xE2\x82\xAC";
    // The link and separator take 21 bytes and the filler kSniffHeadBytes - 22, so one byte of the
    // head is left. It holds the first of the character's three bytes, which must count as a cut
    // and not as binary data.
    expectSniffed({"character cut by the head", cut, "lines of links", kText});
}

TEST(FormatSnifferTest, NamesTheFixturesFormats) {
    // Whole files in place of short samples. The three HTML files have different sources but must
    // all come out as the same format.
    const std::pair<const char*, ImportFormat> fixtures[] = {
        {"firefox-bookmarks.html", kHtml},
        {"chromium-bookmarks.html", kHtml},
        {"grubble-days.html", kHtml},
        {"link-lines-crlf.txt", kText},
        {"export.csv", kCsv},
        {"grubble-archive.json", kGrubble},
    };
    for (const auto& [name, format] : fixtures) {
        SCOPED_TRACE(name);
        // Only the format is compared here, so a fixture may be recognised by whichever rule
        // yields it.
        EXPECT_EQ(sniffFormat(readerFixture(name)), format);
    }
}

}  // namespace
}  // namespace grubble
