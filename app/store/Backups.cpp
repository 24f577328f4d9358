#include "store/Backups.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "shared/DataDirectory.h"
#include "shared/SqliteStatement.h"

namespace grubble {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// A backup is built under this name and renamed to its stamp only once complete, so rotation
// and newest() never see half of one. Never a stamp: it starts with a dot.
constexpr const char* kWorkPrefix = ".in-progress-";
constexpr const char* kPartialCopyName = "grubble.sqlite.partial";
// The app and the bridge write the archive while it is copied; a reader waits only while one of
// them recovers the write-ahead log, which is short.
constexpr int kBusyTimeoutMilliseconds = 5000;
// Two backups in one second take the next free second; far more than ever come in a row.
constexpr int kStampAttempts = 1000;
constexpr auto kDueAfter = std::chrono::hours(24);

StoreError failure(const std::string& why) {
    return StoreError{"Could not make a backup: " + why};
}

// An error number in words for the user's notice.
std::string describe(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the disk is read-only";
        case EACCES:
        case EPERM:
            return "permission denied";
        default:
            return std::error_code(error, std::generic_category()).message();
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// Makes a file's contents or a folder's entries durable, so that a backup never shows under its
// stamp before what it holds is on disk. 0, or the error number.
int syncPath(const fs::path& path) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return errno;
    }
    // Some file systems cannot sync a folder; there is nothing more to do on them.
    return ::fsync(fd.get()) == 0 || errno == EINVAL ? 0 : errno;
}

// ---------------------------------------------------------------------------------------------
// Stamps

