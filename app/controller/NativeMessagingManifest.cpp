/*
 * Registers the bridge with browsers by writing a small JSON manifest into their host folders.
 * helperBinaryPath picks the executable and configHome the root folder; install builds the text
 * once, asks hostDirectories where it goes, and skips a folder whose file already names that path.
 * Nothing is kept in memory between calls: the files on disk are the only state. A folder that
 * cannot be written does not stop the next.
 */
#include "NativeMessagingManifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "DataDirectory.h"

namespace grubble {

namespace NativeMessagingManifest {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

// Replaces `file` whole: written under a temporary name in the same folder, then renamed.
void writeAtomically(const std::filesystem::path& file, const std::string& contents) {
    std::string name = ".";
    name += file.filename().string();
    name += ".XXXXXX";
    std::string temp = (file.parent_path() / name).string();
    // mkstemp fills in the six X's in place, so `temp` holds the real name from here on. It
    // creates the file for the owner alone, hence the mode change below.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return;
    }
    // Browsers read it as the user; others may too, as with any manifest.
    ::fchmod(fd, 0644);
    // A short write counts as failure, and the old manifest then stays as it was. The fsync comes
    // before the rename so that a crash does not leave the final name on data that never reached
    // the disk.
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    const bool ok = written == static_cast<ssize_t>(contents.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
    }
}

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

std::string escapedForJson(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string text(const std::string& helperPath) {
    return std::string("{\n") + "  \"name\": \"" + kHostName + "\",\n" +
           "  \"description\": \"Grubble tab bridge\",\n" + "  \"path\": \"" +
           escapedForJson(helperPath) + "\",\n" + "  \"type\": \"stdio\",\n" +
           "  \"allowed_origins\": [\"chrome-extension://" + kExtensionId + "/\"]\n" + "}";
}

std::vector<std::filesystem::path> hostDirectories(const std::filesystem::path& configHome) {
    const std::filesystem::path hosts = "NativeMessagingHosts";
    std::vector<std::filesystem::path> dirs = {configHome / "google-chrome" / hosts,
                                               configHome / "chromium" / hosts};
    // Never make a folder for a browser that is not there.
    for (const char* browser : {"BraveSoftware/Brave-Browser", "vivaldi", "microsoft-edge"}) {
        // Tests the browser's own folder, not the hosts folder inside it, which install creates.
        if (isDirectory(configHome / browser)) {
            dirs.push_back(configHome / browser / hosts);
        }
    }
    return dirs;
}

std::filesystem::path configHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        return xdg;
    }
    return homeDirectory() / ".config";
}

void install(const std::string& helperPath, const std::filesystem::path& configHome) {
    const std::string wanted = text(helperPath);
    // The path as the file writes it, between its quotes: a longer path that merely starts with
    // this one is another bridge.
    std::string named = "\"";
    // Escaped as in text(): a raw path holding a quote or backslash would not match, and the file
    // would be rewritten on each call.
    named += escapedForJson(helperPath);
    named += '"';
    for (const std::filesystem::path& dir : hostDirectories(configHome)) {
        const std::filesystem::path file = dir / kFileName;
        // A plain search, not a JSON parse: a file holding the quoted path is kept whatever its
        // other fields say, so a change to text() alone does not reach it.
        if (const auto existing = readFile(file);
            existing && existing->find(named) != std::string::npos) {
            continue;
        }
        std::error_code ignored;
        // If this fails and the folder is missing, mkstemp fails too and the loop goes on to the
        // next browser.
        std::filesystem::create_directories(dir, ignored);
        writeAtomically(file, wanted);
    }
}

}  // namespace NativeMessagingManifest

std::string helperBinaryPath(const std::filesystem::path& dataDir,
                             const std::filesystem::path& appDir) {
    const std::filesystem::path candidate = dataDir / "GrubbleHelper";
    struct stat info {};
    // S_ISREG is needed because a directory can pass the X_OK test; stat follows links, so a link
    // to an executable counts.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
        return candidate.string();
    }
    return (appDir / "GrubbleHelper").string();
}

}  // namespace grubble
