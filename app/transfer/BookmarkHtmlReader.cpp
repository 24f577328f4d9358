#include "transfer/BookmarkHtmlReader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "transfer/ReaderText.h"

namespace grubble {

namespace {

using namespace reader;

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(char c) {
    return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<';
}

struct Tag {
    bool closing = false;
    std::string name;                                                       // lower case
    std::vector<std::pair<std::string_view, std::string_view>> attributes;  // names lower case

    const std::string_view* attribute(std::string_view key) const {
        for (const auto& [attributeName, value] : attributes) {
            if (attributeName == key) {
                return &value;
            }
        }
        return nullptr;
    }
};

constexpr std::array<std::string_view, 4> kWanted = {"href", "add_date", "icon_uri", "grubble_day"};

// Reads the tag that starts at `lt` (a '<' followed by a letter or "/letter"). Returns the
// position after its '>', or npos when the text ends inside it.
size_t readTag(std::string_view text, size_t lt, Tag& tag) {
    const size_t n = text.size();
    size_t i = lt + 1;
    tag.closing = text[i] == '/';
    if (tag.closing) {
        ++i;
    }
    const size_t nameStart = i;
    while (i < n && isNameChar(text[i])) {
        ++i;
    }
    tag.name = lowerAscii(text.substr(nameStart, i - nameStart));
    tag.attributes.clear();
    while (true) {
        while (i < n && (isSpace(text[i]) || text[i] == '/')) {
            ++i;
        }
        if (i >= n) {
            return std::string_view::npos;
        }
        if (text[i] == '>') {
            return i + 1;
        }
        const size_t attributeStart = i;
        while (i < n && isNameChar(text[i])) {
            ++i;
        }
        if (i == attributeStart) {
            ++i;  // a stray '=' or '<': skipped, as a browser would
            continue;
        }
        // Only the attributes this reader uses are kept: a tag of a million attributes costs
        // no million strings.
        const std::string_view rawName = text.substr(attributeStart, i - attributeStart);
        const auto wanted = std::find_if(kWanted.begin(), kWanted.end(), [&](std::string_view w) {
            return equalsIgnoringCase(w, rawName);
        });
        size_t j = i;
        while (j < n && isSpace(text[j])) {
            ++j;
        }
        std::string_view value;
        if (j < n && text[j] == '=') {
            ++j;
            while (j < n && isSpace(text[j])) {
                ++j;
            }
            if (j < n && (text[j] == '"' || text[j] == '\'')) {
                const size_t close = text.find(text[j], j + 1);
                if (close == std::string_view::npos) {
                    return std::string_view::npos;
                }
                value = text.substr(j + 1, close - j - 1);
                i = close + 1;
            } else {
                const size_t start = j;
                while (j < n && !isSpace(text[j]) && text[j] != '>') {
                    ++j;
                }
                value = text.substr(start, j - start);
                i = j;
            }
        }
        if (wanted != kWanted.end()) {
            tag.attributes.emplace_back(*wanted, value);
        }
    }
}

// ADD_DATE: seconds since 1970. Some tools write milliseconds or microseconds there; no date
// in seconds is that large (10^11 s is the year 5138).
std::optional<Moment> addDate(std::string_view value) {
    value = trim(value);
    if (value.empty() || value.size() > 19) {
        return std::nullopt;
    }
    uint64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number == 0) {
        return std::nullopt;
    }
    constexpr uint64_t kLargestSeconds = 100'000'000'000;
    uint64_t millis = number * 1000;
    if (number > kLargestSeconds) {
        millis = number;
        while (millis > kLargestSeconds * 1000) {
            millis /= 1000;
        }
    }
    return momentFromMillis(static_cast<int64_t>(millis));
}

// Where a folder's links go: one group, or each a group of its own.
constexpr size_t kLone = static_cast<size_t>(-1);

}  // namespace

