#include "transfer/MarkdownWriter.h"

#include <string>

#include "transfer/DayGrouper.h"

namespace grubble {

namespace {

// Link text that cannot end the link early or open another one; on one line.
std::string escapedTitle(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '[' || c == ']' || c == '(' || c == ')') {
            result += '\\';
            result += c;
        } else if (c == '\r' || c == '\n') {
            result += ' ';
        } else {
            result += c;
        }
    }
    return result;
}

// A link destination without the characters that would end it, escaped the way Markdown
// readers (ours too) take back to the same address.
std::string escapedUrl(const std::string& url) {
    std::string result;
    result.reserve(url.size());
    for (const char c : url) {
        switch (c) {
            case '(':
            case ')':
            case '<':
            case '>':
                result += '\\';
                result += c;
                break;
            case ' ':
                result += "%20";
                break;
            case '\r':
                result += "%0D";
                break;
            case '\n':
                result += "%0A";
                break;
            default:
                result += c;
        }
    }
    return result;
}

void appendLink(std::string& text, const TabRecord& tab) {
    text += "- [";
    text += escapedTitle(tab.title.empty() ? tab.url : tab.title);
    text += "](";
    text += escapedUrl(tab.url);
    text += ")\n";
}

class MarkdownEvents : public DayEvents {
public:
    explicit MarkdownEvents(std::ostream& out) : out_(out) {}

    void dayStarted(Moment, const std::string& label) override {
        out_ << (wroteAny_ ? "\n# " : "# ") << label << "\n";
        wroteAny_ = true;
        loneTabs_ = false;
    }
    void sessionRun(const std::vector<TabRecord>& tabs, const std::string& label) override {
        sessions_ += "\n## " + label + "\n\n";
        for (const TabRecord& tab : tabs) {
            appendLink(sessions_, tab);
        }
    }
    void loneTab(const TabRecord& tab) override {
        std::string line = loneTabs_ ? "" : "\n";
        loneTabs_ = true;
        appendLink(line, tab);
        out_ << line;
    }
    void dayEnded() override {
        out_ << sessions_;
        sessions_.clear();
    }

private:
    std::ostream& out_;
    bool wroteAny_ = false;
    bool loneTabs_ = false;
    // The current day's session runs, written after its lone tabs.
    std::string sessions_;
};

}  // namespace

StoreStatus MarkdownWriter::write(ExportSource& source, const ExportTarget& target) {
    std::ostream& out = *target.out;
    MarkdownEvents events(out);
    return groupEveryTab(source, target, events);
}

}  // namespace grubble
