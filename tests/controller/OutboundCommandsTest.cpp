// Commands for the browser, read back the way a running bridge's relay reads the command file.
#include "controller/OutboundCommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "bridge/OutboundRelay.h"
#include "shared/DataDirectory.h"

using namespace grubble;
using namespace grubble::testing;
using Json = nlohmann::json;

namespace {

// relay_ stays null until a test calls startBridge, so relayed() may be called only after it.
class OutboundCommandsTest : public ::testing::Test {
protected:
    // What a bridge that started now relays of what is appended from here on.
    void startBridge() {
        relay_ = std::make_unique<bridge::OutboundRelay>(file_, [this](const Json& command) {
            relayed_.push_back(command);
            return true;
        });
        ASSERT_TRUE(relay_->open());
    }
    // The list is cleared before the step, so each call returns only the commands which that one
    // step handed to the callback.
    std::vector<Json> relayed() {
        relayed_.clear();
        relay_->relayStep();
        return relayed_;
    }

    TempDir dir_;
    // Declared after dir_ because its initial value calls dir_.path(), and members are built in
    // declaration order.
    std::filesystem::path file_ = dir_.path() / kOutboundFileName;
    std::unique_ptr<bridge::OutboundRelay> relay_;
    std::vector<Json> relayed_;
};

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(OutboundCommandsTest, TheFirstCommandMakesTheFileAndLaterOnesFollowItLineByLine) {
    // Asked at 2023-12-13 15:06:40.125 UTC.
    const std::chrono::system_clock::time_point asked{std::chrono::milliseconds(1702480000125)};
    ASSERT_TRUE(
        OutboundCommands::requestChromeTabClose(file_, "https://example.com/a?b=\"c\"", asked));
    // Just that line, a private file like the rest of the data folder.
    const Json first = Json::parse(contents(file_));
    // The parse accepts one JSON value and then only whitespace, so a second command in the file
    // would have made it throw.
    EXPECT_EQ(first["type"], "closeTabIfMatching");
    EXPECT_EQ(first["url"], "https://example.com/a?b=\"c\"");
    ASSERT_TRUE(first["requestedAt"].is_number_float());
    // 1702480000125 ms is sent as seconds with a fraction. The .125 is an eighth, which a double
    // holds exactly, so a lost millisecond part would show.
    EXPECT_DOUBLE_EQ(first["requestedAt"].get<double>(), 1702480000.125);
    // The closing line feed lets the next appended command start on its own line.
    EXPECT_EQ(contents(file_).back(), '\n');
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The bridge starts after the first command, so of the three lines in the file only the two
    // later ones are relayed.
    startBridge();
    // 9007199254740993 is 2^53 + 1, which a double can't hold. An id that passed through one would
    // come back as 9007199254740992.
    ASSERT_TRUE(OutboundCommands::requestCloseWindowTabs(file_, {4, 9007199254740993}));
    ASSERT_TRUE(OutboundCommands::requestChromeTabClose(file_, "file:///tmp/x", asked));
    const auto lines = relayed();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Json::parse(R"({"type":"closeWindowTabs","tabIds":[4,9007199254740993]})"));
    EXPECT_EQ(lines[1]["url"], "file:///tmp/x");
    // Nothing but the three lines, no temporary files left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(OutboundCommandsTest, EmptyingAtLaunchKeepsTheFileThatBridgesWatch) {
    ASSERT_TRUE(OutboundCommands::requestCloseWindowTabs(file_, {1}));
    struct stat before {};
    ASSERT_EQ(::stat(file_.c_str(), &before), 0);
    // A reader with the file open stays with its inode. Replacing the file would leave that reader
    // on the old one, never seeing later commands, so the inode must match as well as the size
    // being 0.
    OutboundCommands::empty(file_);
    struct stat after {};
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // in place, not replaced

    std::filesystem::remove(file_);
    // With no file there, emptying makes one.
    OutboundCommands::empty(file_);
    EXPECT_TRUE(std::filesystem::exists(file_));
    EXPECT_EQ(std::filesystem::file_size(file_), 0u);
}

TEST_F(OutboundCommandsTest, AFolderThatCannotBeWrittenLosesTheCommandQuietly) {
    // The parent folder doesn't exist. The request must report false without throwing, and must
    // not create the folder either.
    const auto missing = dir_.path() / "gone" / kOutboundFileName;
    EXPECT_FALSE(OutboundCommands::requestCloseWindowTabs(missing, {1}));
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}
