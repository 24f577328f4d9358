/*
 * Streams the archive as nested bookmark folders, without building the document in memory.
 * BookmarkHtmlWriter::write puts out the header and the outer list, then hands an HtmlEvents to
 * groupEveryTab, whose callbacks write each day, session run and lone tab straight to the target
 * stream. The outer list is closed only once grouping has succeeded.
 */
#include "transfer/BookmarkHtmlWriter.h"

#include <string>

#include "transfer/DayGrouper.h"

namespace grubble {

namespace {

// Floors instead of truncating, so half a second before 1970 gives -1, not 0.
int64_t unixSeconds(Moment moment) {
    return std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count();
}

// Text for an attribute or an element. Line breaks become spaces: every element keeps to one
// line, which is what line-based readers of this format expect.
std::string escaped(const std::string& text) {
    // Each input character is handled once, so text that already reads "&lt;" becomes "&amp;lt;"
    // and decodes to what was stored. A CRLF turns into two spaces.
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            case '\r':
            case '\n':
                result += ' ';
                break;
            default:
                result += c;
        }
    }
    return result;
}

// dayStarted opens a list that dayEnded must close, while sessionRun opens and closes its own.
class HtmlEvents : public DayEvents {
public:
    explicit HtmlEvents(std::ostream& out) : out_(out) {}

    void dayStarted(Moment start, const std::string& label) override {
        line(1) << "<DT><H3 ADD_DATE=\"" << unixSeconds(start) << "\" GRUBBLE_DAY=\"true\">"
                << escaped(label) << "</H3>\n";
        line(1) << "<DL><p>\n";
    }
    // `tabs` must not be empty: the folder takes its date from the first tab.
    void sessionRun(const std::vector<TabRecord>& tabs, const std::string& label) override {
        line(2) << "<DT><H3 ADD_DATE=\"" << unixSeconds(tabs.front().savedAt) << "\">"
                << escaped(label) << "</H3>\n";
        line(2) << "<DL><p>\n";
        for (const TabRecord& tab : tabs) {
            link(3, tab);
        }
        line(2) << "</DL><p>\n";
    }
    void loneTab(const TabRecord& tab) override { link(2, tab); }
    void dayEnded() override { line(1) << "</DL><p>\n"; }

private:
    // Four spaces per level, so a link in a session, at level 3, is indented by twelve.
    std::ostream& line(int level) { return out_ << std::string(size_t(level) * 4, ' '); }
    void link(int level, const TabRecord& tab) {
        line(level) << "<DT><A HREF=\"" << escaped(tab.url) << "\" ADD_DATE=\""
                    << unixSeconds(tab.savedAt) << "\">" << escaped(tab.title) << "</A>\n";
    }

    std::ostream& out_;
};

}  // namespace

StoreStatus BookmarkHtmlWriter::write(ExportSource& source, const ExportTarget& target) {
    std::ostream& out = *target.out;
    out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
           "<!-- Grubble's archive: one folder per day, one per session inside it. -->\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
           "<TITLE>Bookmarks</TITLE>\n"
           "<H1>Bookmarks</H1>\n"
           "<DL><p>\n";
    HtmlEvents events(out);
    const StoreStatus grouped = groupEveryTab(source, target, events);
    if (!grouped) {
        return grouped;
    }
    out << "</DL><p>\n";
    // A stream keeps its error state until it is cleared, so this one test also catches failures
    // of earlier writes.
    if (!out.good()) {
        return StoreError{"cannot write the export"};
    }
    return {};
}

}  // namespace grubble
