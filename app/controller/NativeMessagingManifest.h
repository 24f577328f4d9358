#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace grubble {

// The native-messaging host manifest "com.grubble.bridge.json" through which a browser starts
// GrubbleHelper for our extension. Written at every launch where it does not name the bridge
// already, for Chrome and Chromium always, and for Brave, Vivaldi and Edge where the user has
// them. Failures are ignored: the app runs without a bridge.
namespace NativeMessagingManifest {

inline constexpr const char* kFileName = "com.grubble.bridge.json";
inline constexpr const char* kHostName = "com.grubble.bridge";
// Fixed by the key in the extension's manifest.
inline constexpr const char* kExtensionId = "cnhfhbdoggjjpbijoljokgpmafkokkod";

// `text` as a JSON string's contents: only '"', '\' and control characters escaped.
std::string escapedForJson(const std::string& text);

// The manifest for a bridge at `helperPath`, with no line feed at the end.
std::string text(const std::string& helperPath);

// The browsers' per-user host folders under `configHome` (~/.config) that get a manifest:
// Chrome's and Chromium's always, the others' only when that browser's own folder exists.
std::vector<std::filesystem::path> hostDirectories(const std::filesystem::path& configHome);

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::filesystem::path configHome();

// Writes the manifest into each host folder (creating it) unless the file there already names
// `helperPath`; a manifest for another path, or one that cannot be read, is replaced whole.
void install(const std::string& helperPath, const std::filesystem::path& configHome);

}  // namespace NativeMessagingManifest

// The bridge to register: an executable GrubbleHelper in the data directory when someone put
// one there, else the one next to the running app.
std::string helperBinaryPath(const std::filesystem::path& dataDir,
                             const std::filesystem::path& appDir);

}  // namespace grubble
