#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string_view>

#include "transfer/ExportWriter.h"

namespace grubble {

// The format a `--format` value names: "grubble", "html", "markdown", "onetab" or "csv".
std::optional<ExportFormat> exportFormatNamed(std::string_view name);

// The format a file's extension stands for, ignoring case: .json, .html/.htm, .md, .txt, .csv.
// Nothing for any other extension, or none.
std::optional<ExportFormat> exportFormatForFile(const std::filesystem::path& file);

// The name exportFormatNamed() takes.
const char* exportFormatName(ExportFormat format);

// A save dialog's filters, one per format in the enum's order ("Markdown (*.md)").
QStringList exportFileFilters();
// The format of one of exportFileFilters(); nothing for any other text.
std::optional<ExportFormat> exportFormatForFilter(const QString& filter);

}  // namespace grubble
