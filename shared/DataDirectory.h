#pragma once

#include <filesystem>
#include <string>

namespace grubble {

// Entries of the per-user data directory that both programs share.
inline constexpr const char* kDataDirectoryName = "com.grubble.app";
inline constexpr const char* kDatabaseFileName = "grubble.sqlite";
inline constexpr const char* kImagesFolderName = "Images";
inline constexpr const char* kSleepMarkerFileName = "asleep.flag";
inline constexpr const char* kOutboundFileName = "outbound.json";

// The user's home: $HOME, else the password database's entry.
std::filesystem::path homeDirectory();

// Where Grubble keeps its data for the current user. Both programs and the sleep-marker writer
// must agree on it, so this is the only place that knows the rule:
// $XDG_DATA_HOME/com.grubble.app when XDG_DATA_HOME is absolute, else
// $HOME/.local/share/com.grubble.app (HOME from the environment, else the password database).
std::filesystem::path dataDirectory();

// Creates `dir` and any missing parents, private to the user (0700): the directory holds
// browsing history. An existing directory is left as it is. Returns false with a reason in
// `error` (when given) if the directory cannot be made.
bool makePrivateDirectory(const std::filesystem::path& dir, std::string* error = nullptr);

}  // namespace grubble
