#pragma once

// What the import readers share: checking a file's text, trimming, HTML entities, dates and
// base64. Nothing here throws or recurses.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/DateText.h"
#include "shared/JsonNesting.h"
#include "store/StoreResult.h"
#include "transfer/ImportBatch.h"

namespace grubble::reader {

// The text after a leading UTF-8 byte order mark, if there is one.
std::string_view skipBom(std::string_view bytes);

enum class Utf8 { valid, invalid, cutAtEnd };
// Whether `bytes` is UTF-8 without NUL bytes. `cutAtEnd`: valid but for a sequence the end cuts
// short (the head of a larger file). Overlong forms and surrogates are invalid.
Utf8 checkUtf8(std::string_view bytes);

// The file's text without its BOM, or why a text format cannot read it ("is empty", "is not
// UTF-8 text"). Whitespace alone counts as empty.
StoreResult<std::string_view> textOf(std::string_view bytes);

// A path inside the folder a file came with: not empty, relative, and never climbing out with
// "..".
bool staysInside(const std::filesystem::path& file);

// "is damaged: <why>".
StoreError damaged(std::string_view why);

bool isSpace(char c);
std::string_view trim(std::string_view text);
std::string_view trimEnd(std::string_view text);
char lowerAscii(char c);
std::string lowerAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
// Where `needle` (ASCII) first occurs in `text` ignoring ASCII case; npos when it does not.
size_t findIgnoringCase(std::string_view text, std::string_view needle);

// Length of a leading URI scheme with its colon (`^[A-Za-z][A-Za-z0-9+.-]*:`), 0 when none.
size_t schemeLength(std::string_view text);
inline bool startsWithScheme(std::string_view text) {
    return schemeLength(text) > 0;
}
bool isHttpUrl(std::string_view text);

// Decodes the named entities a bookmark file uses (&amp; &lt; &gt; &quot; &apos; &nbsp;) and
// numeric ones (&#39; &#x27;); anything else stays as written.
std::string decodeEntities(std::string_view text);

// `milliseconds` since 1970, when the date text can hold that moment (years 0 to 9999).
std::optional<Moment> momentFromMillis(int64_t milliseconds);
// A date as a person or another tool writes it: the database's date text, ISO 8601 with `T`
// and `Z` or an offset (milliseconds optional), "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" (UTC).
std::optional<Moment> parseLooseDate(std::string_view text);

// Standard base64 with padding; line breaks are skipped. Nothing for anything else.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

// Builds groups in file order where a session's tabs may lie apart: a session's group stands
// where its first tab was met; every other tab is a group of one.
class SessionGroups {
public:
    void addLone(ImportTab tab);
    // The group of the session `key` (created, named, at the current position when new).
    ImportGroup& session(const std::string& key);
    std::vector<ImportGroup> take() { return std::move(groups_); }

private:
    std::vector<ImportGroup> groups_;
    std::unordered_map<std::string, size_t> sessions_;
};

}  // namespace grubble::reader
