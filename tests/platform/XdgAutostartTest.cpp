// Start at login through the autostart folder: the entry written for awkward paths (checked by
// the desktop's own validator), what counts as enabled, and writes the folder refuses.
#include "platform/XdgAutostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <fstream>

#include "TempDir.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

// A file that cannot be opened reads as an empty string, so a missing entry shows up as a failed
// text check in the caller.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the desktop's validator says of `file`; empty when it has nothing to say.
QString validate(const std::filesystem::path& file) {
    // Warnings count as well as errors: both output channels are merged, and the text is returned
    // even when the exit code is 0.
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral(GRUBBLE_DESKTOP_FILE_VALIDATE),
                    {QString::fromStdString(file.string())});
    // Also false when the program could not be started at all, so a missing validator fails the
    // test instead of passing as silence.
    if (!validator.waitForFinished(30000)) {
        return QStringLiteral("the validator did not finish");
    }
    const QString said = QString::fromUtf8(validator.readAll()).trimmed();
    return validator.exitCode() == 0
               ? said
               : QStringLiteral("exit %1: %2").arg(validator.exitCode()).arg(said);
}

}  // namespace

// Takes each path through a full cycle: switch on, inspect the file written, switch off, and see
// that the file is gone.
TEST(XdgAutostartTest, TheEntryStartsThisVeryExecutableWhateverItsPath) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two layers of escaping add up here. Inside the quotes, a double quote, dollar sign, backtick
    // or backslash gets a backslash before it; then the desktop file's string rules double every
    // backslash. So a dollar sign ends up behind two backslashes, and a single backslash in the
    // path becomes four. A space needs the quotes alone, and a percent sign is doubled because a
    // single one starts a field code.
    const Case cases[] = {
        {"/usr/lib/grubble/Grubble", "Exec=/usr/lib/grubble/Grubble"},
        {"/home/me/My Apps/Grubble", R"(Exec="/home/me/My Apps/Grubble")"},
        {"/opt/a\"b$c`d/Grubble", R"(Exec="/opt/a\\"b\\$c\\`d/Grubble")"},
        {"/opt/back\\slash/Grubble", R"(Exec="/opt/back\\\\slash/Grubble")"},
        {"/opt/100%/Grubble", "Exec=/opt/100%%/Grubble"},
        {"/opt/grüße/Grubble", "Exec=/opt/grüße/Grubble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TempDir dir;
        // The test does not create this subfolder, so switching on has to cope with a folder that
        // is not there yet.
        XdgAutostart autostart(dir.path() / "autostart", QString::fromUtf8(c.path));
        ASSERT_TRUE(autostart.setEnabled(true));
        EXPECT_TRUE(autostart.isEnabled());
        const std::string text = read(autostart.file());
        // The line breaks on both sides make this match the whole line, so extra arguments or
        // stray quotes would fail it.
        EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix check.
        EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=Grubble\n", 0), 0u) << text;
        EXPECT_NE(text.find("\nIcon=com.grubble.app\n"), std::string::npos);
        EXPECT_EQ(validate(autostart.file()), QString());
        EXPECT_EQ(autostart.file().filename(), "com.grubble.app.desktop");

        ASSERT_TRUE(autostart.setEnabled(false));
        EXPECT_FALSE(std::filesystem::exists(autostart.file()));
        EXPECT_FALSE(autostart.isEnabled());
    }
    // A line break in the path would split the Exec line in two, so no entry text is produced for
    // it.
    EXPECT_EQ(XdgAutostart::entryText(QStringLiteral("/opt/two\nlines/Grubble")), QString());
}

TEST(XdgAutostartTest, AnEntrySwitchedOffOrHiddenIsNotEnabled) {
    struct Case {
        const char* text;
        bool enabled;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=/x\n", true},
        {"[Desktop Entry]\nExec=/x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/x\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false\r\n", false},
        // Only the main group speaks for the entry.
        {"[Desktop Entry]\nExec=/x\n[Desktop Action quit]\nHidden=true\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XdgAutostart::entryEnabled(QString::fromUtf8(c.text)), c.enabled);
    }
    const TempDir dir;
    XdgAutostart autostart(dir.path(), QStringLiteral("/x"));
    EXPECT_FALSE(autostart.isEnabled());  // no entry at all
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // isEnabled() looks. This is the Hidden=true entry from the table.
    std::ofstream(autostart.file()) << cases[1].text;
    EXPECT_FALSE(autostart.isEnabled());
    // Switching it on makes it start again.
    ASSERT_TRUE(autostart.setEnabled(true));
    // Holds only if the hidden entry was replaced or corrected, not merely left because a file
    // already existed.
    EXPECT_TRUE(autostart.isEnabled());
}

TEST(XdgAutostartTest, AFolderThatRefusesTheEntryReportsFailure) {
    const TempDir dir;
    // A file where the folder should be.
    std::ofstream(dir.path() / "autostart") << "not a folder";
    // A folder nobody may add to, root included.
    std::vector<std::filesystem::path> refusing = {dir.path() / "autostart", "/proc/self"};
    // A read-only folder, for whoever is not root.
    if (geteuid() != 0) {
        std::filesystem::create_directory(dir.path() / "readonly");
        // Read and execute let the folder be listed and entered, but without write no file can be
        // created in it. Root is not held back by these bits, so for root switching on would
        // succeed and the case would fail.
        std::filesystem::permissions(
            dir.path() / "readonly",
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        refusing.push_back(dir.path() / "readonly");
    }
    for (const auto& folder : refusing) {
        SCOPED_TRACE(folder);
        XdgAutostart autostart(folder, QStringLiteral("/usr/lib/grubble/Grubble"));
        // Every folder here must give a plain false rather than an exception, and leave nothing
        // that reads as enabled.
        EXPECT_FALSE(autostart.setEnabled(true));
        EXPECT_FALSE(autostart.isEnabled());
    }
}
