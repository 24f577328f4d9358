#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace grubble {

// The native-messaging host manifest "com.grubble.bridge.json" through which a browser starts
// GrubbleHelper for our extension. Written at every launch where it does not name the bridge
// already: for Chrome and Chromium always, for Brave, Vivaldi and Edge where the user has them,
// and for Firefox where Firefox is there. Failures are ignored: the app runs without a bridge.
// The package's system-wide manifests are made from the same text (packaging/).
namespace NativeMessagingManifest {

inline constexpr const char* kFileName = "com.grubble.bridge.json";
inline constexpr const char* kHostName = "com.grubble.bridge";
// Fixed by the key in the extension's manifest.
inline constexpr const char* kExtensionId = "cnhfhbdoggjjpbijoljokgpmafkokkod";
// Fixed by browser_specific_settings.gecko.id in the Firefox build of the extension.
inline constexpr const char* kAddonId = "grubble@grubble.app";

// Chromium's browsers let an extension in by its origin, Firefox by its add-on id; otherwise
// the two manifests are the same.
enum class Kind { chromium, firefox };

// `text` as a JSON string's contents: only '"', '\' and control characters escaped.
std::string escapedForJson(const std::string& text);

// The manifest for a bridge at `helperPath`, with no line feed at the end.
std::string text(const std::string& helperPath, Kind kind = Kind::chromium);

// Where a user's browsers keep their files, and where their programs would be.
struct Places {
    std::filesystem::path configHome;  // ~/.config, or $XDG_CONFIG_HOME
    std::filesystem::path home;        // holds ~/.mozilla; empty: Firefox is left out
    std::string searchPath;            // $PATH
};

// This user's, from the environment: configHome(), the home folder and $PATH.
Places userPlaces();

struct HostDirectory {
    std::filesystem::path path;
    Kind kind;
};

// The browsers' per-user host folders that get a manifest: Chrome's and Chromium's always, the
// others' only when that browser is there.
std::vector<HostDirectory> hostDirectories(const Places& places);

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::filesystem::path configHome();

// Writes the manifest into each host folder (creating it) unless the file there already names
// `helperPath` (and, for Firefox, our add-on); any other, or one that cannot be read, is
// replaced whole.
void install(const std::string& helperPath, const Places& places);

// The same for the folders under `configHome` alone (Firefox's lie outside it).
inline void install(const std::string& helperPath, const std::filesystem::path& configHome) {
    install(helperPath, Places{configHome, {}, {}});
}

}  // namespace NativeMessagingManifest

// The bridge to register: an executable GrubbleHelper in the data directory when someone put
// one there, else the one next to the running app.
std::string helperBinaryPath(const std::filesystem::path& dataDir,
                             const std::filesystem::path& appDir);

}  // namespace grubble
