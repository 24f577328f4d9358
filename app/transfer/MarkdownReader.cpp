#include "transfer/MarkdownReader.h"

#include <algorithm>
#include <optional>

#include "transfer/ReaderText.h"

namespace grubble {

namespace {

using namespace reader;

bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// Drops the backslash of the escapes `escaped` names; other backslashes are text.
std::string unescape(std::string_view text, std::string_view escaped) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            escaped.find(text[i + 1]) != std::string_view::npos) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// A link's `(destination "title")` part, read from just after its '('. Every scan here stops
// early enough that a line of any length costs a bounded number of passes (see the notes).
class DestinationReader {
public:
    explicit DestinationReader(std::string_view line) : line_(line) {}

    struct Destination {
        size_t end;  // just after the closing ')'
        std::string_view url;
    };

    std::optional<Destination> read(size_t pos) {
        const size_t n = line_.size();
        pos = skipBlanks(pos);
        std::string_view url;
        size_t after;
        if (pos < n && line_[pos] == '<') {
            // Stops at the next unescaped '<', so no two such scans overlap.
            size_t q = pos + 1;
            while (q < n && line_[q] != '>') {
                if (line_[q] == '<') {
                    return std::nullopt;
                }
                q += (line_[q] == '\\' && q + 1 < n) ? 2 : 1;
            }
            if (q >= n) {
                return std::nullopt;
            }
            url = line_.substr(pos + 1, q - pos - 1);
            after = q + 1;
        } else {
            // Parentheses nest at most kMaxDepth deep (CommonMark readers limit them too): a
            // scan that fails has passed at most that many other links' '(' on its way, so
            // failed scans over one stretch of the line are bounded in number.
            int depth = 0;
            size_t q = pos;
            while (q < n) {
                const char c = line_[q];
                if (c == '\\' && q + 1 < n && isAsciiPunctuation(line_[q + 1])) {
                    q += 2;
                    continue;
                }
                if (isSpace(c) || static_cast<unsigned char>(c) < 0x20) {
                    break;
                }
                if (c == '(') {
                    if (++depth > kMaxDepth) {
                        return std::nullopt;
                    }
                } else if (c == ')') {
                    if (depth == 0) {
                        break;
                    }
                    --depth;
                }
                ++q;
            }
            if (q >= n || depth != 0) {
                return std::nullopt;
            }
            url = line_.substr(pos, q - pos);
            after = q;
        }
        size_t r = skipBlanks(after);
        if (r < n && line_[r] == ')') {
            return Destination{r + 1, url};
        }
        if (r == after || r >= n || (line_[r] != '"' && line_[r] != '\'' && line_[r] != '(')) {
            return std::nullopt;
        }
        // A link title, which is dropped.
        const char close = line_[r] == '(' ? ')' : line_[r];
        size_t& noneFrom = close == '"'    ? noDoubleQuoteFrom_
                           : close == '\'' ? noSingleQuoteFrom_
                                           : noParenthesisFrom_;
        if (r + 1 >= noneFrom) {
            return std::nullopt;
        }
        size_t s = r + 1;
        while (s < n && line_[s] != close) {
            if (close == ')' && line_[s] == '(') {
                return std::nullopt;
            }
            s += (line_[s] == '\\' && s + 1 < n) ? 2 : 1;
        }
        if (s >= n) {
            // None closes after here: later titles opened past this point fail at once.
            noneFrom = std::min(noneFrom, r + 1);
            return std::nullopt;
        }
        r = skipBlanks(s + 1);
        if (r < n && line_[r] == ')') {
            return Destination{r + 1, url};
        }
        return std::nullopt;
    }

private:
    static constexpr int kMaxDepth = 8;

    size_t skipBlanks(size_t pos) const {
        while (pos < line_.size() && (line_[pos] == ' ' || line_[pos] == '\t')) {
            ++pos;
        }
        return pos;
    }

    std::string_view line_;
    size_t noDoubleQuoteFrom_ = std::string_view::npos;
    size_t noSingleQuoteFrom_ = std::string_view::npos;
    size_t noParenthesisFrom_ = std::string_view::npos;
};

}  // namespace

int atxHeadingLevel(std::string_view line) {
    size_t i = 0;
    while (i < 3 && i < line.size() && line[i] == ' ') {
        ++i;
    }
    size_t hashes = 0;
    while (i < line.size() && line[i] == '#') {
        ++hashes;
        ++i;
    }
    if (hashes == 0 || hashes > 6) {
        return 0;
    }
    if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        return 0;  // "#tag" is text
    }
    return static_cast<int>(hashes);
}

std::vector<MarkdownLink> markdownLinks(std::string_view line) {
    struct Opener {
        size_t pos;
        bool image;
    };
    // Brackets nest deeper than this only in hostile text; the oldest openers are let go.
    constexpr size_t kMaxOpeners = 4096;
    std::vector<MarkdownLink> links;
    std::vector<Opener> openers;
    DestinationReader destinations(line);
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        const char c = line[i];
        if (c == '\\' && i + 1 < n && isAsciiPunctuation(line[i + 1])) {
            i += 2;
            continue;
        }
        if (c == '[') {
            if (openers.size() >= kMaxOpeners) {
                openers.erase(openers.begin(), openers.begin() + kMaxOpeners / 2);
            }
            openers.push_back({i, i > 0 && line[i - 1] == '!'});
            ++i;
            continue;
        }
        if (c == ']' && !openers.empty()) {
            const Opener opener = openers.back();
            openers.pop_back();
            if (i + 1 < n && line[i + 1] == '(') {
                if (const auto destination = destinations.read(i + 2)) {
                    if (!opener.image) {
                        const auto text = line.substr(opener.pos + 1, i - opener.pos - 1);
                        links.push_back({std::string(trim(unescape(text, "[]()\\"))),
                                         std::string(trim(unescape(destination->url, "()<>")))});
                        // A link holds no link: brackets opened before it are text.
                        openers.clear();
                    }
                    i = destination->end;
                    continue;
                }
            }
        }
        ++i;
    }
    return links;
}

StoreResult<ImportBatch> MarkdownReader::read(const ImportSource& source) const {
    auto text = textOf(source.bytes);
    if (!text) {
        return StoreError{text.error()};
    }
    struct Section {
        int level = 0;  // 0: before the first heading
        std::vector<ImportTab> tabs;
        bool container = false;
    };
    std::vector<Section> sections(1);
    std::vector<size_t> open;  // headings whose sections are still running, shallowest first
    std::string_view rest = text.value();
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (const int level = atxHeadingLevel(line); level > 0) {
            while (!open.empty() && sections[open.back()].level >= level) {
                open.pop_back();
            }
            for (const size_t outer : open) {
                sections[outer].container = true;
            }
            sections.push_back({level, {}, false});
            open.push_back(sections.size() - 1);
        }
        for (MarkdownLink& link : markdownLinks(line)) {
            if (!link.url.empty()) {
                ImportTab tab;
                tab.url = std::move(link.url);
                tab.title = std::move(link.title);
                sections.back().tabs.push_back(std::move(tab));
            }
        }
    }
    ImportBatch batch;
    for (Section& section : sections) {
        if (section.container) {
            for (ImportTab& tab : section.tabs) {
                batch.groups.push_back({{std::move(tab)}, std::nullopt, false});
            }
        } else if (!section.tabs.empty()) {
            batch.groups.push_back({std::move(section.tabs), std::nullopt, false});
        }
    }
    return batch;
}

}  // namespace grubble
