/*
 * Turns the raw bytes and strings of import files into checked text, decoded characters, moments,
 * binary data and groups of tabs. Text passes a gate first that drops the byte order mark and then
 * refuses blank or badly encoded input. The string helpers fold case and trim for ASCII alone, so
 * the locale has no say in them. The date and base64 parsers answer unusable input with an empty
 * optional, not a partial result. Views that come back point into the caller's bytes, which must
 * outlive them.
 */
#include "transfer/ReaderText.h"

#include <algorithm>
#include <array>

#include "transfer/ImportReasons.h"

namespace grubble::reader {

using namespace std::chrono;

std::string_view skipBom(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return bytes;
}

// Walks the bytes one sequence at a time: the lead byte sets the length and the bounds of the
// second byte, then the following bytes are checked in order. A wrong byte is therefore found
// before the end is noticed: E2 82 alone is cutAtEnd, but E0 80 is invalid.
Utf8 checkUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c == 0) {
            return Utf8::invalid;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so
        // leads begin at C2.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                low = 0xA0;  // overlong
            } else if (c == 0xED) {
                high = 0x9F;  // surrogates
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                // Below 90 the sequence would encode a value under U+10000, which fits in three
                // bytes.
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;  // above U+10FFFF
            }
        } else {
            return Utf8::invalid;
        }
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= n) {
                return Utf8::cutAtEnd;
            }
            const unsigned char next = p[i + k];
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) {
                return Utf8::invalid;
            }
        }
        i += length;
    }
    return Utf8::valid;
}

StoreResult<std::string_view> textOf(std::string_view bytes) {
    const std::string_view text = skipBom(bytes);
    // Checked after the byte order mark is gone, so a file holding nothing but the mark counts as
    // empty.
    if (trim(text).empty() && text.find('\0') == std::string_view::npos) {
        return StoreError{import_reasons::kEmpty};
    }
    // A sequence cut off at the end is refused too, since the text here is taken to be the whole
    // file.
    if (checkUtf8(text) != Utf8::valid) {
        return StoreError{import_reasons::kNotText};
    }
    return text;
}

bool staysInside(const std::filesystem::path& file) {
    // On Windows a path such as "C:name" or "\name" is not absolute and still leaves the folder,
    // hence the root name and root directory tests.
    if (file.empty() || file.is_absolute() || file.has_root_name() || file.has_root_directory()) {
        return false;
    }
    for (const auto& part : file) {
        // Whole components are compared, so "a..b" passes, while "a/../b" is refused although it
        // would end up inside. The path is judged as written, without asking the disk.
        if (part == "..") {
            return false;
        }
    }
    return true;
}

StoreError damaged(std::string_view why) {
    return StoreError{import_reasons::framed(import_reasons::kDamaged, why)};
}

