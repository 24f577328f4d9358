#pragma once

#include <filesystem>
#include <optional>

#include "transfer/ExportWriter.h"

namespace grubble {

// Grubble's own lossless JSON: the sessions, tabs and images with every field, dates as the
// database's date text, and each image's file copied into "<file without .json>-images/"
// beside the JSON file. Streamed: one record in memory at a time.
class GrubbleJsonWriter : public ExportWriter {
public:
    // `imagesStaging`: where the copies are really written (a temporary folder the caller later
    // renames to the images folder); without it they go straight into the images folder.
    explicit GrubbleJsonWriter(std::optional<std::filesystem::path> imagesStaging = std::nullopt);

    StoreStatus write(ExportSource& source, const ExportTarget& target) override;

    // "<file without .json>-images" beside `file` (".json" in any case; any other name is
    // kept whole).
    static std::filesystem::path imagesFolderFor(const std::filesystem::path& file);

private:
    std::optional<std::filesystem::path> imagesStaging_;
};

}  // namespace grubble
