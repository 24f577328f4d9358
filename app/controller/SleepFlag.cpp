/*
 * Turns the sleeping state into a file's presence: asleep leaves an empty marker in the directory,
 * awake leaves none.
 */
#include "controller/SleepFlag.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "shared/DataDirectory.h"

namespace grubble::SleepFlag {

void write(const std::filesystem::path& dir, bool asleep) {
    const auto flag = dir / kSleepMarkerFileName;
    if (asleep) {
        makePrivateDirectory(dir);
        // Empty, replacing whatever was there.
        const int fd = ::open(flag.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    } else {
        // A marker already gone counts as no error, and the error code keeps other failures from
        // throwing.
        std::error_code ignored;
        std::filesystem::remove(flag, ignored);
    }
}

}  // namespace grubble::SleepFlag
