/*
 * Pins the CSV export byte for byte: a header that is written even for an empty archive, then one
 * row per tab, newest first. Rows end in CRLF, dates are UTC with milliseconds, and a field is
 * quoted only when its content calls for it.
 */
#include "transfer/CsvWriter.h"

#include "ExportFixture.h"

namespace grubble::testing {
namespace {

using CsvWriterTest = ExportFixture;

TEST_F(CsvWriterTest, OneRowPerTabNewestFirstQuotedWhereNeeded) {
    const std::string header = "savedAt,title,url,domain,sessionId,sourceBrowser\r\n";
    // The domain column shows the stored value, example.org, and is not worked out from the URL. A
    // tab without a session leaves its field empty. In the last case all three tabs keep session 1
    // even though local midnight falls between them, because rows, unlike bookmark folders, are
    // not split by day.
    expectWritten(
        ExportFormat::csv,
        {
            {"empty", nullptr, header},
            // Dates are the database's text (UTC); a line break inside a quoted
            // field stays as it was.
            {"two days", &ExportFixture::twoDays,
             header + "2024-03-05 13:20:00.000,Newest,https://n.org/,example.org,2,chrome\r\n"
                      "2024-03-05 11:10:00.000,\"Q&A <b> \"\"quoted\"\" [x] (y) | a,b\n"
                      "line two \\ end\",https://w.org/Foo_(bar),example.org,2,chrome\r\n"
                      "2024-03-05 11:00:00.000,Cr\u00e8me br\u00fbl\u00e9e \u2013 \u6771\u4eac,"
                      "https://c.org/?a=1&b=2,example.org,2,chrome\r\n"
                      "2024-03-05 10:00:00.000,,https://lone.org/a b,example.org,,chrome\r\n"
                      "2024-03-05 09:05:00.000,Older two,https://o.org/2,example.org,1,chrome\r\n"
                      "2024-03-05 09:00:00.000,Older one,https://o.org/1,example.org,1,chrome\r\n"
                      "2024-03-04 08:00:00.000,Alpha,https://a.org/,example.org,,chrome\r\n"},
            {"over midnight, trash left out", &ExportFixture::overMidnight,
             header + "2024-03-04 23:20:00.000,Later,https://m.org/3,example.org,1,chrome\r\n"
                      "2024-03-04 23:10:00.000,After,https://m.org/2,example.org,1,chrome\r\n"
                      "2024-03-04 22:50:00.000,Before,https://m.org/1,example.org,1,chrome\r\n"},
        });
}

TEST_F(CsvWriterTest, FieldsWithCarriageReturnsOrQuotesAreQuoted) {
    // A lone CR forces quotes just as a line feed does, and inner quotes are doubled. Spaces at
    // the ends are written bare and unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"a\rb", "\"a\rb\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" padded ", " padded "},
    };
    for (const auto& [title, field] : cases) {
        // Each title gets an empty archive, so the expected text is the header and exactly one
        // row.
        freshArchive();
        // The fixture takes local time, one hour ahead of UTC, so 10:00 here is written as 09:00.
        tab("2024-03-05 10:00", title, "https://x.org/");
        EXPECT_EQ(written(ExportFormat::csv),
                  "savedAt,title,url,domain,sessionId,sourceBrowser\r\n"
                  "2024-03-05 09:00:00.000," +
                      field + ",https://x.org/,example.org,,chrome\r\n")
            << title;
    }
}

}  // namespace
}  // namespace grubble::testing
