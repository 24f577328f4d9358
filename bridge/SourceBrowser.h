#pragma once

#include <span>
#include <string_view>

namespace grubble::bridge {

// What a tab's sourceBrowser says about where it was fed from.
inline constexpr std::string_view kChrome = "chrome";
inline constexpr std::string_view kFirefox = "firefox";

// The browser that started this bridge, told by the arguments it was started with (those after
// the program's name). Firefox passes the absolute path of the host manifest and the add-on's
// id; Chromium browsers pass the extension's origin ("chrome-extension://<id>/"), sometimes
// with more after it. Anything else is taken for a Chromium browser, as before browsers were
// told apart.
std::string_view sourceBrowserFromArguments(std::span<const char* const> arguments);

}  // namespace grubble::bridge
