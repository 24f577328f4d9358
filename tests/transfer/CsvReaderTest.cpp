/*
 * Feeds CSV text to the reader and checks the import batch it returns. Rows come back as groups:
 * rows sharing a session id form one group, and a row without one forms a group by itself. Small
 * tables then cover dates, headers, line ends and quoting, and the exact errors for text that is
 * refused. The last test gives it very long lines to show that its work grows evenly with size.
 */
#include "transfer/CsvReader.h"

#include <gtest/gtest.h>

#include "ReaderTesting.h"

namespace grubble {
namespace {

using namespace grubble::testing;

StoreResult<ImportBatch> readCsv(std::string_view text) {
    return readAs(ImportFormat::csv, text, "tabs.csv");
}

TEST(CsvReaderTest, ReadsGrubblesExportWithSessionsAndQuotedFields) {
    const auto batch = readCsv(readerFixture("export.csv"));
    ASSERT_TRUE(batch.ok()) << batch.error();
    // Session 7 gathers where its first row was; the row without a URL is dropped.
    EXPECT_EQ(urlsByGroup(batch.value()), (GroupUrls{{"https://a.example/", "https://b.example/"},
                                                     {"https://lone.example/"},
                                                     {"javascript:void(0)"}}));
    const ImportGroup& session = batch->groups[0];
    EXPECT_TRUE(session.namedSession);
    // The session takes its date from the earliest of its rows, 14:04:00.500, although the row
    // listed first was saved at 14:05:09.123.
    EXPECT_EQ(session.sessionCreatedAt, utc(2024, 3, 5, 14, 4, 0, 500));  // its earliest row
    EXPECT_EQ(session.tabs[0].title, "Commas, \"quotes\" and\r\na line break");
    EXPECT_EQ(session.tabs[0].savedAt, utc(2024, 3, 5, 14, 5, 9, 123));
    EXPECT_EQ(session.tabs[0].domain, "a.example");
    EXPECT_EQ(session.tabs[0].sourceBrowser, "chrome");
    EXPECT_FALSE(batch->groups[1].namedSession);
    EXPECT_EQ(batch->groups[1].tabs[0].sourceBrowser, "firefox");
    EXPECT_TRUE(batch->groups[2].namedSession);  // a named session even with one tab
}

TEST(CsvReaderTest, ReadsEveryDateForm) {
    struct Case {
        const char* text;
        std::optional<Moment> moment;
    };
    // An offset is subtracted to reach UTC: 16:05:09+02:00 and 09:35:09-0430 are both 14:05:09,
    // and 00:30 at +01:00 falls on the day before. Fractions are cut to milliseconds, so .1234567
    // gives 123 and .5 gives 500. Without an offset the time is taken as UTC. Hour 24, absent
    // seconds, text after the zone and bare numbers give no date.
    const Case cases[] = {
        {"2024-03-05 14:05:09.123", utc(2024, 3, 5, 14, 5, 9, 123)},
        {"2024-03-05T14:05:09Z", utc(2024, 3, 5, 14, 5, 9)},
        {"2024-03-05T14:05:09.123Z", utc(2024, 3, 5, 14, 5, 9, 123)},
        {"2024-03-05T14:05:09.1234567z", utc(2024, 3, 5, 14, 5, 9, 123)},
        {"2024-03-05T14:05:09.5+00:00", utc(2024, 3, 5, 14, 5, 9, 500)},
        {"2024-03-05T16:05:09+02:00", utc(2024, 3, 5, 14, 5, 9)},
        {"2024-03-05T09:35:09-0430", utc(2024, 3, 5, 14, 5, 9)},
        {"2024-03-05T00:30:00+01:00", utc(2024, 3, 4, 23, 30, 0)},
        {"2024-03-05 14:05:09", utc(2024, 3, 5, 14, 5, 9)},
        {" 2024-03-05 14:05:09 ", utc(2024, 3, 5, 14, 5, 9)},
        {"2024-03-05", utc(2024, 3, 5)},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-02-30 10:00:00", std::nullopt},
        {"2024-03-05T24:00:00Z", std::nullopt},
        {"2024-03-05T14:05Z", std::nullopt},
        {"2024-03-05T14:05:09Zjunk", std::nullopt},
        {"2024-03-05T14:05:09+25:00", std::nullopt},
        {"2024-03-05T14:05:09.Z", std::nullopt},
        {"5/3/2024", std::nullopt},
        {"1709647509", std::nullopt},
    };
    // Every form must work under either column name, also when the name is padded and in capitals.
    for (const char* column : {"savedAt", "date", " DATE "}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(column) + ": " + c.text);
            const auto batch =
                readCsv(std::string("url,") + column + "\nhttps://a.example/,\"" + c.text + "\"\n");
            ASSERT_TRUE(batch.ok()) << batch.error();
            // An unreadable date costs only the date: the row and its URL stay.
            ASSERT_EQ(batch->groups.size(), 1u);
            EXPECT_EQ(batch->groups[0].tabs[0].savedAt, c.moment);
        }
    }
}

