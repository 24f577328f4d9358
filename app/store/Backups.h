#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "store/StoreResult.h"

namespace grubble {

// Dated copies of the archive in <data dir>/Backups/YYYY-MM-DD_HH-MM-SS (local time), each with
// a checked copy of the database (grubble.sqlite) and the images (Images/, hard links where the
// file system allows, else copies). A restore is an import of a backup's grubble.sqlite, so a
// backup only ever needs to be readable, never put back in place.
class Backups {
public:
    static constexpr int kKeep = 15;
    static constexpr const char* kFolderName = "Backups";

    // <dataDir>/Backups.
    static std::filesystem::path folder(const std::filesystem::path& dataDir);

    // Makes one dated `now` and returns its folder. Blocking; callable from any thread. Never two
    // at once, in this process or another (flock on the Backups directory itself, not a new file in
    // it). A failure (no database, disk full, read-only folder, integrity check failing) leaves no
    // folder or temporary file behind and changes nothing else; the error says why in words fit for
    // a user. After a success, older stamp-named folders beyond kKeep are removed, and so is what a
    // backup killed half way left behind.
    static StoreResult<std::filesystem::path> make(const std::filesystem::path& dataDir,
                                                   std::chrono::system_clock::time_point now);

    // The newest stamp-named backup's time, if any.
    static std::optional<std::chrono::system_clock::time_point> newest(
        const std::filesystem::path& dataDir);

    // None yet, or the newest is more than 24 hours older than `now`.
    static bool due(const std::filesystem::path& dataDir,
                    std::chrono::system_clock::time_point now);

    // Keeps the newest `keep` stamp-named folders; anything named otherwise is never touched.
    static void rotate(const std::filesystem::path& dataDir, int keep = kKeep);
};

}  // namespace grubble