StoreResult<ImportBatch> BookmarkHtmlReader::read(const ImportSource& source) const {
    auto decoded = textOf(source.bytes);
    if (!decoded) {
        return StoreError{decoded.error()};
    }
    const std::string_view text = decoded.value();
    const size_t n = text.size();

    std::vector<ImportGroup> groups;
    // Each open <DL>'s group slot, or kLone; a <DL> without its <H3> continues its parent's.
    std::vector<size_t> folders;
    enum class Heading { none, folder, dayFolder };
    Heading pendingFolder = Heading::none;  // an <H3> seen, its <DL> not yet
    std::optional<ImportTab> link;          // an <A> whose title is being read
    size_t titleStart = 0;

    const auto place = [&](ImportTab tab) {
        const size_t slot = folders.empty() ? kLone : folders.back();
        if (slot == kLone) {
            groups.push_back({{std::move(tab)}, std::nullopt, false});
        } else {
            groups[slot].tabs.push_back(std::move(tab));
        }
    };
    // An <A>'s title is its text up to the next tag, whichever it is.
    const auto finishLink = [&](size_t end) {
        if (link) {
            link->title = trim(decodeEntities(text.substr(titleStart, end - titleStart)));
            if (!link->url.empty()) {
                place(std::move(*link));
            }
            link.reset();
        }
    };

    Tag tag;
    size_t pos = 0;
    while (pos < n) {
        const size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) {
            break;
        }
        const char next = lt + 1 < n ? text[lt + 1] : '\0';
        if (next == '!' || next == '?') {
            finishLink(lt);
            const bool comment = text.substr(lt).starts_with("<!--");
            const size_t end = comment ? text.find("-->", lt + 4) : text.find('>', lt);
            pos = end == std::string_view::npos ? n : end + (comment ? 3 : 1);
            continue;
        }
        const bool isTag = isLetter(next) || (next == '/' && lt + 2 < n && isLetter(text[lt + 2]));
        if (!isTag) {
            pos = lt + 1;  // a lone '<' is text
            continue;
        }
        finishLink(lt);
        const size_t after = readTag(text, lt, tag);
        if (after == std::string_view::npos) {
            pos = n;  // cut inside a tag
            break;
        }
        pos = after;
        if (tag.closing) {
            if (tag.name == "dl") {
                pendingFolder = Heading::none;
                if (!folders.empty()) {
                    folders.pop_back();
                }
            }
            continue;
        }
        if (tag.name == "a") {
            pendingFolder = Heading::none;  // an <H3> without a <DL>: an empty folder
            ImportTab tab;
            if (const auto* href = tag.attribute("href")) {
                tab.url = trim(decodeEntities(*href));
            }
            if (const auto* date = tag.attribute("add_date")) {
                tab.savedAt = addDate(*date);
            }
            if (const auto* icon = tag.attribute("icon_uri")) {
                const std::string iconUrl(trim(decodeEntities(*icon)));
                if (isHttpUrl(iconUrl)) {
                    tab.faviconURL = iconUrl;
                }
            }
            link = std::move(tab);
            titleStart = pos;
        } else if (tag.name == "h3") {
            pendingFolder = tag.attribute("grubble_day") ? Heading::dayFolder : Heading::folder;
        } else if (tag.name == "dl") {
            if (pendingFolder == Heading::none) {
                folders.push_back(folders.empty() ? kLone : folders.back());
            } else if (pendingFolder == Heading::dayFolder) {
                folders.push_back(kLone);
            } else {
                folders.push_back(groups.size());
                groups.emplace_back();
            }
            pendingFolder = Heading::none;
        }
    }
    finishLink(n);
    if (!folders.empty()) {
        return damaged("the file ends inside a folder");
    }
    ImportBatch batch;
    for (ImportGroup& group : groups) {
        if (!group.tabs.empty()) {
            batch.groups.push_back(std::move(group));
        }
    }
    return batch;
}

}  // namespace grubble
