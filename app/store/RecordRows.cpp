#include "store/RecordRows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/DateText.h"

namespace grubble {

namespace {

// Dates are read through the one date-text parser. Rows from early builds may still hold the
// ISO form with a T and a Z (the migration rewrites only the form without milliseconds), and
// SQLite's own datetime() text lacks milliseconds; both are brought to the date text first, so
// one such row cannot empty the whole archive.
std::optional<Moment> readDate(std::string_view text) {
    if (auto moment = parseDateText(text)) {
        return moment;
    }
    std::string normal(text);
    if (normal.size() > 10 && normal[10] == 'T') {
        normal[10] = ' ';
    }
    if (!normal.empty() && normal.back() == 'Z') {
        normal.pop_back();
    }
    if (normal.size() == 19) {
        normal += ".000";
    }
    return parseDateText(normal);
}

// Reads the current row of a statement by column name, remembering the first thing that could
// not be read so that a row is either mapped completely or reported.
class Row {
public:
    Row(const SqliteStatement& statement, const char* table) : s_(statement), table_(table) {}

    int64_t integer(const char* name) {
        const int i = column(name);
        return i < 0 ? 0 : s_.int64At(i);
    }
    std::optional<int64_t> optionalInteger(const char* name) {
        const int i = column(name);
        return i < 0 || s_.isNull(i) ? std::nullopt : std::optional<int64_t>(s_.int64At(i));
    }
    std::string text(const char* name) {
        const int i = column(name);
        return i < 0 ? std::string() : s_.textAt(i);
    }
    std::optional<std::string> optionalText(const char* name) {
        const int i = column(name);
        return i < 0 || s_.isNull(i) ? std::nullopt : std::optional<std::string>(s_.textAt(i));
    }
    std::optional<std::vector<uint8_t>> optionalBlob(const char* name) {
        const int i = column(name);
        return i < 0 || s_.isNull(i) ? std::nullopt
                                     : std::optional<std::vector<uint8_t>>(s_.blobAt(i));
    }
    Moment date(const char* name) {
        const std::string stored = text(name);
        const auto moment = readDate(stored);
        if (!moment) {
            fail(std::string("unreadable ") + name + " \"" + stored + "\"");
        }
        return moment.value_or(Moment{});
    }

    std::optional<Moment> optionalDate(const char* name) {
        const int i = column(name);
        if (i < 0 || s_.isNull(i)) {
            return std::nullopt;
        }
        return date(name);
    }

    // Empty when every column asked for was there and readable.
    const std::string& problem() const { return problem_; }

private:
    int column(const char* name) {
        const int i = s_.columnIndex(name);
        if (i < 0) {
            fail(std::string("no column ") + name);
        }
        return i;
    }
    void fail(const std::string& what) {
        if (problem_.empty()) {
            problem_ = std::string("a row of ") + table_ + " has " + what;
        }
    }

    const SqliteStatement& s_;
    const char* table_;
    std::string problem_;
};

}  // namespace

StoreResult<TabRecord> tabFrom(const SqliteStatement& statement) {
    Row row(statement, kTabTable);
    TabRecord tab;
    tab.id = row.optionalInteger("id");
    tab.url = row.text("url");
    tab.title = row.text("title");
    tab.domain = row.text("domain");
    tab.faviconURL = row.optionalText("faviconURL");
    tab.savedAt = row.date("savedAt");
    tab.sourceBrowser = row.text("sourceBrowser");
    tab.wasBatchSaved = row.integer("wasBatchSaved") != 0;
    tab.sessionId = row.optionalInteger("sessionId");
    tab.deletedAt = row.optionalDate("deletedAt");
    if (!row.problem().empty()) {
        return StoreError{row.problem()};
    }
    return tab;
}

StoreResult<ImageRecord> imageFrom(const SqliteStatement& statement) {
    Row row(statement, kImageTable);
    ImageRecord image;
    image.id = row.optionalInteger("id");
    image.uuid = row.text("uuid");
    image.originalFilename = row.text("originalFilename");
    image.storedPath = row.text("storedPath");
    image.fileSize = row.integer("fileSize");
    image.createdAt = row.date("createdAt");
    image.thumbnailData = row.optionalBlob("thumbnailData");
    image.deletedAt = row.optionalDate("deletedAt");
    if (!row.problem().empty()) {
        return StoreError{row.problem()};
    }
    return image;
}

}  // namespace grubble
