/*
 * Tells an import format from a file's first bytes by running an ordered table of predicates and
 * taking the first that matches. The head is cut to kSniffHeadBytes once, in firstMatchingRule,
 * and each predicate then works on that view without keeping any state. The SQLite and binary
 * tests look at the raw bytes, while the text tests start after a BOM and leading whitespace.
 * Later rules are looser than earlier ones, so a result depends on the order as much as on the
 * predicate.
 */
#include "transfer/FormatSniffer.h"

#include <array>

#include "transfer/MarkdownReader.h"
#include "transfer/ReaderText.h"

namespace grubble {

namespace {

using namespace reader;

// The text a text format starts with: after a BOM and any whitespace.
std::string_view content(std::string_view head) {
    const std::string_view text = skipBom(head);
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    return text.substr(i);
}

// The first line with anything on it, without its line break.
std::string_view firstLine(std::string_view head) {
    const std::string_view text = content(head);
    const size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

bool isSqliteDatabase(std::string_view head) {
    // The length 16 is given so that the closing NUL counts; built from the literal alone, the
    // view would stop at 15 characters.
    return head.starts_with(std::string_view("SQLite format 3\0", 16));
}

bool isBinary(std::string_view head) {
    // The head may end in the middle of a character; the rest of it is in the file.
    return checkUtf8(head) == Utf8::invalid;
}

bool isGrubbleJson(std::string_view head) {
    const std::string_view text = content(head);
    if (!text.starts_with('{')) {
        return false;
    }
    constexpr std::string_view key = "\"format\"";
    // The word may turn up first as a value, so a hit without a colon after it only moves the
    // search on. In {"note": "format", "format": "grubble-archive"} the first hit is followed by a
    // comma and the second one decides.
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        size_t i = at + key.size();
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        if (i >= text.size() || text[i] != ':') {
            continue;
        }
        ++i;
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        if (text.substr(i).starts_with("\"grubble-archive\"")) {
            return true;
        }
    }
    return false;
}

bool isJsonArray(std::string_view head) {
    return content(head).starts_with('[');
}

bool isBookmarkFile(std::string_view head) {
    const std::string_view text = content(head);
    if (startsWithIgnoringCase(text, "<!DOCTYPE NETSCAPE-Bookmark-file-1")) {
        return true;
    }
    return text.starts_with('<') && (findIgnoringCase(text, "<dl") != std::string_view::npos ||
                                     findIgnoringCase(text, "<a href") != std::string_view::npos);
}

bool hasUrlColumn(std::string_view head) {
    // Quoted names may hold commas; the header ends at the first line break outside quotes,
    // and a name is what is left once spaces and quotes are taken off.
    const std::string_view text = content(head);
    std::string name;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        // A line break is supplied past the end, so the last name of a head without one is still
        // compared: "title,url" matches.
        const char c = i < text.size() ? text[i] : '\n';
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside a quoted name stands for one quote, and the extra step
                // keeps its second half from closing the name.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    name += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                name += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || c == '\n' || c == '\r') {
            if (equalsIgnoringCase(trim(name), "url")) {
                return true;
            }
            name.clear();
            if (c != ',') {
                return false;
            }
        } else {
            name += c;
        }
    }
    return false;
}

bool isMarkdown(std::string_view head) {
    if (atxHeadingLevel(firstLine(head)) > 0) {
        return true;
    }
    std::string_view text = content(head);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A line opening with a URL scheme before any Markdown link was seen settles it against
        // Markdown, which leaves the head to the link lines rule.
        if (startsWithScheme(trim(line))) {
            return false;
        }
        if (!markdownLinks(line).empty()) {
            return true;
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return false;
}

bool startsWithLink(std::string_view head) {
    return startsWithScheme(firstLine(head));
}

// SQLite comes before binary data because a database can hold bytes that are not UTF-8. The size
// must equal the number of entries: a larger one would add a rule whose null matches would be
// called.
constexpr std::array<SniffRule, 8> rules = {{
    {"SQLite database", isSqliteDatabase, ImportFormat::backupDatabase},
    {"binary data", isBinary, std::nullopt},
    {"Grubble archive", isGrubbleJson, ImportFormat::grubbleJson},
    {"JSON array", isJsonArray, ImportFormat::jsonGroups},
    {"bookmark file", isBookmarkFile, ImportFormat::bookmarkHtml},
    {"CSV with a url column", hasUrlColumn, ImportFormat::csv},
    {"Markdown", isMarkdown, ImportFormat::markdown},
    {"lines of links", startsWithLink, ImportFormat::linkLines},
}};

}  // namespace

std::span<const SniffRule> sniffRules() {
    return rules;
}

const SniffRule* firstMatchingRule(std::string_view head) {
    head = head.substr(0, kSniffHeadBytes);
    for (const SniffRule& rule : rules) {
        if (rule.matches(head)) {
            // Points into the constant table, so the result stays valid after the call.
            return &rule;
        }
    }
    return nullptr;
}

std::optional<ImportFormat> sniffFormat(std::string_view head) {
    const SniffRule* rule = firstMatchingRule(head);
    // Nothing comes back in two cases: no rule matched, or the binary rule matched and carries no
    // format.
    return rule ? rule->format : std::nullopt;
}

}  // namespace grubble