TEST(CsvReaderTest, ReadsHeadersAndRowsAsTheyCome) {
    struct Case {
        const char* name;
        const char* text;
        GroupUrls groups;
        std::vector<std::string> titles;
    };
    // None of these has a session column, so each row with a URL becomes a group of its own. Short
    // rows leave the title empty, extra fields are dropped, and rows whose URL is empty or blank
    // vanish. Trimming also reaches inside quotes: "  a, b  " gives "a, b".
    const Case cases[] = {
        {"names in any case, spaced, quoted, in any order",
         " Title ,\"URL\"\nT,x:1\n",
         {{"x:1"}},
         {"T"}},
        {"LF, CRLF and a lone CR end rows",
         "url,title\nx:1,a\r\nx:2,b\rx:3,c",
         {{"x:1"}, {"x:2"}, {"x:3"}},
         {"a", "b", "c"}},
        {"blank lines and short rows",
         "\n\nurl,title\n\nx:1\n,no url\n  ,blank url\nx:2,b,extra\n",
         {{"x:1"}, {"x:2"}},
         {"", "b"}},
        {"values are trimmed, quotes may follow spaces",
         "url,title\n  x:1  , \"  a, b  \" \n",
         {{"x:1"}},
         {"a, b"}},
        {"a quote inside an unquoted field is text",
         "url,title\nx:1,5\" screen\n",
         {{"x:1"}},
         {"5\" screen"}},
        {"savedAt wins over date",
         "url,date,savedAt\nx:1,2020-01-01,2024-03-05\n",
         {{"x:1"}},
         {""}},
        {"a header alone", "url,title\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readCsv(c.text);
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(urlsByGroup(batch.value()), c.groups);
        EXPECT_EQ(titles(batch.value()), c.titles);
    }
    // The table compares only URLs and titles, so the winning date needs a look of its own.
    const auto both = readCsv("url,date,savedAt\nx:1,2020-01-01,2024-03-05\n");
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both->groups[0].tabs[0].savedAt, utc(2024, 3, 5));
}

TEST(CsvReaderTest, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"binary", std::string("url\n\0\0", 6), "is not UTF-8 text"},
        {"no url column", "title,link\nT,https://a.example/\n", "is damaged: no url column"},
        {"url only inside a longer name", "urls,title\nx:1,T\n", "is damaged: no url column"},
        {"a quote left open", "url,title\nx:1,ok\nx:2,\"open\nstill open\n",
         "is damaged: line 3 has an unterminated quote"},
        {"a quote left open in the header", "\"url,title\n",
         "is damaged: line 1 has an unterminated quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readCsv(c.text);
        ASSERT_FALSE(batch.ok());
        EXPECT_EQ(batch.error(), c.error);
    }
}

TEST(CsvReaderTest, StaysLinearOnOneHugeLine) {
    // 100 MB without a line break: one quoted field full of doubled quotes, then one of commas.
    auto batch = readCsv("url,title\nx:1,\"" + repeated("\"\"", 100'000'000) + "\"");
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_EQ(batch->groups[0].tabs[0].title.size(), 50'000'000u);
    // The row of commas is all empty fields, so its URL is empty and no group remains. No time is
    // measured; quadratic work at this size would show as a run that hardly ends.
    batch = readCsv("title,url\n" + repeated(",", 100'000'000));
    ASSERT_TRUE(batch.ok()) << batch.error();
    EXPECT_TRUE(batch->groups.empty());
}

}  // namespace
}  // namespace grubble