// A fixed ASCII set in place of std::isspace, which depends on the locale and is undefined for
// negative char values such as UTF-8 bytes can give.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    // Stopping at `begin` keeps the length from going below zero when the text is all whitespace.
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string_view trimEnd(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay whole and the length stays the
// same.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = lowerAscii(c);
    }
    return lower;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test has to come first: std::equal reads as many characters from `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
    // Folding never changes lengths, so the offset is valid in the text as the caller wrote it.
    return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Appends one code point in the shortest UTF-8 form. For example A0 gives C2 (C0 with the top
// bits, 2) and then A0 (80 with the low six bits, 20).
void appendUtf8(std::string& out, uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;  // what a browser shows for a reference to no character
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The reference at the start of `text` (just after its '&'): what it stands for and how many
// characters it takes with its ';'. Nothing when it is none this reader knows.
std::optional<std::pair<uint32_t, size_t>> reference(std::string_view text) {
    struct Named {
        std::string_view name;
        uint32_t code;
    };
    static constexpr std::array<Named, 7> named = {{{"amp;", '&'},
                                                    {"lt;", '<'},
                                                    {"gt;", '>'},
                                                    {"quot;", '"'},
                                                    {"apos;", '\''},
                                                    {"nbsp;", 0xA0},
                                                    {"#39;", '\''}}};
    // The names include their ';' and are matched with exact case, so "&amp" without one is left
    // as written.
    for (const Named& entry : named) {
        if (text.starts_with(entry.name)) {
            return std::pair{entry.code, entry.name.size()};
        }
    }
    if (!text.starts_with('#')) {
        return std::nullopt;
    }
    // "#x27;" is read from index 2 as 2 * 16 + 7 = 39, and the 5 characters up to and including
    // the ';' are reported as used.
    const bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    size_t i = hex ? 2 : 1;
    const size_t first = i;
    uint32_t code = 0;
    // Seven digits reach past U+10FFFF in either base; more is no character either way.
    while (i < text.size() && i - first < 8) {
        const char c = text[i];
        uint32_t digit;
        if (isDigit(c)) {
            digit = static_cast<uint32_t>(c - '0');
        } else if (hex && lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f') {
            digit = static_cast<uint32_t>(lowerAscii(c) - 'a' + 10);
        } else {
            break;
        }
        code = code * (hex ? 16 : 10) + digit;
        ++i;
    }
    // Refuses a reference with no digits or no ';'. A ninth digit also ends here, because the loop
    // stops after eight, which still fit in 32 bits in both bases.
    if (i == first || i >= text.size() || text[i] != ';') {
        return std::nullopt;
    }
    return std::pair{code, i + 1};
}

}  // namespace

// Makes a single pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<".
std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        if (const auto ref = reference(text.substr(amp + 1))) {
            appendUtf8(out, ref->first);
            i = amp + 1 + ref->second;
        } else {
            out += '&';
            // Only the '&' is consumed, so a real reference right behind it is still found:
            // "&&lt;" gives "&<".
            i = amp + 1;
        }
    }
    return out;
}

size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAsciiLetter(text[0])) {
        return 0;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            return i + 1;
        }
        if (!isAsciiLetter(c) && !isDigit(c) && c != '+' && c != '.' && c != '-') {
            return 0;
        }
    }
    return 0;
}

bool isHttpUrl(std::string_view text) {
    return startsWithIgnoringCase(text, "http://") || startsWithIgnoringCase(text, "https://");
}

std::optional<Moment> momentFromMillis(int64_t milliseconds) {
    // 0000-01-01 and 9999-12-31 23:59:59.999, the range the date text writes.
    constexpr int64_t lowest = -62167219200000;
    constexpr int64_t highest = 253402300799999;
    if (milliseconds < lowest || milliseconds > highest) {
        return std::nullopt;
    }
    return Moment{std::chrono::milliseconds{milliseconds}};
}

namespace {

// Reads exactly `width` digits at `pos`, moving `pos` past them.
std::optional<int> number(std::string_view text, size_t& pos, size_t width) {
    if (pos + width > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    pos += width;
    return value;
}

bool take(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

// Tries the database's own format first, then reads from left to right with `pos` at the next
// unread character. The text may end after the date, the seconds or the fraction and is then taken
// as UTC; anything left over at the end refuses the whole text.
std::optional<Moment> parseLooseDate(std::string_view text) {
    text = trim(text);
    if (const auto exact = parseDateText(text)) {
        return exact;
    }
    size_t pos = 0;
    const auto y = number(text, pos, 4);
    if (!y || !take(text, pos, '-')) {
        return std::nullopt;
    }
    const auto mo = number(text, pos, 2);
    if (!mo || !take(text, pos, '-')) {
        return std::nullopt;
    }
    const auto d = number(text, pos, 2);
    if (!d) {
        return std::nullopt;
    }
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                             day{static_cast<unsigned>(*d)}};
    // Catches days the calendar lacks, such as 2023-02-29, before the conversion to sys_days.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    Moment moment = sys_days{ymd};
    if (pos == text.size()) {
        return moment;
    }
    const bool isoSeparator = text[pos] == 'T' || text[pos] == 't';
    if (!isoSeparator && text[pos] != ' ') {
        return std::nullopt;
    }
    ++pos;
    size_t cursor = pos;
    // All five reads run even if an early one fails; each checks its bounds, and the results are
    // tested together before any is dereferenced. Seconds are required, and a leap second of 60 is
    // refused.
    const auto h = number(text, cursor, 2);
    const bool colon1 = take(text, cursor, ':');
    const auto mi = number(text, cursor, 2);
    const bool colon2 = take(text, cursor, ':');
    const auto s = number(text, cursor, 2);
    if (!h || !colon1 || !mi || !colon2 || !s || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    pos = cursor;
    moment += hours{*h} + minutes{*mi} + seconds{*s};
    if (take(text, pos, '.') || take(text, pos, ',')) {
        // Any number of fraction digits; only the milliseconds are kept.
        int taken = 0, millis = 0;
        const size_t start = pos;
        while (pos < text.size() && isDigit(text[pos])) {
            if (taken < 3) {
                millis = millis * 10 + (text[pos] - '0');
                ++taken;
            }
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
        // Scales short fractions up, so ".5" becomes 500 ms; ".123987" has already been cut to
        // 123.
        while (taken < 3) {
            millis *= 10;
            ++taken;
        }
        moment += milliseconds{millis};
    }
    if (pos == text.size()) {
        return moment;
    }
    if (text[pos] == 'Z' || text[pos] == 'z') {
        return pos + 1 == text.size() ? std::optional(moment) : std::nullopt;
    }
    if (text[pos] != '+' && text[pos] != '-') {
        return std::nullopt;
    }
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto oh = number(text, pos, 2);
    // The colon is optional, so "+05:30" and "+0530" both work, but the minutes are required.
    take(text, pos, ':');
    const auto om = number(text, pos, 2);
    if (!oh || !om || pos != text.size() || *oh > 23 || *om > 59) {
        return std::nullopt;
    }
    // The text says local time at that offset; UTC is that minus the offset.
    return moment - sign * (hours{*oh} + minutes{*om});
}

// Collects six bits per symbol and emits a byte whenever eight are there. "TWE=" gives 18 bits:
// two bytes and two leftover bits, which must be zero.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    static const std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> table{};
        table.fill(-1);
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < alphabet.size(); ++i) {
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        }
        return table;
    }();
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t buffer = 0;
    int bits = 0;
    size_t symbols = 0, padding = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            continue;
        }
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        const int value = values[static_cast<unsigned char>(c)];
        if (value < 0 || padding > 0) {
            return std::nullopt;  // a stranger, or data after the padding
        }
        ++symbols;
        // Old bits fall off the top of the unsigned buffer, which does no harm because at most the
        // lowest 12 are still needed.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // Whole quads only, at most two '=' and exactly as many as the last quad is short.
    if (symbols % 4 != 0 || padding > 2 ||
        (padding > 0 && padding != static_cast<size_t>((bits / 2)))) {
        return std::nullopt;
    }
    if ((buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;  // leftover bits must be zero in a canonical encoding
    }
    return out;
}

void SessionGroups::addLone(ImportTab tab) {
    ImportGroup group;
    group.tabs.push_back(std::move(tab));
    groups_.push_back(std::move(group));
}

ImportGroup& SessionGroups::session(const std::string& key) {
    // The map holds an index, not a pointer, since the vector may move its groups as it grows. The
    // size before the append is the index the new group will get.
    const auto [found, added] = sessions_.try_emplace(key, groups_.size());
    if (added) {
        groups_.emplace_back().namedSession = true;
    }
    // The reference holds only until the next group is added. With a lone tab, session "a", a lone
    // tab and "a" again, the last call returns group 1 of the three.
    return groups_[found->second];
}

}  // namespace grubble::reader
