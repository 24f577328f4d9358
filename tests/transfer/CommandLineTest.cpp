// The real Grubble executable's commands, run as a user runs them: no display, no running app,
// an archive of the test's own; what they print, their status, and what they leave behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusListener.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/NotificationNames.h"
#include "shared/SessionRule.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"

namespace grubble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 08:00 UTC on June 2, 2025. A fixed moment keeps the seeded rows the same on every run; tab i is
// saved i minutes later.
const Moment kThen = Moment(std::chrono::sys_days(std::chrono::year(2025) / 6 / 2)) + 8h;

// Reads in binary mode, so CRLF and NUL bytes come back as they are. A file that cannot be opened
// gives an empty string, not an error.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Outcome {
    // Stays -1 when the process did not exit by itself, for example when a signal ended it, so a
    // crash cannot pass for an exit status.
    int status = -1;
    std::string out;
    std::string err;
};

// One user: a home of their own, an archive in it, a session bus of the test's.
class CommandLineTest : public ::testing::Test {
protected:
    fs::path dataHome() const { return home.path() / "data"; }
    // Where the executable keeps its archive when run with the default data home. Tests open the
    // same directory directly to seed it or to look at the result.
    fs::path archiveDir() const { return dataHome() / kDataDirectoryName; }

    // Runs the real executable to its end and collects what it left. Pass `data` to give the run
    // another data home, which acts as a second machine with the same user and bus; empty means
    // the default one.
    Outcome grubble(std::vector<std::string> arguments, const fs::path& data = {}) {
        // Output goes to files, not pipes, so a long export cannot block on a full pipe while the
        // parent waits. Both files are truncated on each run, and they share the scratch directory
        // with the tests' own files, which therefore must not be called "out" or "err".
        const fs::path outFile = scratch.path() / "out";
        const fs::path errFile = scratch.path() / "err";
        std::vector<std::string> argv{GRUBBLE_APP};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env = testing::environmentWith({
            {"HOME", home.path().string()},
            {"XDG_DATA_HOME", (data.empty() ? dataHome() : data).string()},
            {"XDG_CONFIG_HOME", (home.path() / "config").string()},
            {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
            // No display of any kind: the commands must not need one.
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
        });
        // Both arrays are prepared before the fork, which leaves the child little to do but
        // redirect its streams and exec. The strings in argv and env stay alive in this frame
        // until then.
        std::vector<char*> args = testing::execArray(argv);
        std::vector<char*> envp = testing::execArray(env);
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // Relative names such as "everything.json" on the command line land in the scratch
            // directory, where the tests look for them.
            chdir(scratch.path().c_str());
            execve(args[0], args.data(), envp.data());
            // Reached only if execve fails. No test expects 127, so an executable that cannot be
            // started fails the test and cannot look like a usage error, which is 2. _exit also
            // keeps the child from running the test program's own exit handlers.
            _exit(127);
        }
        Outcome run;
        int status = 0;
        // Waited for without a deadline of our own: CTest's timeout ends a hung command.
        waitpid(pid, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit, so that is asked first.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = contents(outFile);
        run.err = contents(errFile);
        return run;
    }

    // Also creates the archive when the directory has none, as the seeding tests rely on. The
    // caller owns the connection and should let it go before a command that is meant to find a
    // closed archive.
    std::unique_ptr<DatabaseManager> openArchive(const fs::path& dir) {
        auto opened = DatabaseManager::open(dir, std::chrono::system_clock::now());
        // EXPECT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(opened.ok()) << opened.error();
        return std::move(opened).value();
    }

    // Two sessions, lone tabs, one tab in the trash, an image with its file.
    void seed(DatabaseManager& store) {
        // An ASSERT here leaves only seed(), not the test that called it; the test is still marked
        // as failed.
        ASSERT_TRUE(store.pool()
                        .write([&](sqlite3* db) -> StoreStatus {
                            // Tabs 0 and 1 join this session and count as batch saved; tabs 2 to 4
                            // belong to none.
                            const std::optional<int64_t> session = startSession(db, kThen, 2);
                            for (int i = 0; i < 5; ++i) {
                                TabRecord tab;
                                tab.url = "https://example.org/" + std::to_string(i);
                                // One title holds the characters that are special to CSV,
                                // Markdown, HTML and the plain list, plus a letter outside ASCII,
                                // so the round trip exercises the escaping.
                                tab.title = i == 0 ? "Crème, \"quoted\" | piped [x](y) <b>&"
                                                   : "Tab " + std::to_string(i);
                                tab.domain = "example.org";
                                // Odd tabs get an icon address and even ones none, so both states
                                // of the optional field are covered.
                                tab.faviconURL =
                                    i % 2 ? std::optional<std::string>("https://example.org/i.png")
                                          : std::nullopt;
                                tab.savedAt = kThen + std::chrono::minutes(i);
                                tab.sourceBrowser = "chrome";
                                tab.wasBatchSaved = i < 2;
                                tab.sessionId = i < 2 ? session : std::nullopt;
                                // Returning an error from the callback makes the whole write
                                // report failure, which the ASSERT around it catches.
                                if (!insertTabRow(db, tab)) {
                                    return StoreError{"seed"};
                                }
                            }
                            return {};
                        })
                        .ok());
        TabRecord gone;
        gone.url = "https://deleted.example/";
        gone.title = "Deleted";
        gone.savedAt = kThen;
        // deleteTab gets the record that insert returned, not the one built here. The host name
        // deleted.example appears in no other row, so finding it in an export proves that the
        // trash leaked.
        const TabRecord stored = store.insert(gone).value();
        ASSERT_TRUE(store.deleteTab(stored, nowMoment()).ok());
        const fs::path images = store.imagesDir().value();
        // The temporary stream is closed at the end of this statement, so the nine bytes are on
        // disk before the record is inserted. They match the fileSize of 9 set below.
        std::ofstream(images / "C5A3B0E2-9F3B-4D8E-8C6A-1B2C3D4E5F60.png") << "png bytes";
        ImageRecord image;
        image.uuid = "C5A3B0E2-9F3B-4D8E-8C6A-1B2C3D4E5F60";
        image.originalFilename = "shot.png";
        image.storedPath =
            std::string(kImagesFolderName) + "/C5A3B0E2-9F3B-4D8E-8C6A-1B2C3D4E5F60.png";
        image.fileSize = 9;
        image.createdAt = kThen;
        image.thumbnailData = std::vector<uint8_t>{0x89, 'P', 'N', 'G'};
        ASSERT_TRUE(store.insert(image).ok());
    }

    // The temporary archive is closed again when the count is returned, so each call sees the
    // state on disk and holds nothing open for the next command.
    int64_t tabRows(const fs::path& dir) { return openArchive(dir)->listedCount().value(); }

    testing::TempDir home;
    testing::TempDir scratch;
    testing::TempDir busDir;
    // Declared after busDir because members are built in this order and destroyed in reverse: the
    // directory exists before the bus starts and outlives it.
    testing::PrivateBus bus{busDir.path()};
};

TEST_F(CommandLineTest, HelpVersionAndEveryUsageErrorWithoutADisplay) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* out;  // a part of standard output
        const char* err;  // a part of the one line on standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: grubble", ""},
        {{"-h"}, 0, "import [--dry-run] FILE", ""},
        {{"export", "--help"}, 0, "Usage: grubble", ""},
        {{"--version"}, 0, "Grubble " GRUBBLE_VERSION "\n", ""},
        {{"--frobnicate"}, 2, "", "--frobnicate"},
        {{"frobnicate"}, 2, "", "frobnicate"},
        {{"export"}, 2, "", "export"},
        {{"export", "archive.xyz"}, 2, "", "archive.xyz"},
        {{"export", "--format", "yaml", "a.json"}, 2, "", "yaml"},
        {{"export", "--bogus", "a.json"}, 2, "", "bogus"},
        {{"export", "a.json", "b.json"}, 2, "", "b.json"},
        {{"import"}, 2, "", "import"},
        {{"import", "--bogus", "a.txt"}, 2, "", "bogus"},
        {{"backup", "now"}, 2, "", "now"},
    };
    // An empty expected part is found in any text, so for failing cases the check on `out` says
    // nothing by itself; the branch below demands that standard output be empty instead.
    // Successful cases must in turn leave standard error empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        const Outcome run = grubble(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
            // One line.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
    // Nothing above had a reason to make an archive.
    EXPECT_FALSE(fs::exists(archiveDir() / kDatabaseFileName));
}

