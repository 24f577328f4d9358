// Which browser started the bridge, told by its arguments alone.
#include "bridge/SourceBrowser.h"

#include <gtest/gtest.h>

#include <vector>

namespace grubble::bridge {
namespace {

// Runs a table of argument lists through sourceBrowserFromArguments and compares each answer with
// the browser expected for it. The rows pin down the one shape taken for Firefox: an absolute path
// to a .json manifest first, an add-on id second, and possibly more after them. A missing, swapped
// or malformed part gives kChrome, which is therefore also the answer for no arguments and for
// garbage.
TEST(SourceBrowserTest, TheArgumentsTellFirefoxFromChromiumBrowsers) {
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        std::string_view browser;
    };
    const char* manifest = "/home/u/.mozilla/native-messaging-hosts/com.grubble.bridge.json";
    const char* origin = "chrome-extension://cnhfhbdoggjjpbijoljokgpmafkokkod/";
    // An id may be name@domain or a GUID in braces, in either letter case. The last group of a
    // GUID needs twelve digits: 0a1b2c3d4e5F passes, while 0a1b2c3d4e5 has eleven and falls back
    // to kChrome.
    const Case cases[] = {
        {"Firefox: manifest path and add-on id", {manifest, "grubble@grubble.app"}, kFirefox},
        {"Firefox, the system-wide manifest",
         {"/usr/lib/mozilla/native-messaging-hosts/com.grubble.bridge.json", "grubble@grubble.app"},
         kFirefox},
        {"Firefox, an add-on id in GUID form",
         {manifest, "{9e0d2a9c-55f4-4b9a-9c3e-0a1b2c3d4e5F}"},
         kFirefox},
        {"Firefox, with something after the id", {manifest, "grubble@grubble.app", "x"}, kFirefox},
        {"Chromium: the origin", {origin}, kChrome},
        {"Chromium: the origin and a parent window", {origin, "--parent-window=0"}, kChrome},
        {"no arguments", {}, kChrome},
        {"a manifest path alone", {manifest}, kChrome},
        {"an add-on id alone", {"grubble@grubble.app"}, kChrome},
        {"the two the wrong way round", {"grubble@grubble.app", manifest}, kChrome},
        {"a relative manifest path",
         {"native-messaging-hosts/com.grubble.bridge.json", "grubble@grubble.app"},
         kChrome},
        {"a path that is not a manifest",
         {"/home/u/.mozilla/x.txt", "grubble@grubble.app"},
         kChrome},
        {"a manifest path and an option", {manifest, "--parent-window=0"}, kChrome},
        {"a manifest path and an origin", {manifest, origin}, kChrome},
        {"a manifest path and nothing", {manifest, ""}, kChrome},
        {"a manifest path and a broken GUID",
         {manifest, "{9e0d2a9c-55f4-4b9a-9c3e-0a1b2c3d4e5}"},
         kChrome},
        {"an id with an empty domain", {manifest, "grubble@"}, kChrome},
        {"an id with a space", {manifest, "grub ble@grubble.app"}, kChrome},
        {"empty arguments", {"", ""}, kChrome},
        {"garbage", {"\xff\xfe", "-"}, kChrome},
    };
    // The row's name goes into the failure message, since a failed row does not stop the ones
    // after it.
    for (const auto& c : cases) {
        EXPECT_EQ(sourceBrowserFromArguments(c.arguments), c.browser) << c.name;
    }
}

}  // namespace
}  // namespace grubble::bridge
