/*
 * Maps export formats to and from command names, file extensions and dialog filters. Names and
 * filters come from one table, searched in both directions, so a name or filter given out here
 * leads back to its format. Extensions have their own list, since one format can have several.
 */
#include "transfer/ExportFormats.h"

#include <QCoreApplication>
#include <array>
#include <cctype>
#include <string>

namespace grubble {

namespace {

struct FormatEntry {
    ExportFormat format;
    const char* name;
    const char* filter;
};

// The order here is the order of the dialog's filters. QT_TRANSLATE_NOOP only marks a text for
// translation and leaves it as it is; the lookup happens at each use, under the same
// "ExportFormats" context.
constexpr std::array<FormatEntry, 5> kFormats{{
    {ExportFormat::grubble, "grubble",
     QT_TRANSLATE_NOOP("ExportFormats", "Grubble archive (*.json)")},
    {ExportFormat::html, "html", QT_TRANSLATE_NOOP("ExportFormats", "Bookmarks (*.html *.htm)")},
    {ExportFormat::markdown, "markdown", QT_TRANSLATE_NOOP("ExportFormats", "Markdown (*.md)")},
    {ExportFormat::onetab, "onetab", QT_TRANSLATE_NOOP("ExportFormats", "Tab list (*.txt)")},
    {ExportFormat::csv, "csv", QT_TRANSLATE_NOOP("ExportFormats", "CSV (*.csv)")},
}};

}  // namespace

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
    for (const FormatEntry& entry : kFormats) {
        if (name == entry.name) {
            return entry.format;
        }
    }
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatForFile(const std::filesystem::path& file) {
    // Only the last extension counts, so "tabs.old.CSV" gives ".csv". A file called just ".json"
    // has no extension and matches nothing.
    std::string extension = file.extension().string();
    for (char& c : extension) {
        // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == ".json") {
        return ExportFormat::grubble;
    }
    if (extension == ".html" || extension == ".htm") {
        return ExportFormat::html;
    }
    if (extension == ".md") {
        return ExportFormat::markdown;
    }
    if (extension == ".txt") {
        return ExportFormat::onetab;
    }
    if (extension == ".csv") {
        return ExportFormat::csv;
    }
    return std::nullopt;
}

const char* exportFormatName(ExportFormat format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) {
            return entry.name;
        }
    }
    return "grubble";
}

QStringList exportFileFilters() {
    QStringList filters;
    for (const FormatEntry& entry : kFormats) {
        filters << QCoreApplication::translate("ExportFormats", entry.filter);
    }
    return filters;
}

std::optional<ExportFormat> exportFormatForFilter(const QString& filter) {
    for (const FormatEntry& entry : kFormats) {
        // Compares translated texts, so the filter must have been made under the language now in
        // use.
        if (filter == QCoreApplication::translate("ExportFormats", entry.filter)) {
            return entry.format;
        }
    }
    return std::nullopt;
}

}  // namespace grubble
