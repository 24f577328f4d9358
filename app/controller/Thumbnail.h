#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace grubble {

// The archive's preview of a dropped image: the whole picture stretched to an 80 × 80 point
// square (its aspect not kept), `scale` pixels per point, as PNG. Nothing when the file cannot
// be read as an image. Safe on any thread.
std::optional<std::vector<uint8_t>> generateThumbnail(const std::filesystem::path& file,
                                                      double scale = 1.0);

}  // namespace grubble
