#include "transfer/LinkLinesWriter.h"

#include <string>
#include <string_view>

#include "transfer/DayGrouper.h"

namespace grubble {

namespace {

// One tab per line: line breaks in a title would start another.
void appendLine(std::string& text, const TabRecord& tab) {
    text += tab.url;
    if (tab.title.empty()) {
        // A bare address reads back as a tab without a title.
        text += '\n';
        return;
    }
    text += " | ";
    for (const char c : tab.title) {
        text += c == '\r' || c == '\n' ? ' ' : c;
    }
    text += '\n';
}

class TextEvents : public DayEvents {
public:
    explicit TextEvents(std::ostream& out) : out_(out) {}

    void dayStarted(Moment, const std::string&) override { loneTabs_ = false; }
    void sessionRun(const std::vector<TabRecord>& tabs, const std::string&) override {
        sessions_ += '\n';
        for (const TabRecord& tab : tabs) {
            appendLine(sessions_, tab);
        }
    }
    void loneTab(const TabRecord& tab) override {
        std::string line;
        if (!loneTabs_ && wroteAny_) {
            line += '\n';
        }
        loneTabs_ = true;
        wroteAny_ = true;
        appendLine(line, tab);
        out_ << line;
    }
    void dayEnded() override {
        // Each held group starts with the blank line that parts it from the one before.
        if (!sessions_.empty()) {
            out_ << (wroteAny_ ? std::string_view(sessions_)
                               : std::string_view(sessions_).substr(1));
            wroteAny_ = true;
        }
        sessions_.clear();
    }

private:
    std::ostream& out_;
    bool wroteAny_ = false;
    bool loneTabs_ = false;
    std::string sessions_;
};

}  // namespace

StoreStatus LinkLinesWriter::write(ExportSource& source, const ExportTarget& target) {
    std::ostream& out = *target.out;
    TextEvents events(out);
    return groupEveryTab(source, target, events);
}

}  // namespace grubble
