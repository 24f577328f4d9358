#include "controller/NativeMessagingManifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "shared/DataDirectory.h"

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

bool isExecutableOnPath(const std::string& searchPath, const char* name) {
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos) {
            end = searchPath.size();
        }
        // An empty entry would mean the current folder, which says nothing about this user.
        if (end > start) {
            const std::filesystem::path candidate =
                std::filesystem::path(searchPath.substr(start, end - start)) / name;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

// Firefox may have run already (either profile folder) or only be installed: its host folder
// is then still missing, and nothing but us would make it.
bool hasFirefox(const Places& places) {
    return isDirectory(places.home / ".mozilla") || isDirectory(places.configHome / "mozilla") ||
           isExecutableOnPath(places.searchPath, "firefox") ||
           isExecutableOnPath(places.searchPath, "firefox-esr");
}

// How a manifest of one kind names the extension it lets in.
struct Allowed {
    const char* member;
    std::string entry;
    // Firefox refuses our add-on unless the manifest names it, and its folder may hold one made
    // for Chromium; which Chromium extension is let in is left to whoever edited the file.
    bool neededToKeep;
};

Allowed allowed(Kind kind) {
    if (kind == Kind::firefox) {
        return {"allowed_extensions", kAddonId, true};
    }
    // Appended, not added: GCC 12 sees false overflows in chains of operator+ on temporaries.
    std::string origin = "chrome-extension://";
    origin += kExtensionId;
    origin += '/';
    return {"allowed_origins", origin, false};
}

// `value` as a JSON string would be written, quotes included.
std::string quoted(const std::string& value) {
    return '"' + escapedForJson(value) + '"';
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

std::string text(const std::string& helperPath, Kind kind) {
    const Allowed who = allowed(kind);
    std::string out = "{\n  \"name\": \"";
    out += kHostName;
    out += "\",\n  \"description\": \"Grubble tab bridge\",\n  \"path\": ";
    out += quoted(helperPath);
    out += ",\n  \"type\": \"stdio\",\n  \"";
    out += who.member;
    out += "\": [";
    out += quoted(who.entry);
    out += "]\n}";
    return out;
}

std::vector<HostDirectory> hostDirectories(const Places& places) {
    const std::filesystem::path hosts = "NativeMessagingHosts";
    const std::filesystem::path& config = places.configHome;
    std::vector<HostDirectory> dirs = {{config / "google-chrome" / hosts, Kind::chromium},
                                       {config / "chromium" / hosts, Kind::chromium}};
    // Never make a folder for a browser that is not there.
    for (const char* browser : {"BraveSoftware/Brave-Browser", "vivaldi", "microsoft-edge"}) {
        if (isDirectory(config / browser)) {
            dirs.push_back({config / browser / hosts, Kind::chromium});
        }
    }
    // Firefox reads a user's manifests only from ~/.mozilla, even when its profiles live under
    // the config folder.
    if (!places.home.empty() && hasFirefox(places)) {
        dirs.push_back({places.home / ".mozilla" / "native-messaging-hosts", Kind::firefox});
    }
    return dirs;
}

std::filesystem::path configHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        return xdg;
    }
    return homeDirectory() / ".config";
}

Places userPlaces() {
    const char* path = std::getenv("PATH");
    return {configHome(), homeDirectory(), path ? path : ""};
}

void install(const std::string& helperPath, const Places& places) {
    // The path as the file writes it, between its quotes: a longer path that merely starts with
    // this one is another bridge.
    const std::string named = quoted(helperPath);
    for (const HostDirectory& dir : hostDirectories(places)) {
        const std::filesystem::path file = dir.path / kFileName;
        const Allowed who = allowed(dir.kind);
        if (const auto existing = readFile(file);
            existing && existing->find(named) != std::string::npos &&
            (!who.neededToKeep || existing->find(quoted(who.entry)) != std::string::npos)) {
            continue;
        }
        std::error_code ignored;
        std::filesystem::create_directories(dir.path, ignored);
        writeAtomically(file, text(helperPath, dir.kind));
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
