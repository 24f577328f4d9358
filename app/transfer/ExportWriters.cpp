/*
 * Picks the writer class for a format and hands its ownership to the caller.
 */
#include "transfer/BookmarkHtmlWriter.h"
#include "transfer/CsvWriter.h"
#include "transfer/ExportWriter.h"
#include "transfer/GrubbleJsonWriter.h"
#include "transfer/LinkLinesWriter.h"
#include "transfer/MarkdownWriter.h"

namespace grubble {

std::unique_ptr<ExportWriter> makeExportWriter(ExportFormat format) {
    switch (format) {
        case ExportFormat::grubble:
            return std::make_unique<GrubbleJsonWriter>();
        case ExportFormat::html:
            return std::make_unique<BookmarkHtmlWriter>();
        case ExportFormat::markdown:
            return std::make_unique<MarkdownWriter>();
        case ExportFormat::onetab:
            return std::make_unique<LinkLinesWriter>();
        case ExportFormat::csv:
            return std::make_unique<CsvWriter>();
    }
    // Reached only by a value outside the enum. With no default case in the switch, compilers can
    // warn when a new format has no case.
    return std::make_unique<GrubbleJsonWriter>();
}

}  // namespace grubble
