#pragma once

#include <filesystem>

namespace grubble {

// The marker "asleep.flag" in the data directory: while it exists the browser bridge refuses
// feeds. Errors are ignored; the alien's state changes regardless.
namespace SleepFlag {
void write(const std::filesystem::path& dataDir, bool asleep);
}  // namespace SleepFlag

}  // namespace grubble