std::string stampOf(std::time_t second) {
    std::tm local{};
    localtime_r(&second, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The local time a name stands for when it is a stamp: YYYY-MM-DD_HH-MM-SS with every field in
// range, so that a folder whose name only looks like one is never taken for a backup.
std::optional<std::time_t> timeOfStamp(std::string_view name) {
    static constexpr std::string_view kShape = "0000-00-00_00-00-00";
    if (name.size() != kShape.size()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kShape[i] == '0' ? !digit : name[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    const auto number = [&](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) {
            value = value * 10 + (name[i] - '0');
        }
        return value;
    };
    std::tm local{};
    local.tm_year = number(0, 4) - 1900;
    local.tm_mon = number(5, 2) - 1;
    local.tm_mday = number(8, 2);
    local.tm_hour = number(11, 2);
    local.tm_min = number(14, 2);
    local.tm_sec = number(17, 2);
    local.tm_isdst = -1;
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 ||
        local.tm_mday > daysIn(local.tm_year + 1900, local.tm_mon + 1) || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 59) {
        return std::nullopt;
    }
    return std::mktime(&local);
}

// The stamp-named folders in `backups`, newest first. A file or a symbolic link with a stamp's
// name is not a backup. Stamps sort as the times they name.
std::vector<std::string> stampFolders(const fs::path& backups) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(backups, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        std::error_code typeError;
        if (timeOfStamp(name) &&
            entry->symlink_status(typeError).type() == fs::file_type::directory) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

// ---------------------------------------------------------------------------------------------
// The lock

struct FolderLock {
    Descriptor fd;
    bool madeFolder;  // the folder was not there before this backup
};

// Takes the flock on the Backups folder itself, making it when missing; waits while another
// backup, in this process or another, holds it. The folder is locked rather than a file in it
// so that nothing but backups ever lies there.
StoreResult<FolderLock> lockFolder(const fs::path& backups) {
    const std::string where = "the folder " + backups.string();
    // A first backup that fails removes the folder it made. One that waited for it then holds a
    // folder that is gone, and starts again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat seen {};
        const bool missing = ::lstat(backups.c_str(), &seen) != 0 && errno == ENOENT;
        std::string why;
        if (!makePrivateDirectory(backups, &why)) {
            return failure(where + " cannot be created (" + why + ")");
        }
        Descriptor fd(::open(backups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0) {
            const int reason = errno;
            if (reason == ENOENT) {
                continue;
            }
            return failure(where + " cannot be opened (" + describe(reason) + ")");
        }
        int locked;
        while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const int reason = errno;
            return failure(where + " cannot be locked (" + describe(reason) + ")");
        }
        struct stat held {};
        struct stat current {};
        if (::fstat(fd.get(), &held) == 0 && ::stat(backups.c_str(), &current) == 0 &&
            held.st_dev == current.st_dev && held.st_ino == current.st_ino) {
            return FolderLock{std::move(fd), missing};
        }
    }
    return failure(where + " keeps being replaced");
}

// ---------------------------------------------------------------------------------------------
// The database

class Connection {
public:
    Connection(const fs::path& file, int flags) {
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            error_ = errorMessageOf(db_);
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    const std::string& error() const { return error_; }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

// SQLite's answer in the user's words where it comes from the system.
std::string reasonInUsersWordsOf(sqlite3* db) {
    if (sqlite3_errcode(db) == SQLITE_FULL) {
        return describe(ENOSPC);
    }
    switch (const int system = sqlite3_system_errno(db)) {
        case ENOSPC:
        case EDQUOT:
        case EROFS:
        case EACCES:
        case EPERM:
            return describe(system);
        default:
            return sqlite3_errmsg(db);
    }
}

// VACUUM INTO reads one snapshot, so the copy is consistent however the app and the bridge
// write meanwhile, and it is compact: free pages are left behind.
StoreStatus copyDatabase(const fs::path& source, const fs::path& copy, const fs::path& backups) {
    // Read-write without create: the file must exist, and a reader that closes last tidies the
    // write-ahead log away as either program does (a read-only one would leave it). Nothing here
    // writes to the archive.
    const Connection db(source, SQLITE_OPEN_READWRITE);
    if (!db.get()) {
        return failure("the archive cannot be opened (" + db.error() + ")");
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMilliseconds);
    SqliteStatement vacuum(db.get(), "VACUUM INTO ?");
    if (vacuum.bind(1, copy.string()) && vacuum.run()) {
        return {};
    }
    switch (sqlite3_errcode(db.get())) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return failure("the archive is damaged (" + reasonInUsersWordsOf(db.get()) + ")");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return failure("the archive stayed busy (" + reasonInUsersWordsOf(db.get()) + ")");
        default:
            return failure("the copy cannot be written in " + backups.string() + " (" +
                           reasonInUsersWordsOf(db.get()) + ")");
    }
}

StoreStatus checkCopy(const fs::path& copy) {
    // Read-write although nothing is written: on a read-only connection SQLite's check leaves
    // out the CHECK constraints.
    const Connection db(copy, SQLITE_OPEN_READWRITE);
    if (!db.get()) {
        return failure("the copy cannot be checked (" + db.error() + ")");
    }
    SqliteStatement check(db.get(), "PRAGMA integrity_check");
    std::vector<std::string> answer;
    int step;
    while ((step = check.step()) == SQLITE_ROW) {
        answer.push_back(check.textAt(0));
    }
    if (step != SQLITE_DONE) {
        return failure("the copy cannot be checked (" + reasonInUsersWordsOf(db.get()) + ")");
    }
    if (answer != std::vector<std::string>{"ok"}) {
        return failure("the copy of the archive failed its integrity check (" +
                       (answer.empty() ? std::string("no answer") : answer.front()) + ")");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// The images

// A private copy, for an image that cannot be linked (another file system, a link limit).
// 0, or the error number.
int copyFile(const fs::path& from, const fs::path& to) {
    const Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return errno;
    }
    const Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return errno;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = ::write(out.get(), buffer.data() + put, size_t(got - put));
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            put += wrote;
        }
    }
    return ::fsync(out.get()) == 0 ? 0 : errno;
}

// Every regular file under `from` as a hard link under `to` (a copy where a link cannot be
// made). An image removed from the archive meanwhile is simply not there; links to anything
// outside are not followed.
StoreStatus linkImages(const fs::path& from, const fs::path& to) {
    if (::mkdir(to.c_str(), 0700) != 0) {
        const int reason = errno;
        return failure("the images cannot be backed up (" + describe(reason) + ")");
    }
    std::error_code error;
    fs::directory_iterator entry(from, error);
    if (error == std::errc::no_such_file_or_directory) {
        return {};  // no images yet
    }
    for (fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
        const fs::path source = entry->path();
        const fs::path target = to / source.filename();
        std::error_code typeError;
        const fs::file_type type = entry->symlink_status(typeError).type();
        if (type == fs::file_type::directory) {
            if (StoreStatus nested = linkImages(source, target); !nested) {
                return nested;
            }
        } else if (type == fs::file_type::regular) {
            if (::link(source.c_str(), target.c_str()) == 0 || errno == ENOENT) {
                continue;
            }
            const int copyError = copyFile(source, target);
            if (copyError != 0 && copyError != ENOENT) {
                return failure("the image " + source.filename().string() +
                               " cannot be backed up (" + describe(copyError) + ")");
            }
        }
    }
    if (error) {
        return failure("the images in " + from.string() + " cannot be read (" +
                       describe(error.value()) + ")");
    }
    if (const int synced = syncPath(to)) {
        return failure("the images cannot be backed up (" + describe(synced) + ")");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Putting it together

// Removes the folder it was given unless released: a failed backup leaves nothing.
class WorkFolder {
public:
    explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
    ~WorkFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

// Renames the finished backup to the stamp of `now`, or of the first free second after it.
StoreResult<fs::path> nameByStamp(const fs::path& work, const fs::path& backups,
                                  Clock::time_point now) {
    std::time_t second = Clock::to_time_t(now);
    for (int attempt = 0; attempt < kStampAttempts; ++attempt, ++second) {
        const fs::path target = backups / stampOf(second);
        // Never onto anything: a plain rename would replace an empty folder of that name.
        if (::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: look first. The lock keeps other backups
            // out; nothing else makes stamp-named folders.
            struct stat existing {};
            if (::lstat(target.c_str(), &existing) == 0) {
                continue;
            }
            if (::rename(work.c_str(), target.c_str()) == 0) {
                return target;
            }
        }
        const int reason = errno;
        return failure("the backup cannot be named " + target.filename().string() + " (" +
                       describe(reason) + ")");
    }
    return failure("every name after " + stampOf(Clock::to_time_t(now)) + " is taken");
}

StoreResult<fs::path> makeLocked(const fs::path& dataDir, const fs::path& backups,
                                 Clock::time_point now) {
    // Appended, not added: GCC 12 sees a false overflow in the operator+ of a temporary.
    std::string name(kWorkPrefix);
    name += "XXXXXX";
    std::string pattern = (backups / name).string();
    if (!::mkdtemp(pattern.data())) {
        const int reason = errno;
        return failure("the folder " + backups.string() + " cannot be written (" +
                       describe(reason) + ")");
    }
    WorkFolder work{fs::path(pattern)};

    const fs::path partial = work.path() / kPartialCopyName;
    if (StoreStatus copied = copyDatabase(dataDir / kDatabaseFileName, partial, backups); !copied) {
        return StoreError{copied.error()};
    }
    if (StoreStatus checked = checkCopy(partial); !checked) {
        return StoreError{checked.error()};
    }
    // Browsing history: private, whatever mode SQLite gives the files it makes.
    if (::chmod(partial.c_str(), 0600) != 0) {
        const int reason = errno;
        return failure("the copy cannot be made private (" + describe(reason) + ")");
    }
    if (const int synced = syncPath(partial)) {
        return failure("the copy cannot be written in " + backups.string() + " (" +
                       describe(synced) + ")");
    }
    if (::rename(partial.c_str(), (work.path() / kDatabaseFileName).c_str()) != 0) {
        const int reason = errno;
        return failure("the copy cannot be named (" + describe(reason) + ")");
    }
    if (StoreStatus linked =
            linkImages(dataDir / kImagesFolderName, work.path() / kImagesFolderName);
        !linked) {
        return StoreError{linked.error()};
    }
    if (const int synced = syncPath(work.path())) {
        return failure("the folder " + backups.string() + " cannot be written (" +
                       describe(synced) + ")");
    }
    StoreResult<fs::path> named = nameByStamp(work.path(), backups, now);
    if (!named) {
        return named;
    }
    work.release();
    // The backup is complete under its name; a failure to make the name itself durable now
    // would undo nothing.
    syncPath(backups);
    return named;
}

// What backups killed half way left behind. Only called under the lock, when no other backup
// can be under way.
void clearLeftovers(const fs::path& backups) {
    std::error_code error;
    for (fs::directory_iterator entry(backups, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().rfind(kWorkPrefix, 0) == 0) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
    }
}

}  // namespace

fs::path Backups::folder(const fs::path& dataDir) {
    return dataDir / kFolderName;
}

StoreResult<fs::path> Backups::make(const fs::path& dataDir, Clock::time_point now) {
    // SQLite would read a relative "file:..." name as a URI.
    std::error_code error;
    fs::path absolute = fs::absolute(dataDir, error);
    if (error) {
        absolute = dataDir;
    }
    const fs::path source = absolute / kDatabaseFileName;
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        const int reason = errno;
        return reason == ENOENT ? failure("there is no archive at " + source.string() + " yet")
                                : failure("the archive " + source.string() +
                                          " cannot be reached (" + describe(reason) + ")");
    }
    if (!S_ISREG(info.st_mode)) {
        return failure("the archive " + source.string() + " is not a file");
    }

    const fs::path backups = folder(absolute);
    StoreResult<FolderLock> lock = lockFolder(backups);
    if (!lock) {
        return StoreError{lock.error()};
    }
    StoreResult<fs::path> made = makeLocked(absolute, backups, now);
    if (!made) {
        if (lock->madeFolder) {
            ::rmdir(backups.c_str());  // only when still empty
        }
        return made;
    }
    clearLeftovers(backups);
    rotate(absolute, kKeep);
    return made;
}

std::optional<Clock::time_point> Backups::newest(const fs::path& dataDir) {
    const std::vector<std::string> names = stampFolders(folder(dataDir));
    if (names.empty()) {
        return std::nullopt;
    }
    return Clock::from_time_t(*timeOfStamp(names.front()));
}

bool Backups::due(const fs::path& dataDir, Clock::time_point now) {
    const std::optional<Clock::time_point> last = newest(dataDir);
    return !last || now - *last > kDueAfter;
}

void Backups::rotate(const fs::path& dataDir, int keep) {
    const fs::path backups = folder(dataDir);
    const std::vector<std::string> names = stampFolders(backups);
    for (size_t i = size_t(std::max(keep, 0)); i < names.size(); ++i) {
        std::error_code ignored;
        fs::remove_all(backups / names[i], ignored);
    }
}

}  // namespace grubble
