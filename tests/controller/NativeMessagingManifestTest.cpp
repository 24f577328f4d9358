// The host manifest on disk, in a temp home: written where it is missing or names another
// bridge, left alone where it names this one, for the browsers the user has.
#include "NativeMessagingManifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "TempDir.h"

using namespace grubble;
using namespace grubble::testing;
namespace fs = std::filesystem;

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

class NativeMessagingManifestTest : public ::testing::Test {
protected:
    // The browser may be a nested path such as "BraveSoftware/Brave-Browser", not just one folder
    // name.
    fs::path manifest(const char* browser) const {
        return config() / browser / "NativeMessagingHosts" / NativeMessagingManifest::kFileName;
    }
    fs::path config() const { return home_.path() / "config"; }

    TempDir home_;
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
    // Only what JSON needs is escaped: the file is valid JSON whatever the folder is called.
    EXPECT_EQ(NativeMessagingManifest::escapedForJson("/home/a\"b\\c/\xc3\xa9/\n\x01"),
              "/home/a\\\"b\\\\c/\xc3\xa9/\\n\\u0001");
}

TEST_F(NativeMessagingManifestTest, KeepsAManifestNamingTheBridgeAndRewritesAnyOther) {
    const std::string helper = "/opt/my \"grubble\"/GrubbleHelper";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nothing: no file
        bool kept;
    };
    // The quotes in the helper's path are escaped in this text, so recognising our own path has to
    // allow for escaping.
    const std::string ours = NativeMessagingManifest::text(helper);
    // Another extension id and description, but our path: the user's business, left alone.
    std::string edited = ours;
    // 18 is the length of "Grubble tab bridge", so only the description changes and the path line
    // stays intact.
    edited.replace(edited.find("Grubble tab bridge"), 18, "edited by hand");
    const Case cases[] = {
        {"no manifest", std::nullopt, false},
        {"the same text", ours, true},
        {"our path, other members", edited, true},
        {"an old path", NativeMessagingManifest::text("/old/place/GrubbleHelper"), false},
        {"a longer path starting with ours", NativeMessagingManifest::text(helper + ".old"), false},
        {"not JSON at all", std::string("\x01\x02garbage"), false},
    };
    for (const Case& c : cases) {
        // Clears what the previous case installed, or its manifests would be the starting point of
        // this one.
        fs::remove_all(config());
        if (c.before) {
            write(manifest("chromium"), *c.before);
        }
        NativeMessagingManifest::install(helper, config());
        // A kept case always has a text before it, so the optional is only read when it is filled.
        EXPECT_EQ(read(manifest("chromium")), c.kept ? *c.before : ours) << c.what;
        // The other browser of the pair gets its own, folders made as needed.
        EXPECT_EQ(read(manifest("google-chrome")), ours) << c.what;
        struct stat info {};
        ASSERT_EQ(::stat(manifest("google-chrome").c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: the owner may write,
        // everyone may read.
        EXPECT_EQ(info.st_mode & 0777, 0644u);
    }
}

TEST_F(NativeMessagingManifestTest, OtherBrowsersGetOneOnlyWhenTheyAreInstalled) {
    fs::create_directories(config() / "vivaldi");
    fs::create_directories(config() / "BraveSoftware" / "Brave-Browser");
    NativeMessagingManifest::install("/opt/GrubbleHelper", config());
    EXPECT_TRUE(fs::exists(manifest("vivaldi")));
    EXPECT_TRUE(fs::exists(manifest("BraveSoftware/Brave-Browser")));
    EXPECT_FALSE(fs::exists(config() / "microsoft-edge"));
    // No leftovers of the atomic writes.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(config())) {
        files += entry.is_regular_file();
    }
    // Chromium and Google Chrome get theirs without a folder being there; Vivaldi and Brave make
    // it 2 + 2 = 4. A temporary file left behind would raise the count.
    EXPECT_EQ(files, 4u);
}

TEST_F(NativeMessagingManifestTest, AnExecutableBridgeInTheDataFolderIsPreferredWhileItIsThere) {
    const fs::path data = home_.path() / "data";
    const fs::path app = home_.path() / "app";
    const fs::path copy = data / "GrubbleHelper";
    // Neither file exists yet, and the path in the app folder is returned all the same: the
    // fallback is not checked for existence.
    EXPECT_EQ(helperBinaryPath(data, app), (app / "GrubbleHelper").string());

    write(copy, "#!/bin/sh\n");
    EXPECT_EQ(helperBinaryPath(data, app), (app / "GrubbleHelper").string()) << "not executable";
    fs::permissions(copy, fs::perms::owner_all);
    EXPECT_EQ(helperBinaryPath(data, app), copy.string());

    NativeMessagingManifest::install(helperBinaryPath(data, app), config());
    EXPECT_NE(read(manifest("chromium")).find(copy.string()), std::string::npos);
    fs::remove(copy);
    // The manifest on disk still names the removed copy, so this install must rewrite it to the
    // app folder's path.
    NativeMessagingManifest::install(helperBinaryPath(data, app), config());
    EXPECT_EQ(read(manifest("chromium")),
              NativeMessagingManifest::text((app / "GrubbleHelper").string()));
}
