#include "controller/OutboundCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

namespace grubble::OutboundCommands {

namespace {

bool writeAll(int fd, const std::string& bytes) {
    // One write call: appends of whole lines are what readers rely on. A short write to a
    // regular file means the disk is full; the command is then incomplete and lost either way.
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(bytes.size());
}

bool appendTo(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool done = writeAll(fd, bytes);
    ::close(fd);
    return done;
}

// Writes the whole file under a temporary name and links it into place: readers see either no
// file or the complete line, and a file someone made in the meantime is never replaced.
bool createWith(const std::filesystem::path& file, const std::string& bytes) {
    std::string temp = (file.parent_path() / ".outbound.json.XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    bool linked = written && ::link(temp.c_str(), file.c_str()) == 0;
    const bool existed = written && !linked && errno == EEXIST;
    ::unlink(temp.c_str());
    if (existed) {
        linked = appendTo(file, bytes);
    }
    return linked;
}

bool writeCommand(const std::filesystem::path& file, const nlohmann::json& command) {
    std::string line;
    try {
        line = command.dump();
    } catch (const nlohmann::json::exception&) {
        return false;  // text that is not UTF-8 cannot travel as JSON
    }
    return appendLine(file, line);
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

void empty(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

bool appendLine(const std::filesystem::path& file, const std::string& line) {
    const std::string bytes = line + "\n";
    if (appendTo(file, bytes)) {
        return true;
    }
    return errno == ENOENT && createWith(file, bytes);
}

bool requestChromeTabClose(const std::filesystem::path& file, const QString& url,
                           std::chrono::system_clock::time_point requestedAt) {
    const double now = std::chrono::duration<double>(requestedAt.time_since_epoch()).count();
    return writeCommand(file,
                        {{"type", "closeTabIfMatching"}, {"url", utf8(url)}, {"requestedAt", now}});
}

bool requestCloseWindowTabs(const std::filesystem::path& file, const QList<qint64>& tabIds) {
    nlohmann::json ids = nlohmann::json::array();
    for (const qint64 id : tabIds) {
        ids.push_back(static_cast<int64_t>(id));
    }
    return writeCommand(file, {{"type", "closeWindowTabs"}, {"tabIds", ids}});
}

}  // namespace grubble::OutboundCommands
