/*
 * Pins the exact text of the browser bookmark export. Each case names an archive state, a fixture
 * function that fills it (none for the empty archive) and the whole document expected, so a change
 * of indent, order or escaping shows as a difference. ADD_DATE values are Unix seconds, while
 * folder names and day borders follow a local clock one hour ahead of UTC.
 */
#include "transfer/BookmarkHtmlWriter.h"

#include "ExportFixture.h"

namespace grubble::testing {
namespace {

using BookmarkHtmlWriterTest = ExportFixture;

// Shared start of each expected document. An empty archive is this head plus the closing tag, so
// the outer list is opened even when nothing goes into it.
const std::string kHead =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- Grubble's archive: one folder per day, one per session inside it. -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n"
    "<DL><p>\n";

TEST_F(BookmarkHtmlWriterTest, FoldersPerDayAndSessionNewestFirst) {
    // Second 1709593200 is 23:00 UTC on March 4, which is local midnight of March 5, hence that
    // day's folder. In the last case one session crosses midnight: its 22:50 UTC tab falls on
    // March 4 and, alone there, gets a bare link, while the two later tabs get a folder counting
    // only themselves. The line break in the quoted title comes out as a space, and an empty title
    // leaves the link text empty.
    expectWritten(
        ExportFormat::html,
        {
            {"empty", nullptr, kHead + "</DL><p>\n"},
            {"two days", &ExportFixture::twoDays,
             kHead +
                 "    <DT><H3 ADD_DATE=\"1709593200\" GRUBBLE_DAY=\"true\">Mar 5, 2024</H3>\n"
                 "    <DL><p>\n"
                 "        <DT><H3 ADD_DATE=\"1709644800\">3 tabs \u00b7 2:20 PM</H3>\n"
                 "        <DL><p>\n"
                 "            <DT><A HREF=\"https://n.org/\" ADD_DATE=\"1709644800\">Newest</A>\n"
                 "            <DT><A HREF=\"https://w.org/Foo_(bar)\" ADD_DATE=\"1709637000\">"
                 "Q&amp;A &lt;b&gt; &quot;quoted&quot; [x] (y) | a,b line two \\ end</A>\n"
                 "            <DT><A HREF=\"https://c.org/?a=1&amp;b=2\" ADD_DATE=\"1709636400\">"
                 "Cr\u00e8me br\u00fbl\u00e9e \u2013 \u6771\u4eac</A>\n"
                 "        </DL><p>\n"
                 "        <DT><A HREF=\"https://lone.org/a b\" ADD_DATE=\"1709632800\"></A>\n"
                 "        <DT><H3 ADD_DATE=\"1709629500\">2 tabs \u00b7 10:05 AM</H3>\n"
                 "        <DL><p>\n"
                 "            <DT><A HREF=\"https://o.org/2\" ADD_DATE=\"1709629500\">Older "
                 "two</A>\n"
                 "            <DT><A HREF=\"https://o.org/1\" ADD_DATE=\"1709629200\">Older "
                 "one</A>\n"
                 "        </DL><p>\n"
                 "    </DL><p>\n"
                 "    <DT><H3 ADD_DATE=\"1709506800\" GRUBBLE_DAY=\"true\">Mar 4, 2024</H3>\n"
                 "    <DL><p>\n"
                 "        <DT><A HREF=\"https://a.org/\" ADD_DATE=\"1709539200\">Alpha</A>\n"
                 "    </DL><p>\n"
                 "</DL><p>\n"},
            {"over midnight, trash left out", &ExportFixture::overMidnight,
             kHead +
                 "    <DT><H3 ADD_DATE=\"1709593200\" GRUBBLE_DAY=\"true\">Mar 5, 2024</H3>\n"
                 "    <DL><p>\n"
                 "        <DT><H3 ADD_DATE=\"1709594400\">2 tabs \u00b7 12:20 AM</H3>\n"
                 "        <DL><p>\n"
                 "            <DT><A HREF=\"https://m.org/3\" ADD_DATE=\"1709594400\">Later</A>\n"
                 "            <DT><A HREF=\"https://m.org/2\" ADD_DATE=\"1709593800\">After</A>\n"
                 "        </DL><p>\n"
                 "    </DL><p>\n"
                 "    <DT><H3 ADD_DATE=\"1709506800\" GRUBBLE_DAY=\"true\">Mar 4, 2024</H3>\n"
                 "    <DL><p>\n"
                 "        <DT><A HREF=\"https://m.org/1\" ADD_DATE=\"1709592600\">Before</A>\n"
                 "    </DL><p>\n"
                 "</DL><p>\n"},
        });
}

}  // namespace
}  // namespace grubble::testing
