/*
 * Maps each import format to a new reader object, which the caller owns and uses through the
 * ImportReader interface.
 */
#include "transfer/BackupDatabaseReader.h"
#include "transfer/BookmarkHtmlReader.h"
#include "transfer/CsvReader.h"
#include "transfer/GrubbleJsonReader.h"
#include "transfer/ImportReader.h"
#include "transfer/JsonGroupsReader.h"
#include "transfer/LinkLinesReader.h"
#include "transfer/MarkdownReader.h"

namespace grubble {

std::unique_ptr<ImportReader> makeImportReader(ImportFormat format) {
    // Without a default case, compilers can warn when a new ImportFormat value has no reader here.
    switch (format) {
        case ImportFormat::grubbleJson:
            return std::make_unique<GrubbleJsonReader>();
        case ImportFormat::bookmarkHtml:
            return std::make_unique<BookmarkHtmlReader>();
        case ImportFormat::linkLines:
            return std::make_unique<LinkLinesReader>();
        case ImportFormat::markdown:
            return std::make_unique<MarkdownReader>();
        case ImportFormat::csv:
            return std::make_unique<CsvReader>();
        case ImportFormat::jsonGroups:
            return std::make_unique<JsonGroupsReader>();
        case ImportFormat::backupDatabase:
            return std::make_unique<BackupDatabaseReader>();
    }
    // Reached only when the value is none of the named formats, for example after a cast from an
    // integer.
    return nullptr;
}

}  // namespace grubble
