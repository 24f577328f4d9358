/*
 * Streams the listed tabs out as CSV, building each row in one reused buffer. The header goes
 * first, so an archive with no listed tabs still yields a header line.
 */
#include "transfer/CsvWriter.h"

#include <string>

namespace grubble {

namespace {

void appendField(std::string& row, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        row += text;
        return;
    }
    row += '"';
    for (const char c : text) {
        // A quote inside a quoted field is doubled: say "hi" becomes "say ""hi""".
        if (c == '"') {
            row += '"';
        }
        row += c;
    }
    row += '"';
}

}  // namespace

StoreStatus CsvWriter::write(ExportSource& source, const ExportTarget& target) {
    std::ostream& out = *target.out;
    out << "savedAt,title,url,domain,sessionId,sourceBrowser\r\n";
    std::string row;
    const StoreStatus read = source.forEachTab([&](const TabRecord& tab) {
        row = formatDateText(tab.savedAt);
        row += ',';
        appendField(row, tab.title);
        row += ',';
        appendField(row, tab.url);
        row += ',';
        appendField(row, tab.domain);
        row += ',';
        if (tab.sessionId) {
            row += std::to_string(*tab.sessionId);
        }
        row += ',';
        appendField(row, tab.sourceBrowser);
        row += "\r\n";
        out << row;
        return out.good();
    });
    // A full or closed output only makes the visitor return false, which the source reports as
    // success, so the stream needs its own check below.
    if (!read) {
        return read;
    }
    if (!out.good()) {
        return StoreError{"cannot write the export"};
    }
    return {};
}

}  // namespace grubble
