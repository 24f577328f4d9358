// The host manifests on disk, in a temp home: written where they are missing or name another
// bridge, left alone where they name this one, for the browsers the user has (Firefox found by
// its folders or its program on the search path, all of them under the test's control).
#include "controller/NativeMessagingManifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "TempDir.h"

using namespace grubble;
using namespace grubble::testing;
namespace fs = std::filesystem;
using Kind = NativeMessagingManifest::Kind;

namespace {

// Exercises the manifest's text, its installation and the choice of bridge binary on real files
// under a temporary home. The small helpers read and write whole files in binary, so comparisons
// are byte for byte; reading a missing file gives an empty string, which then fails the
// comparison. Each test prepares the config folder, calls install() with a bridge path and looks
// at what lies on disk. The last one feeds the path chosen by helperBinaryPath() into install(),
// joining the two halves.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent folders first, as opening a file does not. The stream is a temporary, so it is
// closed and flushed by the end of its statement, before install() can read the file.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

class NativeMessagingManifestTest : public ::testing::Test {
protected:
    fs::path manifest(const char* browser) const {
        return config() / browser / "NativeMessagingHosts" / NativeMessagingManifest::kFileName;
    }
    fs::path firefoxManifest() const {
        return home() / ".mozilla" / "native-messaging-hosts" / NativeMessagingManifest::kFileName;
    }
    fs::path home() const { return root_.path() / "home"; }
    fs::path config() const { return root_.path() / "config"; }
    fs::path bin() const { return root_.path() / "bin"; }
    // No Firefox unless a case puts one there: the search path holds only the test's folder.
    NativeMessagingManifest::Places places() const {
        return {config(), home(), "/nonexistent/bin::" + bin().string()};
    }
    void clear() const {
        for (const fs::path& dir : {home(), config(), bin()}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
    }

    TempDir root_;
};

}  // namespace

TEST_F(NativeMessagingManifestTest, TheTextNamesTheBridgeAndOurExtension) {
    EXPECT_EQ(NativeMessagingManifest::text("/opt/grubble/GrubbleHelper"),
              "{\n"
              "  \"name\": \"com.grubble.bridge\",\n"
              "  \"description\": \"Grubble tab bridge\",\n"
              "  \"path\": \"/opt/grubble/GrubbleHelper\",\n"
              "  \"type\": \"stdio\",\n"
              "  \"allowed_origins\": [\"chrome-extension://cnhfhbdoggjjpbijoljokgpmafkokkod/\"]\n"
              "}");
    // Firefox's names the add-on instead, and nothing else differs.
    EXPECT_EQ(NativeMessagingManifest::text("/opt/a\"b/GrubbleHelper", Kind::firefox),
              "{\n"
              "  \"name\": \"com.grubble.bridge\",\n"
              "  \"description\": \"Grubble tab bridge\",\n"
              "  \"path\": \"/opt/a\\\"b/GrubbleHelper\",\n"
              "  \"type\": \"stdio\",\n"
              "  \"allowed_extensions\": [\"grubble@grubble.app\"]\n"
              "}");
    // Only what JSON needs is escaped: the file is valid JSON whatever the folder is called.
    EXPECT_EQ(NativeMessagingManifest::escapedForJson("/home/a\"b\\c/\xc3\xa9/\n\x01"),
              "/home/a\\\"b\\\\c/\xc3\xa9/\\n\\u0001");
}

TEST_F(NativeMessagingManifestTest, KeepsAManifestNamingTheBridgeAndRewritesAnyOther) {
    // Written escaped in the file: the keep test must look for it that way.
    const std::string helper = "/opt/my \"grubble\" \\ tabs/GrubbleHelper";
    const std::string ours = NativeMessagingManifest::text(helper);
    const std::string oursForFirefox = NativeMessagingManifest::text(helper, Kind::firefox);
    struct Case {
        const char* what;
        Kind kind;
        std::optional<std::string> before;  // nothing: no file
        bool kept;
    };
    const Case cases[] = {
        {"no manifest", Kind::chromium, std::nullopt, false},
        {"the same text", Kind::chromium, ours, true},
        // Another extension and description, but our path: the user's business, left alone.
        {"our path, other members", Kind::chromium,
         replaced(replaced(ours, "Grubble tab bridge", "edited by hand"),
                  NativeMessagingManifest::kExtensionId, "abcdefghijklmnopabcdefghijklmnop"),
         true},
        {"an old path", Kind::chromium, NativeMessagingManifest::text("/old/place/GrubbleHelper"),
         false},
        {"a longer path starting with ours", Kind::chromium,
         NativeMessagingManifest::text(helper + ".old"), false},
        {"not JSON at all", Kind::chromium, std::string("\x01\x02garbage"), false},

        {"firefox: no manifest", Kind::firefox, std::nullopt, false},
        {"firefox: the same text", Kind::firefox, oursForFirefox, true},
        {"firefox: our path and add-on, edited", Kind::firefox,
         replaced(oursForFirefox, "Grubble tab bridge", "edited by hand"), true},
        {"firefox: an old path", Kind::firefox,
         NativeMessagingManifest::text("/old/place/GrubbleHelper", Kind::firefox), false},
        {"firefox: another add-on", Kind::firefox,
         replaced(oursForFirefox, NativeMessagingManifest::kAddonId, "other@example.org"), false},
        // Our path, but Firefox would not let the add-on in.
        {"firefox: a manifest for Chromium", Kind::firefox, ours, false},
    };
    for (const Case& c : cases) {
        clear();
        fs::create_directories(home() / ".mozilla");
        const fs::path file = c.kind == Kind::firefox ? firefoxManifest() : manifest("chromium");
        if (c.before) {
            write(file, *c.before);
        }
        NativeMessagingManifest::install(helper, places());
        EXPECT_EQ(read(file), c.kept ? *c.before : NativeMessagingManifest::text(helper, c.kind))
            << c.what;
        // Where no manifest was, one is made, folders and all, readable by the browser.
        for (const fs::path& made : {manifest("google-chrome"), firefoxManifest()}) {
            struct stat info {};
            ASSERT_EQ(::stat(made.c_str(), &info), 0) << c.what << ": " << made;
            EXPECT_EQ(info.st_mode & 0777, 0644u) << c.what << ": " << made;
        }
        EXPECT_EQ(read(manifest("google-chrome")), ours) << c.what;
    }
}

TEST_F(NativeMessagingManifestTest, OtherBrowsersGetOneOnlyWhenTheyAreInstalled) {
    clear();
    fs::create_directories(config() / "vivaldi");
    fs::create_directories(config() / "BraveSoftware" / "Brave-Browser");
    NativeMessagingManifest::install("/opt/GrubbleHelper", places());
    EXPECT_TRUE(fs::exists(manifest("vivaldi")));
    EXPECT_TRUE(fs::exists(manifest("BraveSoftware/Brave-Browser")));
    EXPECT_FALSE(fs::exists(config() / "microsoft-edge"));
    EXPECT_FALSE(fs::exists(home() / ".mozilla"));
    // No leftovers of the atomic writes.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 4u);
}

TEST_F(NativeMessagingManifestTest, FirefoxGetsOneInHomeWhereverFirefoxIsFound) {
    const auto executable = [](const fs::path& file) {
        write(file, "#!/bin/sh\n");
        fs::permissions(file, fs::perms::owner_all);
    };
    struct Case {
        const char* what;
        std::function<void()> setUp;
        bool written;
    };
    const Case cases[] = {
        // Names that only look like Firefox's program: not a file that runs.
        {"no sign of Firefox",
         [&] {
             write(bin() / "firefox", "not executable");
             fs::create_directories(bin() / "firefox-esr");
         },
         false},
        {"~/.mozilla", [&] { fs::create_directories(home() / ".mozilla"); }, true},
        // Firefox 153 ESR's new profiles, with no ~/.mozilla at all.
        {"only the config folder's mozilla",
         [&] { fs::create_directories(config() / "mozilla" / "firefox"); }, true},
        {"only firefox-esr on the path", [&] { executable(bin() / "firefox-esr"); }, true},
        {"only firefox on the path", [&] { executable(bin() / "firefox"); }, true},
    };
    const std::string helper = "/usr/lib/grubble/GrubbleHelper";
    for (const Case& c : cases) {
        clear();
        c.setUp();
        NativeMessagingManifest::install(helper, places());
        if (c.written) {
            EXPECT_EQ(read(firefoxManifest()), NativeMessagingManifest::text(helper, Kind::firefox))
                << c.what;
        } else {
            EXPECT_FALSE(fs::exists(home() / ".mozilla")) << c.what;
        }
        // Firefox's profiles are none of our business.
        EXPECT_FALSE(fs::exists(config() / "mozilla" / "native-messaging-hosts")) << c.what;
    }
    // Without a home folder to write into (as for install(helper, configHome)), Firefox is left
    // out rather than given a folder relative to wherever the app runs.
    clear();
    executable(bin() / "firefox");
    fs::create_directories(config() / "mozilla");
    for (const auto& dir :
         NativeMessagingManifest::hostDirectories({config(), {}, places().searchPath})) {
        EXPECT_EQ(dir.kind, Kind::chromium) << dir.path;
    }
}

TEST_F(NativeMessagingManifestTest, AnExecutableBridgeInTheDataFolderIsPreferredWhileItIsThere) {
    const fs::path data = root_.path() / "data";
    const fs::path app = root_.path() / "app";
    const fs::path copy = data / "GrubbleHelper";
    EXPECT_EQ(helperBinaryPath(data, app), (app / "GrubbleHelper").string());

    write(copy, "#!/bin/sh\n");
    EXPECT_EQ(helperBinaryPath(data, app), (app / "GrubbleHelper").string()) << "not executable";
    fs::permissions(copy, fs::perms::owner_all);
    EXPECT_EQ(helperBinaryPath(data, app), copy.string());

    NativeMessagingManifest::install(helperBinaryPath(data, app), places());
    EXPECT_NE(read(manifest("chromium")).find(copy.string()), std::string::npos);
    fs::remove(copy);
    NativeMessagingManifest::install(helperBinaryPath(data, app), places());
    EXPECT_EQ(read(manifest("chromium")),
              NativeMessagingManifest::text((app / "GrubbleHelper").string()));
}