// Rows as a user sees them, ids aside: tabs with their session's creation, images with their
// file's bytes.
std::vector<std::string> rowsOf(DatabaseManager& store) {
    // The order of the rows is kept, so comparing two results also compares the order in which the
    // archives list them. The limit of 100 is far above what the tests store.
    std::vector<std::string> rows;
    const std::vector<TabRecord> tabs = store.recentTabs(100).value();
    for (const TabRecord& tab : tabs) {
        std::string session = "none";
        if (tab.sessionId) {
            // A session's id may differ after an import, so its creation text stands in for it.
            // Tabs of one session still share a value, and a tab that lost its session shows as
            // "none".
            session =
                store.pool()
                    .read([&](sqlite3* db) -> StoreResult<std::string> {
                        SqliteStatement s(db, "SELECT createdAt FROM session_record WHERE id = ?");
                        s.bind(1, *tab.sessionId);
                        s.step();
                        return s.textAt(0);
                    })
                    .value();
        }
        rows.push_back(tab.url + "|" + tab.title + "|" + tab.domain + "|" +
                       tab.faviconURL.value_or("-") + "|" + formatDateText(tab.savedAt) + "|" +
                       tab.sourceBrowser + "|" + std::to_string(tab.wasBatchSaved) + "|" + session);
    }
    const std::vector<ImageRecord> images = store.recentImages(100).value();
    for (const ImageRecord& image : images) {
        // The file's content is part of the row, so an import that copies the record but not the
        // picture, or the wrong picture, makes the comparison fail.
        rows.push_back(image.uuid + "|" + image.originalFilename + "|" +
                       std::to_string(image.fileSize) + "|" + formatDateText(image.createdAt) +
                       "|" + std::to_string(image.thumbnailData ? image.thumbnailData->size() : 0) +
                       "|" + contents(*store.storedFile(image)));
    }
    return rows;
}

