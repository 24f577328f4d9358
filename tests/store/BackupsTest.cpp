// Backups of the archive: real database files in temp dirs, the real bridge writing while a
// backup is made, file systems that are full or read-only, other makers in threads and in
// another process, one killed half way.
#include "store/Backups.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BridgeProcess.h"
#include "RawDb.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"

namespace grubble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Rows = std::vector<std::vector<std::string>>;
using testing::writeFile;

// ---------------------------------------------------------------------------------------------
// Helpers

// A moment in local time, as backup folders are named.
Clock::time_point localTime(int year, int month, int day, int hour, int minute, int second) {
    // A tm counts years from 1900 and months from 0, so 2024, 3, 9 is stored as tm_year 124,
    // tm_mon 2, tm_mday 9.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1, mktime works out itself whether daylight saving applies on that day. A fixed 0
    // would move summer moments by an hour wherever the clocks change.
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

// The folder name a backup made at `moment` has: YYYY-MM-DD_HH-MM-SS, local time.
std::string stampOf(Clock::time_point moment) {
    const std::time_t second = Clock::to_time_t(moment);
    std::tm local{};
    // The reentrant form fills the caller's own tm, so calls from several threads do not share a
    // buffer.
    localtime_r(&second, &local);
    // A stamp is 19 characters and a terminator, so it fits with room to spare.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

// A plain connection: to set an archive up as either program writes it, and to read a copy.
using Db = testing::RawDb;

// `count` tabs saved two hours ago, each alone, in one transaction.
void addTabs(Db& db, int count) {
    // Without a transaction around the loop each insert would commit by itself, which is slow for
    // the tests that seed thousands of rows.
    db.exec("BEGIN");
    SqliteStatement insert(db.get(),
                           "INSERT INTO tab_record (url, title, domain, savedAt) "
                           "VALUES (?, 'Seeded', 'seed.example', ?)");
    const std::string savedAt = formatDateText(nowMoment() - 2h);
    for (int i = 0; i < count; ++i) {
        // Parameters count from 1. The number keeps each URL distinct: a count of 3 gives .../0,
        // .../1 and .../2.
        insert.bind(1, "https://seed.example/" + std::to_string(i));
        insert.bind(2, savedAt);
        EXPECT_TRUE(insert.run()) << sqlite3_errmsg(db.get());
        // SQLite refuses new values for a statement that has been stepped and not reset, so the
        // next round's binds depend on this.
        insert.reset();
    }
    db.exec("COMMIT");
}

// A file's bytes; nothing when there is no such file.
std::optional<std::string> contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // An empty file gives an empty string and a missing one gives nullopt, so a comparison of two
    // calls also notices a file that appeared or went away.
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything under `dir`, as paths relative to it.
std::set<std::string> treeOf(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code error;
    // With an error code in place of exceptions, a folder that does not exist gives an empty set.
    // The iterator does not walk into folders reached through symbolic links.
    for (fs::recursive_directory_iterator entry(dir, error), end; !error && entry != end;
         entry.increment(error)) {
        names.insert(fs::relative(entry->path(), dir).string());
    }
    return names;
}

mode_t modeOf(const fs::path& path) {
    // lstat describes a link itself and not its target. The mask below drops the file type and
    // keeps the permission bits along with setuid, setgid and sticky, so 0600 compares directly.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Waits until the task at `proc` (/proc/<pid> or /proc/self/task/<tid>) is blocked in one of
// the system calls `calls`. False if it never is before the deadline.
bool waitUntilBlockedIn(const fs::path& proc, std::initializer_list<long> calls,
                        std::chrono::milliseconds deadline = 10s) {
    // The steady clock is not moved by changes to the system time, so the deadline holds.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        // Opened anew in each round, because the kernel writes the task's present state when the
        // file is read.
        std::ifstream file(proc / "syscall");
        long call = -1;
        // The file starts with the system call's number while the task is blocked in one, and with
        // the word "running" otherwise. The extraction must be tested first: when it fails it sets
        // call to 0, which is itself a valid call number on some platforms.
        if (file >> call && std::find(calls.begin(), calls.end(), call) != calls.end()) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// A file system of the test's own over a folder, detached at the end. Nothing (and the reason)
// where this machine does not let the test mount one.
class Mount {
public:
    static std::unique_ptr<Mount> tmpfs(const fs::path& dir, const std::string& size,
                                        std::string* why) {
        // The mount point has to exist. Whatever the folder already holds is hidden while the
        // mount is in place, so callers mount before they write the files they want on it.
        fs::create_directories(dir);
        const std::string options = "size=" + size + ",mode=0700";
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            *why = std::strerror(errno);
            return nullptr;
        }
        // The constructor is private, so that a Mount exists only for a mount that succeeded.
        // make_unique could not reach it, hence the plain new.
        return std::unique_ptr<Mount>(new Mount(dir));
    }

    // The folder itself again, read-only: writing in it fails even for root.
    static std::unique_ptr<Mount> readOnly(const fs::path& dir, std::string* why) {
        // A bind mount of the folder onto itself gives it a mount of its own, which can be made
        // read-only without touching the file system around it. The kernel needs a second call for
        // that, since the first does not apply the read-only flag.
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            *why = std::strerror(errno);
            return nullptr;
        }
        // Owned before the second call, so that a failed remount still detaches the bind mount on
        // return. The reason is copied from errno before that happens, as unmounting may overwrite
        // it.
        std::unique_ptr<Mount> bound(new Mount(dir));
        if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
            *why = std::strerror(errno);
            return nullptr;
        }
        return bound;
    }

    // MNT_DETACH takes the mount out of the tree at once even if a file on it is still open. A
    // plain unmount would fail as busy.
    ~Mount() { ::umount2(dir_.c_str(), MNT_DETACH); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // Writes a file until no byte more fits.
    void fill() {
        // O_APPEND lets the loop go on after a short write: the next chunk simply continues at the
        // end of the file.
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        ssize_t put;
        do {
            put = ::write(fd, chunk.data(), chunk.size());
        } while (put > 0 || (put < 0 && errno == EINTR));
        // Saved before close, which may change errno. ENOSPC is then required, so that a loop
        // ended by another error does not pass for a full disk.
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC);
    }
    // Removes the filler alone, so the files a test put on the mount earlier are still there when
    // it tries again.
    void makeRoom() { fs::remove(filler()); }

private:
    explicit Mount(fs::path dir) : dir_(std::move(dir)) {}
    fs::path filler() const { return dir_ / "filler"; }
    fs::path dir_;
};

class BackupsTest : public ::testing::Test {
protected:
    fs::path dataDir() const { return tmp_.path() / "data"; }
    fs::path backups() const { return Backups::folder(dataDir()); }
    fs::path database() const { return dataDir() / kDatabaseFileName; }

    // The archive as the running app has it: its store open (so the write-ahead log is there)
    // with `tabs` tabs in it.
    void openArchive(int tabs = 100) {
        auto opened = DatabaseManager::open(dataDir(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened) << opened.error();
        app_ = std::move(opened).value();
        Db db(database());
        addTabs(db, tabs);
    }

    // The backup folders among `names` that exist.
    std::set<std::string> present(const std::vector<std::string>& names) const {
        std::set<std::string> found;
        for (const auto& name : names) {
            // symlink_status does not follow links, so a link to a folder is not counted, nor is a
            // plain file. A name that does not exist is just left out.
            if (fs::is_directory(fs::symlink_status(backups() / name))) {
                found.insert(name);
            }
        }
        return found;
    }

    // Members are destroyed in reverse order: the store closes, then the mounts are detached, and
    // the folder goes last. Removing the folder while a mount is still over part of it would fail.
    testing::TempDir tmp_;
    // Before the store, so that it closes before they are detached.
    std::vector<std::unique_ptr<Mount>> mounts_;
    // Stays open for the whole test unless the test resets it, as the one that forks does.
    std::unique_ptr<DatabaseManager> app_;
};

// ---------------------------------------------------------------------------------------------
// What a backup holds

struct ImagesCase {
    // Also the last part of the test's name, so it may hold only letters, digits and underscores
    // and must differ between cases.
    const char* name;
    bool onAnotherFileSystem;  // where a hard link cannot be made
};

// GoogleTest finds this by argument type and prints the name. Without it a failure would show the
// struct as raw bytes.
void PrintTo(const ImagesCase& c, std::ostream* out) {
    *out << c.name;
}

class BackupContentsTest : public BackupsTest, public ::testing::WithParamInterface<ImagesCase> {};

TEST_P(BackupContentsTest, HoldsACheckedPrivateCopyAndTheImages) {
    if (GetParam().onAnotherFileSystem) {
        std::string why;
        auto images = Mount::tmpfs(dataDir() / kImagesFolderName, "4m", &why);
        if (!images) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << why;
        }
        mounts_.push_back(std::move(images));
    }
    ASSERT_NO_FATAL_FAILURE(openArchive(250));
    const std::vector<std::string> images = {"Images/5A1C.png", "Images/77EF.jpg",
                                             "Images/Older/0B2D.png"};
    std::mt19937 random(3);
    for (const auto& image : images) {
        std::string bytes(3000 + random() % 5000, '\0');
        std::generate(bytes.begin(), bytes.end(), [&] { return char(random()); });
        writeFile(dataDir() / image, bytes);
    }

    const auto now = localTime(2024, 3, 9, 14, 5, 7) + 420ms;
    const auto made = Backups::make(dataDir(), now);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made.value(), backups() / "2024-03-09_14-05-07");
    // The copy and the images only: no log, journal or half-made copy beside them.
    EXPECT_EQ(treeOf(made.value()), (std::set<std::string>{"grubble.sqlite", "Images", images[0],
                                                           images[1], "Images/Older", images[2]}));
    EXPECT_EQ(modeOf(backups()), 0700u);
    EXPECT_EQ(modeOf(made.value()), 0700u);
    EXPECT_EQ(modeOf(made.value() / kDatabaseFileName), 0600u);

    Db copy(made.value() / kDatabaseFileName, SQLITE_OPEN_READONLY);
    EXPECT_EQ(copy.rows("PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_EQ(copy.integer("SELECT count(*) FROM tab_record"), 250);

    for (const auto& image : images) {
        SCOPED_TRACE(image);
        const fs::path source = dataDir() / image, backedUp = made.value() / image;
        EXPECT_EQ(contentOf(backedUp), contentOf(source));
        struct stat original {};
        struct stat kept {};
        ASSERT_EQ(::stat(source.c_str(), &original), 0);
        ASSERT_EQ(::stat(backedUp.c_str(), &kept), 0);
        if (GetParam().onAnotherFileSystem) {
            EXPECT_NE(kept.st_dev, original.st_dev);
            EXPECT_EQ(kept.st_mode & 07777, 0600u);
        } else {
            EXPECT_EQ(kept.st_dev, original.st_dev) << "not a hard link";
            EXPECT_EQ(kept.st_ino, original.st_ino) << "not a hard link";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, BackupContentsTest,
                         ::testing::Values(ImagesCase{"Linked", false},
                                           ImagesCase{"CopiedFromAnotherFileSystem", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// Failures

enum class Fault { NoArchive, BackupsFull, DataDirectoryFull, BackupsReadOnly, CopyDamaged };

struct FailureCase {
    const char* name;
    Fault fault;
    const char* says;  // part of the message the user is shown
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class BackupFailureTest : public BackupsTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Brings the fault about (or skips where this machine cannot), and sets how to end it.
    void arrange() {
        std::string why;
        switch (GetParam().fault) {
            case Fault::NoArchive:
                // The data directory exists but holds no database, so the failure comes from the
                // missing file and not from a missing folder. Ending the fault means creating the
                // archive.
                ASSERT_TRUE(makePrivateDirectory(dataDir()));
                end_ = [this] { openArchive(); };
                break;
            case Fault::BackupsFull: {
                // Opened before the mount and outside it, so only the place for the copy is full
                // and the archive itself can still be used.
                ASSERT_NO_FATAL_FAILURE(openArchive());
                auto disk = Mount::tmpfs(backups(), "1m", &why);
                if (!disk) {
                    GTEST_SKIP() << "cannot mount a tmpfs here: " << why;
                }
                // An earlier backup that must survive the failure. It has to be written before
                // fill(), after which nothing more fits.
                writeFile(backups() / "2024-01-01_00-00-00" / kDatabaseFileName, "earlier");
                ASSERT_NO_FATAL_FAILURE(disk->fill());
                // The vector holds pointers, so the Mount object keeps its address when the vector
                // grows, and the raw pointer in end_ stays valid for the test's life.
                Mount* full = mounts_.emplace_back(std::move(disk)).get();
                end_ = [full] { full->makeRoom(); };
                break;
            }
            case Fault::DataDirectoryFull: {
                // Mounted before the archive is opened, since it covers the whole data directory
                // and would hide a database made earlier.
                auto disk = Mount::tmpfs(dataDir(), "4m", &why);
                if (!disk) {
                    GTEST_SKIP() << "cannot mount a tmpfs here: " << why;
                }
                // Handed to the fixture before the store opens, so the store closes before the
                // detach even if a later step here fails and returns.
                Mount* full = mounts_.emplace_back(std::move(disk)).get();
                ASSERT_NO_FATAL_FAILURE(openArchive());
                writeFile(dataDir() / "Images/5A1C.png", std::string(2000, 'i'));
                ASSERT_NO_FATAL_FAILURE(full->fill());
                end_ = [full] { full->makeRoom(); };
                break;
            }
            case Fault::BackupsReadOnly: {
                ASSERT_NO_FATAL_FAILURE(openArchive());
                writeFile(backups() / "2024-01-01_00-00-00" / kDatabaseFileName, "earlier");
                if (::geteuid() != 0) {
                    // Read and execute without write: the folder can still be listed and entered,
                    // but nothing can be created, renamed or removed in it.
                    fs::permissions(backups(), fs::perms::owner_read | fs::perms::owner_exec);
                    end_ = [this] { fs::permissions(backups(), fs::perms::owner_all); };
                    break;
                }
                // Permissions do not stop root; a read-only mount does.
                auto readOnly = Mount::readOnly(backups(), &why);
                if (!readOnly) {
                    GTEST_SKIP() << "running as root, and cannot mount the folder read-only: "
                                 << why;
                }
                mounts_.push_back(std::move(readOnly));
                // The read-only mount is the only one in this case, so clearing the vector
                // detaches just that and leaves the writable folder beneath it.
                end_ = [this] { mounts_.clear(); };
                break;
            }
            case Fault::CopyDamaged: {
                ASSERT_NO_FATAL_FAILURE(openArchive());
                // A row that breaks its table's CHECK: VACUUM copies it as it is, and the copy's
                // integrity check names it.
                Db db(database());
                // The setting belongs to this connection alone. It lets -1 past CHECK (x > 0),
                // while the check run on the copy through another connection still reports the
                // row.
                db.exec("PRAGMA ignore_check_constraints = ON");
                db.exec("CREATE TABLE probe (x INTEGER CHECK (x > 0))");
                db.exec("INSERT INTO probe VALUES (-1)");
                end_ = [this] { Db(database()).exec("DELETE FROM probe"); };
                break;
            }
        }
    }

    // Still empty if arrange() skipped or failed, and calling an empty function throws. The test
    // therefore returns before it gets to the call.
    std::function<void()> end_;
};

TEST_P(BackupFailureTest, SaysWhyAndLeavesEverythingAsItWas) {
    ASSERT_NO_FATAL_FAILURE(arrange());
    // GTEST_SKIP inside arrange() returns from arrange() only, and a skip is no fatal failure, so
    // the line above does not stop the test.
    if (IsSkipped()) {
        return;
    }
    const fs::path log = dataDir() / (std::string(kDatabaseFileName) + "-wal");
    // Taken after arrange(), so the filler, the earlier backup and the probe table all belong to
    // the state that must come back.
    const std::set<std::string> before = treeOf(tmp_.path());
    const std::optional<std::string> databaseBefore = contentOf(database());
    const std::optional<std::string> logBefore = contentOf(log);
    const auto now = localTime(2024, 7, 1, 8, 0, 0);

    const auto failed = Backups::make(dataDir(), now);
    ASSERT_FALSE(failed) << "made " << failed.value();
    std::cout << "[ message  ] " << failed.error() << "\n";
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(failed.error().rfind("Could not make a backup: ", 0), 0u) << failed.error();
    EXPECT_NE(failed.error().find(GetParam().says), std::string::npos) << failed.error();
    EXPECT_EQ(treeOf(tmp_.path()), before) << "a folder or a temporary file was left behind";
    // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both binary files in full when
    // they differ.
    EXPECT_TRUE(contentOf(database()) == databaseBefore) << "the database changed";
    EXPECT_TRUE(contentOf(log) == logBefore) << "the database's log changed";

    // Without the fault the same backup is made: the fault was what stopped it.
    ASSERT_NO_FATAL_FAILURE(end_());
    const auto made = Backups::make(dataDir(), now);
    ASSERT_TRUE(made) << made.error();
    // The same second as the failed attempt. Had that attempt left its name taken, this backup
    // would be 08-00-01 instead of 08-00-00.
    EXPECT_EQ(made.value(), backups() / stampOf(now));
    EXPECT_TRUE(fs::is_regular_file(made.value() / kDatabaseFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BackupFailureTest,
    ::testing::Values(
        FailureCase{"NoArchive", Fault::NoArchive, "there is no archive"},
        FailureCase{"BackupsFolderFull", Fault::BackupsFull, "the disk is full"},
        FailureCase{"DataDirectoryFull", Fault::DataDirectoryFull, "the disk is full"},
        FailureCase{"BackupsFolderReadOnly", Fault::BackupsReadOnly, "cannot be written"},
        FailureCase{"CopyFailsItsCheck", Fault::CopyDamaged, "integrity check"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// Rotation and when one is due

TEST_F(BackupsTest, RotationKeepsTheNewestStampedFoldersAndNothingElseIsTouched) {
    ASSERT_NO_FATAL_FAILURE(openArchive(10));
    // Twenty backups seven hours apart across a new year, made in no particular order.
    const auto first = localTime(2023, 12, 29, 22, 0, 0);
    std::vector<std::string> stamps;
    // Runs from 2023-12-29 22:00 to 133 hours later, 2024-01-04 11:00, so the right order needs
    // the year compared before the month and day. The vector stays in time order, oldest first.
    for (int i = 0; i < 20; ++i) {
        stamps.push_back(stampOf(first + i * 7h));
    }
    std::vector<std::string> shuffled = stamps;
    // Folders are created out of order, so their creation or modification times cannot stand in
    // for the stamps in their names.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const auto& stamp : shuffled) {
        writeFile(backups() / stamp / kDatabaseFileName, "old");
        // Gives each folder something nested, so rotation has to remove whole trees and not just a
        // file.
        fs::create_directories(backups() / stamp / kImagesFolderName);
    }
    // Things that are no backups, older and newer than all of them.
    const testing::TempDir elsewhere;
    writeFile(elsewhere.path() / "kept.txt", "mine");
    writeFile(backups() / "keep-me" / "notes.txt", "mine");
    writeFile(backups() / "notes.txt", "mine");
    writeFile(backups() / "2023-02-30_10-00-00" / "x", "no such day");
    writeFile(backups() / "2099-13-01_00-00-00" / "x", "no such month");
    writeFile(backups() / "2024-01-01_00-00-00.old" / "x", "more than a stamp");
    writeFile(backups() / "2020-01-01_00-00-00", "a file, not a folder");
    // A link whose name is a valid stamp, older than all the real ones. Rotation must neither
    // remove it nor delete through it, which the check of kept.txt shows.
    fs::create_directory_symlink(elsewhere.path(), backups() / "2019-06-01_00-00-00");
    std::set<std::string> foreign = treeOf(backups());
    for (const auto& stamp : stamps) {
        // The slash matters: without it, a name that merely begins with a stamp, such as one
        // ending in ".old", would count as part of that backup and go unchecked.
        std::erase_if(foreign, [&](const std::string& entry) {
            return entry == stamp || entry.rfind(stamp + "/", 0) == 0;
        });
    }

    Backups::rotate(dataDir());
    // The stamps are in time order, so the last kKeep are the newest. This needs at least kKeep of
    // them, which bounds how far that constant can grow before the test needs more folders.
    EXPECT_EQ(present(stamps), std::set<std::string>(stamps.end() - Backups::kKeep, stamps.end()));
    // Holds stamps by reference and reads it on each call. Once the new backup's name is added
    // below, its tree is left out as well.
    const auto notStamps = [&] {
        std::set<std::string> left = treeOf(backups());
        for (const auto& stamp : stamps) {
            std::erase_if(left, [&](const std::string& entry) {
                return entry == stamp || entry.rfind(stamp + "/", 0) == 0;
            });
        }
        return left;
    };
    EXPECT_EQ(notStamps(), foreign);
    EXPECT_EQ(contentOf(elsewhere.path() / "kept.txt"), "mine");

    // A new backup takes the place of the oldest one kept.
    const auto made = Backups::make(dataDir(), first + 20 * 7h);
    ASSERT_TRUE(made) << made.error();
    stamps.push_back(made->filename().string());
    EXPECT_EQ(present(stamps), std::set<std::string>(stamps.end() - Backups::kKeep, stamps.end()));
    EXPECT_EQ(notStamps(), foreign);
    EXPECT_EQ(contentOf(elsewhere.path() / "kept.txt"), "mine");
}

struct DueCase {
    const char* name;
    std::vector<std::chrono::seconds> backups;  // when each was made, from the base moment
    bool newerFolderThatIsNoBackup;
    std::chrono::seconds at;  // the moment asked about, from the base moment
    std::optional<std::chrono::seconds> newest;
    bool due;
};

TEST(BackupsDueTest, DueOnlyWithNoneOrTheNewestMoreThanADayOld) {
    const auto base = localTime(2024, 6, 15, 12, 0, 0);
    // In the fifth case the moment asked about is 22h: the newest backup, at -1h, is 23 hours old,
    // so none is due, while the one at -72h would be 94 hours old. In the last case the newest
    // lies an hour ahead, and that does not make one due either.
    const DueCase cases[] = {
        {"none yet", {}, false, 0s, std::nullopt, true},
        {"one just made", {0s}, false, 0s, 0s, false},
        {"exactly a day later", {0s}, false, 24h, 0s, false},
        {"a second more than a day", {0s}, false, 24h + 1s, 0s, true},
        {"the newest counts, not the oldest", {-72h, -1h}, false, 22h, -1h, false},
        {"a newer folder that is no backup does not count", {-25h}, true, 0s, -25h, true},
        {"the clock went back", {0s}, false, -1h, 0s, false},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so no case sees the folders of the one before.
        const testing::TempDir dir;
        const fs::path backups = Backups::folder(dir.path());
        for (const auto offset : c.backups) {
            // An empty folder with a valid stamp is enough here: newest() and due() are expected
            // to go by the name and not by the contents.
            fs::create_directories(backups / stampOf(base + offset));
        }
        if (c.newerFolderThatIsNoBackup) {
            fs::create_directories(backups / "keep-me");
            fs::create_directories(backups / "2099-13-01_00-00-00");
            // A valid stamp an hour after the base moment, but on a file. If it counted, the
            // newest would be at +1h and no backup would be due, the opposite of what the case
            // expects.
            writeFile(backups / stampOf(base + 1h), "a file with a stamp's name");
        }
        const auto newest = Backups::newest(dir.path());
        EXPECT_EQ(newest, c.newest ? std::optional(base + *c.newest) : std::nullopt);
        EXPECT_EQ(Backups::due(dir.path(), base + c.at), c.due);
    }
}

// ---------------------------------------------------------------------------------------------
// One at a time

TEST_F(BackupsTest, BackupsFromManyThreadsTakeTurns) {
    ASSERT_NO_FATAL_FAILURE(openArchive(5000));
    ASSERT_TRUE(makePrivateDirectory(backups()));
    // Every folder made in Backups/ and every one renamed or removed there, in order.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, backups().c_str(), IN_CREATE | IN_MOVED_FROM | IN_DELETE),
              0);

    constexpr int kThreads = 4, kEach = 3;
    const auto now = localTime(2024, 5, 1, 9, 30, 0);
    std::mutex mutex;
    std::vector<std::string> made, errors;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                const auto backup = Backups::make(dataDir(), now);
                std::lock_guard lock(mutex);
                (backup ? made : errors)
                    .push_back(backup ? backup->filename().string() : backup.error());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    std::vector<std::pair<uint32_t, std::string>> events;
    alignas(inotify_event) char buffer[1 << 16];
    ssize_t got;
    while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            events.emplace_back(event->mask, event->len ? event->name : "");
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);

    EXPECT_EQ(errors, std::vector<std::string>{});
    // All asked for the same second: each took the next free one.
    std::set<std::string> expected;
    for (int i = 0; i < kThreads * kEach; ++i) {
        expected.insert(stampOf(now + i * 1s));
    }
    EXPECT_EQ(std::set<std::string>(made.begin(), made.end()), expected);
    // An unfinished backup shows under a name that is no stamp; never two at once.
    int underWay = 0, mostAtOnce = 0, started = 0;
    for (const auto& [mask, name] : events) {
        if (expected.count(name)) {
            continue;
        }
        if (mask & IN_CREATE) {
            ++started;
            mostAtOnce = std::max(mostAtOnce, ++underWay);
        } else {
            --underWay;
        }
    }
    EXPECT_EQ(started, kThreads * kEach);
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_EQ(underWay, 0);
    for (const auto& name : made) {
        Db copy(backups() / name / kDatabaseFileName, SQLITE_OPEN_READONLY);
        EXPECT_EQ(copy.integer("SELECT count(*) FROM tab_record"), 5000) << name;
    }
}

// Runs `body` in a child process of its own, which ends with body's answer.
pid_t runForked(const std::function<int()>& body) {
    // The child leaves through _exit, so it runs neither exit handlers nor the rest of the test. A
    // failed fork returns -1, which callers catch by requiring a pid above 0.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    return pid;
}

TEST_F(BackupsTest, ABackupWaitsForOneInAnotherProcessAndClearsWhatAKilledOneLeft) {
    ASSERT_NO_FATAL_FAILURE(openArchive());
    app_.reset();  // no connection of this process may be open across fork()

    // Another program holds the archive locked: a backup stalls in its copy, waiting for it.
    int ready[2], release[2];
    // Two pipes steer the holder: a byte on ready says that the archive is locked, and end of file
    // on release tells the holder to finish.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    const pid_t holder = runForked([&] {
        ::close(ready[0]);
        ::close(release[1]);  // so that the test closing its end is seen
        sqlite3* db = nullptr;
        // With a write-ahead log, BEGIN EXCLUSIVE alone still lets others read, and a backup could
        // go ahead. The exclusive locking mode keeps readers out as well. It must be set before
        // the transaction begins.
        if (sqlite3_open(database().c_str(), &db) != SQLITE_OK ||
            !execute(db, "PRAGMA locking_mode = EXCLUSIVE") || !execute(db, "BEGIN EXCLUSIVE")) {
            return 1;
        }
        char byte = 'L';
        if (::write(ready[1], &byte, 1) != 1) {
            return 1;
        }
        return ::read(release[0], &byte, 1) == 0 ? 0 : 1;  // until the test closes its end
    });
    ASSERT_GT(holder, 0);
    ::close(ready[1]);
    ::close(release[0]);
    const auto releaseHolder = [&] {
        if (release[1] >= 0) {
            ::close(release[1]);
            release[1] = -1;
            ::waitpid(holder, nullptr, 0);
        }
    };
    pollfd locked{ready[0], POLLIN, 0};
    char byte = 0;
    // The test has closed its own copy of the write end, so if the holder exits early, poll
    // returns at once and read gives 0. The test then fails here without using up the ten seconds.
    ASSERT_TRUE(::poll(&locked, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1)
        << "the holder never locked the archive";
    ::close(ready[0]);

    const auto now = localTime(2024, 9, 2, 18, 0, 0);
    const pid_t maker = runForked([&] { return Backups::make(dataDir(), now) ? 0 : 1; });
    ASSERT_GT(maker, 0);
    // Sleeping is what SQLite's busy handler does between attempts at the locked archive.
    const fs::path makerTask = "/proc/" + std::to_string(maker);
    // Which of the two calls a sleep turns into depends on the platform and its C library, so
    // either is accepted.
    const bool makerWaits = waitUntilBlockedIn(makerTask, {SYS_nanosleep, SYS_clock_nanosleep});
    EXPECT_TRUE(makerWaits) << "the other process's backup never waited for the archive";

    // A backup here now waits for that process's.
    std::atomic<pid_t> waitingTask{0};
    std::optional<StoreResult<fs::path>> here;
    std::thread waiting([&] {
        // /proc names threads by their kernel id, which std::thread::id does not give. No thread
        // has id 0, so 0 can mean that it has not started.
        waitingTask = static_cast<pid_t>(::syscall(SYS_gettid));
        // Written by this thread and read by the test only after join(), so it needs no lock.
        here.emplace(Backups::make(dataDir(), now));
    });
    while (waitingTask == 0) {
        std::this_thread::yield();
    }
    const fs::path threadTask = "/proc/self/task/" + std::to_string(waitingTask.load());
    EXPECT_TRUE(waitUntilBlockedIn(threadTask, {SYS_flock}))
        << "it did not wait for the backup under way in another process";
    // Taken while both backups are stalled. It must hold something, or the kill would leave
    // nothing to clear up, and it must not yet hold the finished name.
    const std::set<std::string> unfinished = treeOf(backups());
    EXPECT_FALSE(unfinished.empty()) << "the other process's backup is not under way";
    EXPECT_EQ(unfinished.count(stampOf(now)), 0u) << "the other process's backup was finished";

    ::kill(maker, SIGKILL);
    int status = 0;
    ::waitpid(maker, &status, 0);
    // Only after the maker is dead and reaped. It inherited a copy of release[1] at the fork, and
    // the holder sees end of file only when every copy is closed, so an earlier call would wait
    // on.
    releaseHolder();
    // The lock on the archive must be released first, because this backup needs the archive too.
    // The join comes before the skip and the assertions below: returning with the thread still
    // joinable would end the program.
    waiting.join();
    if (!WIFSIGNALED(status)) {
        GTEST_SKIP() << "the other process's backup gave up waiting before it could be killed";
    }
    ASSERT_TRUE(here.has_value());
    ASSERT_TRUE(*here) << here->error();
    // Its lock died with it; what it left half made is gone, and only the new backup is there.
    EXPECT_EQ(here->value(), backups() / stampOf(now));
    // The whole tree is compared, so any remnant of the killed backup would show. The Images
    // folder is expected even though this archive has no images.
    EXPECT_EQ(treeOf(backups()),
              (std::set<std::string>{stampOf(now), stampOf(now) + "/grubble.sqlite",
                                     stampOf(now) + "/Images"}));
}

// ---------------------------------------------------------------------------------------------
// While the bridge writes

class BackupsWhileFeedingTest : public testing::BridgeTest {};

TEST_F(BackupsWhileFeedingTest, EachBackupIsTheArchiveAsItWasAtOneMoment) {
    auto opened = DatabaseManager::open(dataDir(), std::chrono::system_clock::now());
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<DatabaseManager> app = std::move(opened).value();
    {
        // Big enough that a copy takes a while, so feeds land while it is made.
        Db seed(dataDir() / kDatabaseFileName);
        addTabs(seed, 20000);
    }
    constexpr int kBridges = 2, kBackups = 6, kBatchEvery = 7, kBatchSize = 6;
    std::vector<std::unique_ptr<testing::BridgeProcess>> bridges;
    for (int b = 0; b < kBridges; ++b) {
        bridges.push_back(startBridge());
        ASSERT_EQ(bridges.back()->request({{"type", "ping"}}), testing::Json({{"ok", true}}));
    }

    std::atomic<bool> stop{false};
    std::atomic<int> fedOk{0}, fedFailed{0};
    std::vector<std::thread> feeders;
    for (int b = 0; b < kBridges; ++b) {
        feeders.emplace_back([&, b] {
            const auto tab = [&](const std::string& url) {
                return testing::Json{{"url", url}, {"title", "Fed"}, {"domain", "feed.example"}};
            };
            const std::string prefix = "https://feed" + std::to_string(b) + ".example/";
            for (int i = 0; !stop; ++i) {
                std::optional<testing::Json> reply;
                if (i % kBatchEvery == kBatchEvery - 1) {
                    testing::Json tabs = testing::Json::array();
                    for (int j = 0; j < kBatchSize; ++j) {
                        tabs.push_back(tab(prefix + std::to_string(i) + "/" + std::to_string(j)));
                    }
                    reply = bridges[b]->request({{"type", "feedAllTabs"}, {"tabs", tabs}});
                } else {
                    reply = bridges[b]->request(
                        {{"type", "feedCurrentTab"}, {"tab", tab(prefix + std::to_string(i))}});
                }
                ++(reply && reply->value("ok", false) ? fedOk : fedFailed);
            }
        });
    }

    struct Made {
        std::optional<fs::path> folder;
        std::string error;
        int64_t before = 0, after = 0;
    };
    std::vector<Made> made;
    for (int k = 0; k < kBackups; ++k) {
        Made& one = made.emplace_back();
        one.before = count("tab_record");
        auto backup = Backups::make(dataDir(), std::chrono::system_clock::now());
        one.after = count("tab_record");
        if (backup) {
            one.folder = backup.value();
        } else {
            one.error = backup.error();
        }
    }
    stop = true;
    for (auto& feeder : feeders) {
        feeder.join();
    }

    const auto number = [&](const std::string& sql) { return std::stoll(*rows(sql)[0][0]); };
    for (const Made& one : made) {
        ASSERT_TRUE(one.folder) << one.error;
        SCOPED_TRACE(one.folder->filename().string());
        Db copy(*one.folder / kDatabaseFileName, SQLITE_OPEN_READONLY);
        EXPECT_EQ(copy.rows("PRAGMA integrity_check"), (Rows{{"ok"}}));
        const int64_t tabs = copy.integer("SELECT count(*) FROM tab_record");
        EXPECT_GE(tabs, one.before);
        EXPECT_LE(tabs, one.after);
        // The bridge counts a session's tabs in the transaction that stores them.
        EXPECT_EQ(copy.rows("SELECT s.id, s.tabCount, count(t.id) FROM session_record s "
                            "LEFT JOIN tab_record t ON t.sessionId = s.id "
                            "GROUP BY s.id HAVING s.tabCount != count(t.id)"),
                  Rows{})
            << "sessions whose count is not the number of their tabs (id, count, tabs)";
        // Ids are handed out in commit order: one moment's archive is every row up to some id.
        const int64_t lastTab = copy.integer("SELECT ifnull(max(id), 0) FROM tab_record");
        const int64_t lastSession = copy.integer("SELECT ifnull(max(id), 0) FROM session_record");
        EXPECT_EQ(number("SELECT count(*) FROM tab_record WHERE id <= " + std::to_string(lastTab)),
                  tabs);
        EXPECT_EQ(number("SELECT count(*) FROM session_record WHERE id <= " +
                         std::to_string(lastSession)),
                  copy.integer("SELECT count(*) FROM session_record"));
        std::cout << "[ figures  ] " << one.folder->filename().string() << ": "
                  << one.after - one.before << " tabs stored while it was made\n";
    }
    std::cout << "[ figures  ] " << fedOk << " feeds stored, " << fedFailed << " refused\n";
}

}  // namespace
}  // namespace grubble
