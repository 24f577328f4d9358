#include "transfer/CsvReader.h"

#include <algorithm>
#include <optional>

#include "transfer/ReaderText.h"

namespace grubble {

namespace {

using namespace reader;

// Reads records one at a time; a quoted field may hold commas, doubled quotes and line breaks.
class CsvRecords {
public:
    explicit CsvRecords(std::string_view text) : text_(text) {}

    // False at the end of the text, or on a quote left open (error() says where). Fields past
    // `keep` are read over but not kept: a row of a million commas costs no million strings.
    bool next(std::vector<std::string>& fields, size_t keep) {
        fields.clear();
        if (pos_ >= text_.size()) {
            return false;
        }
        std::string field;
        const size_t n = text_.size();
        while (true) {
            // Spaces before an opening quote are tolerated (hand-made files have them).
            size_t start = pos_;
            while (start < n && (text_[start] == ' ' || text_[start] == '\t')) {
                ++start;
            }
            if (start < n && text_[start] == '"') {
                const size_t openedOnLine = line_;
                pos_ = start + 1;
                while (true) {
                    const size_t quote = text_.find('"', pos_);
                    if (quote == std::string_view::npos) {
                        error_ =
                            "line " + std::to_string(openedOnLine) + " has an unterminated quote";
                        pos_ = n;
                        return false;
                    }
                    const std::string_view part = text_.substr(pos_, quote - pos_);
                    countLines(part);
                    field.append(part);
                    if (quote + 1 < n && text_[quote + 1] == '"') {
                        field += '"';
                        pos_ = quote + 2;
                    } else {
                        pos_ = quote + 1;
                        break;
                    }
                }
            }
            // The unquoted field, or whatever follows a closing quote, up to the separator.
            const size_t stop = text_.find_first_of(",\r\n", pos_);
            const size_t end = stop == std::string_view::npos ? n : stop;
            field.append(text_.substr(pos_, end - pos_));
            if (fields.size() < keep) {
                fields.push_back(std::move(field));
            }
            field.clear();
            pos_ = end;
            if (pos_ < n && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            // The record's end: LF, CRLF or a lone CR.
            if (pos_ < n && text_[pos_] == '\r') {
                ++pos_;
            }
            if (pos_ < n && text_[pos_] == '\n') {
                ++pos_;
            }
            ++line_;
            return true;
        }
    }

    const std::string& error() const { return error_; }

private:
    void countLines(std::string_view part) {
        for (const char c : part) {
            line_ += c == '\n' ? 1 : 0;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 1;
    std::string error_;
};

// Columns a header may name; a url column past these is not looked for.
constexpr size_t kMaxColumns = 4096;

std::optional<size_t> column(const std::vector<std::string>& header, std::string_view name) {
    for (size_t i = 0; i < header.size(); ++i) {
        if (equalsIgnoringCase(trim(header[i]), name)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

StoreResult<ImportBatch> CsvReader::read(const ImportSource& source) const {
    auto text = textOf(source.bytes);
    if (!text) {
        return StoreError{text.error()};
    }
    CsvRecords records(text.value());
    std::vector<std::string> header;
    // Blank lines before the header are not part of it.
    while (records.next(header, kMaxColumns) && header.size() == 1 && trim(header[0]).empty()) {
    }
    if (!records.error().empty()) {
        return damaged(records.error());
    }
    const auto urlColumn = column(header, "url");
    if (!urlColumn) {
        return damaged("no url column");
    }
    const auto titleColumn = column(header, "title");
    auto dateColumn = column(header, "savedAt");
    if (!dateColumn) {
        dateColumn = column(header, "date");
    }
    const auto domainColumn = column(header, "domain");
    const auto sessionColumn = column(header, "sessionId");
    const auto browserColumn = column(header, "sourceBrowser");

    size_t keep = 0;
    for (const auto& index :
         {urlColumn, titleColumn, dateColumn, domainColumn, sessionColumn, browserColumn}) {
        keep = std::max(keep, index ? *index + 1 : 0);
    }
    SessionGroups groups;
    std::vector<std::string> row;
    while (records.next(row, keep)) {
        const auto field = [&](const std::optional<size_t>& index) {
            return index && *index < row.size() ? trim(row[*index]) : std::string_view();
        };
        ImportTab tab;
        tab.url = field(urlColumn);
        if (tab.url.empty()) {
            continue;
        }
        tab.title = field(titleColumn);
        tab.savedAt = parseLooseDate(field(dateColumn));
        tab.domain = field(domainColumn);
        tab.sourceBrowser = field(browserColumn);
        const std::string_view sessionId = field(sessionColumn);
        if (sessionId.empty()) {
            groups.addLone(std::move(tab));
            continue;
        }
        ImportGroup& session = groups.session(std::string(sessionId));
        if (tab.savedAt &&
            (!session.sessionCreatedAt || *tab.savedAt < *session.sessionCreatedAt)) {
            session.sessionCreatedAt = tab.savedAt;
        }
        session.tabs.push_back(std::move(tab));
    }
    if (!records.error().empty()) {
        return damaged(records.error());
    }
    ImportBatch batch;
    batch.groups = groups.take();
    return batch;
}

}  // namespace grubble