TEST_F(CommandLineTest, AnExportComesBackWholeIntoAnEmptyArchiveAndOnlyOnce) {
    {
        // The inner block closes the archive before the executable opens it.
        auto store = openArchive(archiveDir());
        seed(*store);
    }
    const Outcome exported = grubble({"export", "everything.json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The pictures go into a folder beside the JSON file, named after it: everything.json gives
    // everything-images.
    EXPECT_TRUE(fs::exists(scratch.path() / "everything-images"));

    // Another machine: an archive of its own, and a listener for the running app's refresh.
    const fs::path elsewhere = home.path() / "elsewhere";
    // Must be listening before the import runs, as a signal sent earlier would be lost.
    testing::BusListener listener(bus.address());
    const Outcome imported =
        grubble({"import", (scratch.path() / "everything.json").string()}, elsewhere);
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Five, not six: the seeded tab in the trash did not travel.
    EXPECT_EQ(imported.out, "Imported 5 tabs and 1 images, skipped 0.\n");
    const std::optional<testing::Posted> posted = listener.next();
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->name, notifications::kArchiveChanged);
    EXPECT_EQ(posted->object, "");

    auto original = openArchive(archiveDir());
    auto copy = openArchive(elsewhere / kDataDirectoryName);
    EXPECT_EQ(rowsOf(*copy), rowsOf(*original));
    // The import made a backup first.
    EXPECT_FALSE(fs::is_empty(elsewhere / kDataDirectoryName / "Backups"));

    const Outcome again =
        grubble({"import", (scratch.path() / "everything.json").string()}, elsewhere);
    // The skipped five are the tabs already there. The picture is known too but counts neither as
    // imported nor as skipped.
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "Imported 0 tabs and 0 images, skipped 5.\n");
    // `copy` was opened before the second import and stays open through it, so this reads what the
    // other process left in the same archive.
    EXPECT_EQ(rowsOf(*copy), rowsOf(*original));
}

