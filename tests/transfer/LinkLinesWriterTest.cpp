/*
 * Exports seeded archives as link lines and compares the whole text, so order, blank lines and the
 * final line break all count. Each group lists its newest tab first, and a single blank line parts
 * it from the next, which is what the reader takes as a group break.
 */
#include "transfer/LinkLinesWriter.h"

#include "ExportFixture.h"

namespace grubble::testing {
namespace {

using LinkLinesWriterTest = ExportFixture;

// Titles go out without escapes: brackets, quotes, backslashes and bars stay as they are. A bar in
// a title does no harm on the way back, because the reader splits at the first " | " only.
TEST_F(LinkLinesWriterTest, OneGroupPerSessionAndOnePerDaysLoneTabs) {
    expectWritten(ExportFormat::onetab,
                  {
                      {"empty", nullptr, ""},
                      // The title's line break would start a line of its own; an empty
                      // title leaves the bare address.
                      {"two days", &ExportFixture::twoDays,
                       "https://lone.org/a b\n"
                       "\n"
                       "https://n.org/ | Newest\n"
                       "https://w.org/Foo_(bar) | Q&A <b> \"quoted\" [x] (y) | a,b line two \\ "
                       "end\n"
                       "https://c.org/?a=1&b=2 | Cr\u00e8me br\u00fbl\u00e9e \u2013 \u6771\u4eac\n"
                       "\n"
                       "https://o.org/2 | Older two\n"
                       "https://o.org/1 | Older one\n"
                       "\n"
                       "https://a.org/ | Alpha\n"},
                      {"over midnight, trash left out", &ExportFixture::overMidnight,
                       "https://m.org/3 | Later\n"
                       "https://m.org/2 | After\n"
                       "\n"
                       "https://m.org/1 | Before\n"},
                  });
}

// Lone tabs of one day gather into one group even with sessions between them.
TEST_F(LinkLinesWriterTest, LoneTabsOfADayFormOneGroup) {
    // The session lies between the two lone tabs in time, so plain time order would tear them
    // apart. Their group comes first, newest tab on top.
    const int64_t first = session("2024-03-05 10:00");
    tab("2024-03-05 09:00", "Early", "https://e.org/");
    tab("2024-03-05 10:00", "S1", "https://s.org/1", first);
    tab("2024-03-05 10:01", "S2", "https://s.org/2", first);
    tab("2024-03-05 11:00", "Late", "https://l.org/");
    EXPECT_EQ(written(ExportFormat::onetab),
              "https://l.org/ | Late\n"
              "https://e.org/ | Early\n"
              "\n"
              "https://s.org/2 | S2\n"
              "https://s.org/1 | S1\n");
}

}  // namespace
}  // namespace grubble::testing
