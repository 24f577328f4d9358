/*
 * Checks that the lookups between export formats, their names, file extensions and dialog filters
 * agree with one table, and that unknown input gives no format. The order of the table is also the
 * order the filters must have.
 */
#include "transfer/ExportFormats.h"

#include <gtest/gtest.h>

namespace grubble::testing {
namespace {

TEST(ExportFormats, NamesExtensionsAndFiltersAgree) {
    struct Case {
        ExportFormat format;
        const char* name;
        std::vector<const char*> files;
        const char* filter;
    };
    const Case cases[] = {
        {ExportFormat::grubble, "grubble", {"a.json", "/x/A.JSON"}, "Grubble archive (*.json)"},
        {ExportFormat::html, "html", {"a.html", "a.HTM", "b.tar.htm"}, "Bookmarks (*.html *.htm)"},
        {ExportFormat::markdown, "markdown", {"notes.md", "N.Md"}, "Markdown (*.md)"},
        {ExportFormat::onetab, "onetab", {"tabs.txt", "TABS.TXT"}, "Tab list (*.txt)"},
        {ExportFormat::csv, "csv", {"sheet.csv", "dir.json/x.Csv"}, "CSV (*.csv)"},
    };
    const QStringList filters = exportFileFilters();
    // Stops the test on a mismatch, because the loop below uses the same index for the filters and
    // the table.
    ASSERT_EQ(filters.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportFormatNamed(c.name), c.format);
        EXPECT_STREQ(exportFormatName(c.format), c.name);
        for (const char* file : c.files) {
            EXPECT_EQ(exportFormatForFile(file), c.format) << file;
        }
        EXPECT_EQ(filters[int(i)], QString::fromLatin1(c.filter));
        EXPECT_EQ(exportFormatForFilter(filters[int(i)]), c.format);
    }
}

TEST(ExportFormats, UnknownNamesAndExtensionsAreNothing) {
    // Names must match exactly: upper case or a trailing space is refused, while extensions above
    // match in any case.
    for (const char* name : {"", "json", "HTML", "txt", "onetab "}) {
        EXPECT_FALSE(exportFormatNamed(name)) << name;
    }
    // The last extension decides, so a.json.bak is not JSON, and .json is a hidden file's name
    // without an extension.
    for (const char* file : {"archive", "archive.", "a.xml", "a.json.bak", ".json", "a.markdown"}) {
        EXPECT_FALSE(exportFormatForFile(file)) << file;
    }
    EXPECT_FALSE(exportFormatForFilter(QStringLiteral("All files (*)")));
}

}  // namespace
}  // namespace grubble::testing