TEST_F(CommandLineTest, EveryFormatGoesToAFileOrStandardOutput) {
    {
        auto store = openArchive(archiveDir());
        seed(*store);
    }
    struct Case {
        std::vector<std::string> arguments;
        const char* file;   // empty: standard output
        const char* start;  // how the text begins
    } cases[] = {
        {{"export", "a.json"}, "a.json", "{\n  \"format\": \"grubble-archive\""},
        {{"export", "b.HTML"}, "b.HTML", "<!DOCTYPE NETSCAPE-Bookmark-file-1>"},
        {{"export", "c.md"}, "c.md", "# "},
        {{"export", "d.txt"}, "d.txt", "https://example.org/4 | Tab 4"},
        {{"export", "e.csv"}, "e.csv", "savedAt,title,url,domain,sessionId,sourceBrowser\r\n"},
        {{"export", "--format", "csv", "-"}, "", "savedAt,title,url"},
        {{"export", "--format", "markdown", "notes.data"}, "notes.data", "# "},
        {{"export", "-"}, "", "{\n  \"format\": \"grubble-archive\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const Outcome run = grubble(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string text = *c.file ? contents(scratch.path() / c.file) : run.out;
        // rfind with position 0 tries only the start of the text, so this is a prefix test.
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text.substr(0, 200);
        EXPECT_EQ(text.find("deleted.example"), std::string::npos);  // the trash stays home
        if (*c.file) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST_F(CommandLineTest, ABadFileIsNamedOnOneLineAndLeavesTheOthersAndTheArchiveAsTheyWere) {
    const fs::path good = scratch.path() / "good.txt";
    std::ofstream(good) << "https://good.example/ | Good | still good\r\n"
                           "https://other.example/\r\n\r\njavascript:alert(1) | no\r\n";
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;  // written as the file's content; "<dir>" makes a directory
    } cases[] = {
        {"empty", "empty.txt", ""},
        {"binary", "binary.bin",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10)},
        {"a directory", "folder", "<dir>"},
        {"truncated bookmarks", "cut.html",
         "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>News</H3>\n<DL><p>\n"
         "<DT><A HREF=\"https://cut.example/\">Cut</A>\n"},
        {"no known format", "prose.txt", "Dear diary, today I ate nothing.\n"},
        {"missing", "missing.txt", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bad = scratch.path() / c.name;
        if (c.bytes == "<dir>") {
            fs::create_directories(bad);
        } else if (c.bytes != "<none>") {
            std::ofstream(bad, std::ios::binary) << c.bytes;
        }
        // Opening would create an archive, so the count is taken as 0 while there is no database
        // file. The check after the import does open it, so later cases run against an existing,
        // empty archive.
        const int64_t before =
            fs::exists(archiveDir() / kDatabaseFileName) ? tabRows(archiveDir()) : 0;
        const Outcome alone = grubble({"import", bad.string()});
        EXPECT_EQ(alone.status, 2);
        EXPECT_EQ(std::count(alone.err.begin(), alone.err.end(), '\n'), 1) << alone.err;
        EXPECT_NE(alone.err.find(bad.string()), std::string::npos) << alone.err;
        EXPECT_EQ(tabRows(archiveDir()), before);
    }
    // With good files beside it, a bad one costs only itself, and the status still tells.
    const Outcome mixed =
        grubble({"import", (scratch.path() / "cut.html").string(), good.string()});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("cut.html"), std::string::npos);
    EXPECT_EQ(mixed.out, "Imported 2 tabs and 0 images, skipped 1.\n");
    auto store = openArchive(archiveDir());
    const std::vector<TabRecord> tabs = store->recentTabs(10).value();
    ASSERT_EQ(tabs.size(), 2u);
    // A "|" inside a title stays in it; the blank line split the groups, two lines made a session.
    EXPECT_EQ(tabs[0].title, "Good | still good");
    EXPECT_TRUE(tabs[0].sessionId);
}

TEST_F(CommandLineTest, ADryRunReportsAndWritesNothingNotEvenABackup) {
    const fs::path list = scratch.path() / "list.txt";
    std::ofstream(list) << "https://a.example/ | A\nhttps://b.example/ | B\nabout:blank | C\n";
    const Outcome dry = grubble({"import", "--dry-run", list.string()});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // The report has the same words and numbers as a real import, with about:blank as the skipped
    // line; only the archive tells the two apart.
    EXPECT_EQ(dry.out, "Imported 2 tabs and 0 images, skipped 1.\n");
    EXPECT_EQ(tabRows(archiveDir()), 0);
    // Backups may be absent or empty. The count above has opened the archive by now, so this also
    // relies on opening an empty one making no backup.
    EXPECT_FALSE(fs::exists(archiveDir() / "Backups") && !fs::is_empty(archiveDir() / "Backups"));
}

TEST_F(CommandLineTest, ABackupIsMadeAndItsFolderPrinted) {
    {
        auto store = openArchive(archiveDir());
        seed(*store);
    }
    const Outcome run = grubble({"backup"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    // Standard output is the folder's path and a line feed; the last character is cut so that the
    // rest can be used as a path.
    const fs::path folder = run.out.substr(0, run.out.size() - 1);
    EXPECT_EQ(folder.parent_path(), archiveDir() / "Backups");
    EXPECT_TRUE(fs::exists(folder / kDatabaseFileName));
    // A backup is restored by importing it: nothing new into the archive it came from.
    const Outcome restored = grubble({"import", (folder / kDatabaseFileName).string()});
    EXPECT_EQ(restored.status, 0) << restored.err;
    // The five are the seed's listed tabs. Neither the tab in the trash nor the picture adds to
    // the count.
    EXPECT_EQ(restored.out, "Imported 0 tabs and 0 images, skipped 5.\n");
}

}  // namespace
}  // namespace grubble
