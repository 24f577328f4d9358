/*
 * Checks where the data directory is placed for given environment variables, and how private
 * directories are made on a real file system. ScopedEnv changes the process environment for one
 * case and puts it back, so the cases do not leak into each other. The creation tests work inside
 * a temporary folder and look at modes and error texts.
 */
#include "shared/DataDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "TempDir.h"

namespace grubble {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because the text getenv points to may change once the variable
            // is set again.
            old_ = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that was unset before is unset again, not left with the test's value.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // The pointer is kept without a copy, so the name must outlive this object; the tests pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDirectoryTest, FollowsXdgDataHomeOnlyWhenAbsolute) {
    struct Case {
        const char* home;
        const char* xdgDataHome;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/ana", nullptr, "/home/ana/.local/share/com.grubble.app"},
        {"/home/ana", "/data/ana", "/data/ana/com.grubble.app"},
        {"/home/ana", "relative/data", "/home/ana/.local/share/com.grubble.app"},
        {"/home/ana", "", "/home/ana/.local/share/com.grubble.app"},
    };
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(dataDirectory(), std::filesystem::path(c.expected));
    }
}

TEST(DataDirectoryTest, WithoutHomeFallsBackToThePasswordDatabase) {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    const auto dir = dataDirectory();
    EXPECT_EQ(dir.filename(), "com.grubble.app");
    EXPECT_TRUE(dir.is_absolute());
}

TEST(DataDirectoryTest, CreatesMissingParentsPrivately) {
    testing::TempDir temp;
    const auto dir = temp.path() / "a/b/com.grubble.app";
    std::string error;
    ASSERT_TRUE(makePrivateDirectory(dir, &error)) << error;
    for (const auto& made : {temp.path() / "a", temp.path() / "a/b", dir}) {
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        // Every level that was missing must be closed to group and others, not just the last one.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    // Again: an existing directory is fine.
    EXPECT_TRUE(makePrivateDirectory(dir));
}

TEST(DataDirectoryTest, ReportsWhyItCannotCreate) {
    testing::TempDir temp;
    // The temporary stream closes at the end of the statement, so the file is there before the
    // calls below.
    std::ofstream(temp.path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(makePrivateDirectory(temp.path() / "file", &error));
    EXPECT_EQ(error, "Not a directory");
    // Here the file stands where a parent should be; some reason is required, but not its wording.
    EXPECT_FALSE(makePrivateDirectory(temp.path() / "file/sub", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace grubble
