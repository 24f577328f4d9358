/*
 * Feeds bookmark HTML to the import reader as strings and compares the groups, titles and dates
 * that come back. Three tests read whole fixture files; the table tests use small snippets that
 * each bend one thing, such as a quote, an entity or a missing closing tag. The grouping they rely
 * on is that links directly in an ordinary folder share a group, while a link outside a named
 * folder is a group by itself. The last two tests turn to input that must be refused and to input
 * of extreme size or depth.
 */
#include "transfer/BookmarkHtmlReader.h"

#include <gtest/gtest.h>

#include "ReaderTesting.h"

namespace grubble {
namespace {

using namespace grubble::testing;

// A string_view carries its length, so a std::string with a zero byte in it reaches the reader
// whole.
StoreResult<ImportBatch> readHtml(std::string_view html) {
    return readAs(ImportFormat::bookmarkHtml, html, "bookmarks.html");
}

TEST(BookmarkHtmlReaderTest, ReadsAFileAsFirefoxWritesIt) {
    const auto batch = readHtml(readerFixture("firefox-bookmarks.html"));
    ASSERT_TRUE(batch.ok()) << batch.error();
    // The top-level link alone; each folder's direct links together, a nested folder its own
    // group in the order the folders open; the empty folder nothing.
    EXPECT_EQ(urlsByGroup(batch.value()),
              (GroupUrls{{"https://www.mozilla.org/en-US/firefox/central/"},
                         {"https://example.com/search?q=tom&jerry", "https://example.org/second",
                          "javascript:void(document.title)"},
                         {"https://example.net/deep"},
                         {"place:sort=8&maxResults=10", "https://toolbar.example/"}}));
    // titles() runs through the groups in order without marking where one ends: seven titles for
    // groups of 1, 3, 1 and 2 links.
    EXPECT_EQ(
        titles(batch.value()),
        (std::vector<std::string>{
            "Getting Started", "Tom & Jerry <3 \"cartoons\" 'classic' \xE2\x98\xBA \xC2\xA0&copy;",
            "Second", "Bookmarklet", "Deep", "Most Visited", "Toolbar link"}));
    const ImportTab& first = batch->groups[0].tabs[0];
    EXPECT_EQ(first.savedAt, unixSeconds(1709647509));
    EXPECT_EQ(first.faviconURL, "https://www.mozilla.org/media/img/favicons/firefox/favicon.ico");
    // The reader leaves the domain and the browser empty instead of working them out from the
    // address or the file.
    EXPECT_EQ(first.domain, "");
    EXPECT_EQ(first.sourceBrowser, "");
    EXPECT_FALSE(batch->groups[1].tabs[1].savedAt);  // ADD_DATE="0"
    EXPECT_FALSE(batch->groups[2].tabs[0].savedAt);  // no ADD_DATE
    const ImportTab& toolbar = batch->groups[3].tabs[1];
    // This link's date carries milliseconds, and they must not be rounded away.
    EXPECT_EQ(toolbar.savedAt, unixSeconds(1709647509) + std::chrono::milliseconds(123));
    EXPECT_FALSE(toolbar.faviconURL);  // only an http(s) ICON_URI, never the ICON data
    // A bookmark folder is a group but not a session, so neither a session mark nor a session date
    // may be set on it.
    for (const auto& group : batch->groups) {
        EXPECT_FALSE(group.namedSession);
        EXPECT_FALSE(group.sessionCreatedAt);
    }
}

TEST(BookmarkHtmlReaderTest, ReadsAFileAsChromiumWritesIt) {
    const auto batch = readHtml(readerFixture("chromium-bookmarks.html"));
    ASSERT_TRUE(batch.ok()) << batch.error();
    // The address keeps its percent-encoding, caf%C3%A9, while the title checked below holds the
    // letter itself.
    EXPECT_EQ(urlsByGroup(batch.value()),
              (GroupUrls{{"https://www.chromium.org/", "https://example.com/caf%C3%A9"},
                         {"https://work.example/board", "https://work.example/wiki"},
                         {"chrome://settings/"}}));
    EXPECT_EQ(batch->groups[0].tabs[1].title, "Café \xE2\x80\x94 menu");
    EXPECT_EQ(batch->groups[1].tabs[1].savedAt, unixSeconds(1709647513));
    EXPECT_FALSE(batch->groups[0].tabs[0].faviconURL);
}

TEST(BookmarkHtmlReaderTest, ADayFolderHoldsLoneTabsAndItsSessionFolders) {
    const auto batch = readHtml(readerFixture("grubble-days.html"));
    ASSERT_TRUE(batch.ok()) << batch.error();
    // Links directly in a day folder are expected one to a group, unlike those in an ordinary
    // folder: lone1 and lone2 stay apart, while a and b share a session's group.
    EXPECT_EQ(urlsByGroup(batch.value()), (GroupUrls{{"https://a.example/", "https://b.example/"},
                                                     {"https://lone1.example/"},
                                                     {"https://lone2.example/"},
                                                     {"https://monday.example/"}}));
    EXPECT_EQ(batch->groups[2].tabs[0].savedAt, unixSeconds(1709650100));
}

TEST(BookmarkHtmlReaderTest, ToleratesHowTagsAndAttributesAreWritten) {
    struct Case {
        const char* name;
        const char* html;
        // The expected addresses are nested by group, the titles flat across all groups, so a
        // wrong split shows in the first and a wrong text in the second.
        GroupUrls groups;
        std::vector<std::string> titles;
    };
    // In the entity case &#65;&#x42;&#X43; becomes ABC. &#0; and &#99999999; name no usable
    // character and turn into U+FFFD, the bytes EF BF BD, while the nine digits of &#123456789;
    // are too long and stay as text, as does &amp without its semicolon. In the address, &amp; is
    // decoded but the bare &c=3 is kept. Blanks and line breaks at the ends of titles and
    // addresses are cut off.
    const Case cases[] = {
        {"lower case, single and unquoted values",
         "<dl><p><dt><h3>F</h3><dl><dt><a href='https://a.example/?q=\"x\"'>A</a>"
         "<dt><a HrEf=https://b.example/ add_date=1709647509>B</a></dl></dl>",
         {{"https://a.example/?q=\"x\"", "https://b.example/"}},
         {"A", "B"}},
        {"spaces around the equals sign and inside the value",
         "<DL><DT><A  HREF = \"  https://a.example/  \"  >  A title  </A></DL>",
         {{"https://a.example/"}},
         {"A title"}},
        {"no closing </A>: the text up to the next tag",
         "<DL><DT><H3>F</H3><DL><DT><A HREF=\"https://a.example/\">First\n"
         "<DT><A HREF=\"https://b.example/\">Last</DL></DL>",
         {{"https://a.example/", "https://b.example/"}},
         {"First", "Last"}},
        {"a link without a closing tag at the top level",
         "<DT><A HREF=\"https://a.example/\">First\n<DT><A HREF=\"https://b.example/\">Last\n",
         {{"https://a.example/"}, {"https://b.example/"}},
         {"First", "Last"}},
        {"entities: unknown, unterminated and overlong ones stay as written",
         "<A HREF=\"https://a.example/?a=1&amp;b=2&c=3\">&bogus; &amp &#65;&#x42;&#X43; &#0; "
         "&#99999999; &#123456789;</A>",
         {{"https://a.example/?a=1&b=2&c=3"}},
         {"&bogus; &amp ABC \xEF\xBF\xBD \xEF\xBF\xBD &#123456789;"}},
        {"a lone '<' in a title is text, comments are skipped",
         "<A HREF=\"https://a.example/\">1 < 2</A><!-- <A HREF=\"https://hidden/\">x</A> -->",
         {{"https://a.example/"}},
         {"1 < 2"}},
        {"links without an address are dropped, any scheme is kept",
         "<A>no href</A><A HREF=\"  \">blank</A><A HREF=\"data:text/html,hi\">data</A>"
         "<A HREF=\"about:blank\">about</A>",
         {{"data:text/html,hi"}, {"about:blank"}},
         {"data", "about"}},
        {"an <H3> without its <DL> is an empty folder",
         "<DL><DT><H3>Empty</H3><DT><A HREF=\"https://a.example/\">A</A>"
         "<DT><A HREF=\"https://b.example/\">B</A></DL>",
         {{"https://a.example/"}, {"https://b.example/"}},
         {"A", "B"}},
        {"a nameless <DL> inside a folder adds to that folder",
         "<DL><DT><H3>F</H3><DL><DT><A HREF=\"https://a.example/\">A</A><DL>"
         "<DT><A HREF=\"https://b.example/\">B</A></DL></DL></DL>",
         {{"https://a.example/", "https://b.example/"}},
         {"A", "B"}},
        {"stray </DL> and <P> are harmless",
         "</DL><p><A HREF=\"https://a.example/\">A</A></dl>",
         {{"https://a.example/"}},
         {"A"}},
        {"no links at all",
         "<!DOCTYPE NETSCAPE-Bookmark-file-1><H1>Bookmarks</H1><DL><p></DL><p>",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readHtml(c.html);
        // The case without links must succeed too: a bookmark file with nothing in it gives an
        // empty batch, not an error.
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(urlsByGroup(batch.value()), c.groups);
        EXPECT_EQ(titles(batch.value()), c.titles);
    }
}

TEST(BookmarkHtmlReaderTest, ReadsAddDateInSecondsMillisecondsOrMicroseconds) {
    struct Case {
        const char* addDate;
        // Nothing here means the link is still imported, only without a time.
        std::optional<Moment> savedAt;
    };
    // The size of the number picks the unit. 1709647509 is seconds; 1709647509123 is milliseconds,
    // so 123 ms past the same second; 1709647509123456 is microseconds, and its last 456 are
    // dropped. At the border, 100000000000 is still seconds, while one more is read as
    // milliseconds and lands in 1973. Zero, a sign, a letter, a fraction or more digits than fit
    // give no date.
    const Case cases[] = {
        {"1709647509", unixSeconds(1709647509)},
        {" 1709647509 ", unixSeconds(1709647509)},
        {"1709647509123", unixSeconds(1709647509) + std::chrono::milliseconds(123)},
        {"1709647509123456", unixSeconds(1709647509) + std::chrono::milliseconds(123)},
        {"100000000000", unixSeconds(100000000000)},  // the largest taken as seconds
        {"100000000001", Moment{std::chrono::milliseconds(100000000001)}},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"12ab", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addDate);
        // The value is put between quotes, so the empty case is an attribute that is present but
        // blank, not a missing one.
        const auto batch = readHtml(std::string("<A HREF=\"https://a.example/\" ADD_DATE=\"") +
                                    c.addDate + "\">A</A>");
        ASSERT_TRUE(batch.ok()) << batch.error();
        // Checked before groups[0] is touched, and it shows that a bad date does not drop the
        // link.
        ASSERT_EQ(batch->groups.size(), 1u);
        EXPECT_EQ(batch->groups[0].tabs[0].savedAt, c.savedAt);
    }
}

TEST(BookmarkHtmlReaderTest, RefusesWhatIsNotAWholeBookmarkFile) {
    const std::string firefox = readerFixture("firefox-bookmarks.html");
    struct Case {
        const char* name;
        // A std::string, not a char pointer: the binary case holds a zero byte, and its length of
        // 6 is given so that the four characters of <DL> and both bytes after them are kept.
        std::string bytes;
        const char* error;
    };
    // The two cuts depend on text in the fixture: if it were not found, substr would return the
    // whole file, which reads without error, and the case would fail. The second cut falls four
    // characters before favicon.ico, inside a tag; the error still names the folder, because that
    // is what remains open at the end. In the Latin-1 case the lone byte E9 before a '<' is not
    // valid UTF-8.
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"only a BOM and blank lines", "\xEF\xBB\xBF\n\n", "is empty"},
        {"binary", std::string("<DL>\0\x01", 6), "is not UTF-8 text"},
        {"Latin-1", "<A HREF=\"https://a.example/\">caf\xE9</A>", "is not UTF-8 text"},
        {"cut inside a folder", firefox.substr(0, firefox.find("<DT><A HREF=\"place:")),
         "is damaged: the file ends inside a folder"},
        {"cut inside a tag", firefox.substr(0, firefox.find("favicon.ico") - 4),
         "is damaged: the file ends inside a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readHtml(c.bytes);
        ASSERT_FALSE(batch.ok());
        EXPECT_EQ(batch.error(), c.error);
    }
}

TEST(BookmarkHtmlReaderTest, SurvivesHostileShapes) {
    // 10,000 folders deep, each holding one link: no recursion, and every folder its group.
    std::string deep = "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL>";
    constexpr int kDepth = 10000;
    for (int i = 0; i < kDepth; ++i) {
        // Each folder opens inside the one before, and none is closed here, so link number i lies
        // i + 1 named folders deep.
        deep +=
            "<DT><H3>f</H3><DL><DT><A HREF=\"https://x.example/" + std::to_string(i) + "\">x</A>";
    }
    // One more closing tag than kDepth, for the outermost <DL> opened before the loop.
    for (int i = 0; i <= kDepth; ++i) {
        deep += "</DL>";
    }
    auto batch = readHtml(deep);
    ASSERT_TRUE(batch.ok()) << batch.error();
    ASSERT_EQ(batch->groups.size(), static_cast<size_t>(kDepth));
    // Groups follow the order in which folders open, so the last one is the deepest folder, with
    // link 9999.
    EXPECT_EQ(batch->groups.back().tabs[0].url, "https://x.example/9999");

    // One line of 100 MB: links and a title that never ends.
    const std::string piece =
        "<DT><A HREF=\"https://x.example/\" ADD_DATE=\"1\" "
        "ICON=\"data:image/png;base64," +
        std::string(950, 'A') + "\">t</A>";
    // A piece is a little over 1,000 bytes, nearly all of it icon data, so the line holds about
    // 97,000 links.
    const std::string line = repeated(piece, 100'000'000);
    batch = readHtml(line);
    ASSERT_TRUE(batch.ok()) << batch.error();
    // The links stand outside any folder, so each is a group and the count is the number of whole
    // pieces.
    EXPECT_EQ(batch->groups.size(), line.size() / piece.size());

    batch = readHtml("<A HREF=\"https://x.example/\">" + std::string(100'000'000, 'a'));
    ASSERT_TRUE(batch.ok()) << batch.error();
    // The title ends only with the input and is kept at its full length, neither cut nor refused.
    EXPECT_EQ(batch->groups[0].tabs[0].title.size(), 100'000'000u);

    // An attribute quote that never closes swallows the rest, as in a browser.
    batch = readHtml("<A HREF=\"https://x.example/" + std::string(100'000'000, '<'));
    ASSERT_TRUE(batch.ok()) << batch.error();
    // Each '<' is part of the open attribute value, so no tag begins and the link is never
    // completed. No folder is open either, so the result is an empty batch and not the error for a
    // damaged file.
    EXPECT_TRUE(batch->groups.empty());
}

}  // namespace
}  // namespace grubble
