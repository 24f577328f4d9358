#include "transfer/MarkdownWriter.h"

#include "ExportFixture.h"

namespace grubble::testing {
namespace {

using MarkdownWriterTest = ExportFixture;

TEST_F(MarkdownWriterTest, DaysWithTheirLoneTabsBeforeTheirSessions) {
    expectWritten(
        ExportFormat::markdown,
        {
            {"empty", nullptr, ""},
            // The lone tab comes first although it is older than the newer session: after a
            // session heading it would read back as one of its tabs. Its empty title shows as the
            // address; every link parses back whole.
            {"two days", &ExportFixture::twoDays,
             "# Mar 5, 2024\n"
             "\n"
             "- [https://lone.org/a b](https://lone.org/a%20b)\n"
             "\n"
             "## 3 tabs \u00b7 2:20 PM\n"
             "\n"
             "- [Newest](https://n.org/)\n"
             "- [Q&A <b> \"quoted\" \\[x\\] \\(y\\) | a,b line two \\\\ end]"
             "(https://w.org/Foo_\\(bar\\))\n"
             "- [Cr\u00e8me br\u00fbl\u00e9e \u2013 \u6771\u4eac](https://c.org/?a=1&b=2)\n"
             "\n"
             "## 2 tabs \u00b7 10:05 AM\n"
             "\n"
             "- [Older two](https://o.org/2)\n"
             "- [Older one](https://o.org/1)\n"
             "\n"
             "# Mar 4, 2024\n"
             "\n"
             "- [Alpha](https://a.org/)\n"},
            {"over midnight, trash left out", &ExportFixture::overMidnight,
             "# Mar 5, 2024\n"
             "\n"
             "## 2 tabs \u00b7 12:20 AM\n"
             "\n"
             "- [Later](https://m.org/3)\n"
             "- [After](https://m.org/2)\n"
             "\n"
             "# Mar 4, 2024\n"
             "\n"
             "- [Before](https://m.org/1)\n"},
        });
}

}  // namespace
}  // namespace grubble::testing
