/*
 * Works out the user's home, builds the data path on it, and creates directories one level at a
 * time. Nothing is cached: a changed HOME or XDG_DATA_HOME counts from the next call. Working out
 * a path creates nothing on disk.
 */
#include "shared/DataDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace grubble {

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit. The entry's strings live in this buffer, so
    // the path is built before it goes.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir) {
        return result->pw_dir;
    }
    return "/";
}

std::filesystem::path dataDirectory() {
#ifdef __APPLE__
    return homeDirectory() / "Library/Application Support" / kDataDirectoryName;
#else
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return std::filesystem::path(xdg) / kDataDirectoryName;
    }
    return homeDirectory() / ".local/share" / kDataDirectoryName;
#endif
}

bool makePrivateDirectory(const std::filesystem::path& dir, std::string* error) {
    std::filesystem::path partial;
    // "/a/b/" makes /a, then /a/b; the root and the empty part after a trailing slash are skipped.
    for (const auto& part : dir.lexically_normal()) {
        partial /= part;
        if (part.empty() || part == partial.root_path()) {
            continue;
        }
        // EEXIST also comes back for a plain file of that name, hence the directory check below.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) {
                *error = std::strerror(errno);
            }
            return false;
        }
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        if (error) {
            *error = std::strerror(errno);
        }
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (error) {
            *error = std::strerror(ENOTDIR);
        }
        return false;
    }
    return true;
}

}  // namespace grubble
