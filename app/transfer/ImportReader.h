#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "store/StoreResult.h"
#include "transfer/ImportBatch.h"

namespace grubble {

// The formats import understands, found from a file's content (FormatSniffer), never its name.
enum class ImportFormat {
    grubbleJson,     // Grubble's own export: {"format": "grubble-archive", ...}
    bookmarkHtml,    // a Netscape bookmark file, from any browser or from Grubble
    linkLines,       // "url | title" lines, bare URLs, blank lines between groups
    markdown,        // "- [title](url)" lines under headings
    csv,             // RFC 4180 with a "url" column
    jsonGroups,      // [{"tabs": [{"url", "title"}], "time": <ms>}]
    backupDatabase,  // a backup's grubble.sqlite
};

// What a reader is given: the file's path (image files and a database are found through it)
// and, for every format but a database, its whole content.
struct ImportSource {
    std::filesystem::path path;
    std::string_view bytes;
};

// Turns one file of one format into an ImportBatch. A reader never writes anything, never
// throws, and never recurses on the file's nesting (a hostile file can be nested 10,000 deep).
// A file it cannot read whole is an error naming why ("damaged: ..."), never half a batch.
// Links of every scheme are passed on: which are taken is decided when they are stored.
class ImportReader {
public:
    virtual ~ImportReader() = default;
    virtual StoreResult<ImportBatch> read(const ImportSource& source) const = 0;
};

// The reader of `format`.
std::unique_ptr<ImportReader> makeImportReader(ImportFormat format);

}  // namespace grubble
