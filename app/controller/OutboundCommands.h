#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <filesystem>

namespace grubble {

// The command file "outbound.json" in the data directory: the app appends one JSON object per
// line and every running bridge forwards new lines to its browser extension. Failures are
// dropped: a command that cannot be written is lost, and nothing is shown.
namespace OutboundCommands {

// Empties the file in place (bridges watching it keep watching), creating it when missing.
// Commands of an earlier run are thereby dropped.
void empty(const std::filesystem::path& file);

// Asks the browser to close the tab showing `url` (a link dropped on the alien), as asked at
// `requestedAt` (the app's clock).
bool requestChromeTabClose(const std::filesystem::path& file, const QString& url,
                           std::chrono::system_clock::time_point requestedAt);
// Asks the browser to close these tabs (the rest of a window).
bool requestCloseWindowTabs(const std::filesystem::path& file, const QList<qint64>& tabIds);

// Appends `line` plus a line feed in one write, so a bridge never reads half a command; a
// missing file is created holding just that line, never replacing one made meanwhile.
bool appendLine(const std::filesystem::path& file, const std::string& line);

}  // namespace OutboundCommands

}  // namespace grubble
