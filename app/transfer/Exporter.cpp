#include "transfer/Exporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <streambuf>
#include <string>
#include <vector>

#include "transfer/DatabaseExportSource.h"
#include "transfer/GrubbleJsonWriter.h"

namespace grubble {

namespace fs = std::filesystem;

namespace {

// Counts the rows handed on, which is what the writer wrote.
class CountingSource : public ExportSource {
public:
    explicit CountingSource(ExportSource& source) : source_(source) {}

    StoreStatus forEachTab(const std::function<bool(const TabRecord&)>& visit) override {
        return source_.forEachTab([&](const TabRecord& tab) {
            ++summary.tabs;
            return visit(tab);
        });
    }
    StoreStatus forEachSession(const std::function<bool(const SessionRecord&)>& visit) override {
        return source_.forEachSession(visit);
    }
    StoreStatus forEachImage(const std::function<bool(const ImageRecord&)>& visit) override {
        return source_.forEachImage([&](const ImageRecord& image) {
            ++summary.images;
            return visit(image);
        });
    }
    std::optional<fs::path> imageFile(const ImageRecord& image) const override {
        return source_.imageFile(image);
    }

    ExportSummary summary;

private:
    ExportSource& source_;
};

// A stream buffer over a file descriptor that keeps the errno of the first failed write: an
// ofstream only says that something failed, and errno is long gone by the time it is asked.
class FileSink : public std::streambuf {
public:
    explicit FileSink(int fd) : fd_(fd), buffer_(1 << 16) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        if (error_ != 0) {
            return false;
        }
        const char* data = pbase();
        size_t size = size_t(pptr() - pbase());
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                error_ = written < 0 ? errno : EIO;
                return false;
            }
            data += written;
            size -= size_t(written);
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return true;
    }

    int fd_;
    std::vector<char> buffer_;
    int error_ = 0;
};

std::string cannotWrite(const fs::path& file, int error) {
    return "cannot write " + file.string() + ": " + std::strerror(error);
}

// The mode a new file (0666) or folder (0777) gets from the process's umask, read without
// changing it (umask() would change it for every thread for a moment).
mode_t modeFromUmask(mode_t requested) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return mode_t(requested & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    return mode_t(requested & ~mode_t(022));
}

// A name reserved beside `target` for what will be renamed to it: "<dir>/.<name>.XXXXXX".
std::string temporaryPattern(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    return (folder / ("." + target.filename().string() + ".XXXXXX")).string();
}

void syncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// What a failed export leaves behind: nothing. Disarmed once the files are in place.
struct Leftovers {
    std::optional<fs::path> file;
    std::optional<fs::path> folder;
    ~Leftovers() {
        std::error_code ignored;
        if (file) {
            fs::remove(*file, ignored);
        }
        if (folder) {
            fs::remove_all(*folder, ignored);
        }
    }
};

StoreStatus runWriter(DatabaseManager& store, ExportWriter& writer, const ExportTarget& target,
                      ExportSummary& summary) {
    return store.pool().read([&](sqlite3* db) -> StoreStatus {
        DatabaseExportSource database(db, store.appSupportDir());
        CountingSource counting(database);
        const StoreStatus written = writer.write(counting, target);
        summary = counting.summary;
        return written;
    });
}

// Into a device or pipe the user named: no temporary name, nothing beside it.
StoreResult<ExportSummary> exportInto(DatabaseManager& store, const ExportRequest& request,
                                      const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return StoreError{cannotWrite(file, errno)};
    }
    FileSink sink(fd);
    std::ostream out(&sink);
    ExportTarget target{&out, std::nullopt, request.now, request.zone, request.locale};
    ExportSummary summary;
    const std::unique_ptr<ExportWriter> writer = makeExportWriter(request.format);
    const StoreStatus written = runWriter(store, *writer, target, summary);
    out.flush();
    const int writeError = sink.error();
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (writeError != 0) {
        return StoreError{cannotWrite(file, writeError)};
    }
    if (!written) {
        return StoreError{written.error()};
    }
    if (!closed) {
        return StoreError{cannotWrite(file, closeError)};
    }
    return summary;
}

StoreResult<ExportSummary> exportToFile(DatabaseManager& store, const ExportRequest& request,
                                        fs::path file) {
    std::error_code error;
    // A link stays a link: the file it names is the one replaced.
    if (fs::is_symlink(file, error)) {
        const fs::path resolved = fs::canonical(file, error);
        if (!error) {
            file = resolved;
        }
    }
    struct stat existing {};
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        return StoreError{cannotWrite(file, EISDIR)};
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        return exportInto(store, request, file);
    }

    Leftovers leftovers;
    std::string temporary = temporaryPattern(file);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return StoreError{cannotWrite(file, errno)};
    }
    leftovers.file = temporary;
    // The replacement keeps the old file's permissions; a new file gets the usual ones, not
    // mkstemp's owner-only mode.
    ::fchmod(fd, exists ? (existing.st_mode & 07777) : modeFromUmask(0666));

    // Grubble's images go into a folder of their own beside the file, made under a temporary
    // name too and swapped in with it.
    std::optional<fs::path> imagesFolder;
    std::unique_ptr<ExportWriter> writer;
    if (request.format == ExportFormat::grubble) {
        imagesFolder = GrubbleJsonWriter::imagesFolderFor(file);
        std::string staging = temporaryPattern(*imagesFolder);
        if (!::mkdtemp(staging.data())) {
            const int made = errno;
            ::close(fd);
            return StoreError{cannotWrite(*imagesFolder, made)};
        }
        leftovers.folder = staging;
        // Like the file, the folder keeps the old one's permissions, not mkdtemp's.
        struct stat oldFolder {};
        ::chmod(staging.c_str(), ::stat(imagesFolder->c_str(), &oldFolder) == 0
                                     ? (oldFolder.st_mode & 07777)
                                     : modeFromUmask(0777));
        writer = std::make_unique<GrubbleJsonWriter>(fs::path(staging));
    } else {
        writer = makeExportWriter(request.format);
    }

    FileSink sink(fd);
    std::ostream out(&sink);
    ExportTarget target{&out, file, request.now, request.zone, request.locale};
    ExportSummary summary;
    const StoreStatus written = runWriter(store, *writer, target, summary);
    out.flush();
    int failure = sink.error();
    if (failure == 0 && written && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0 && written) {
        failure = errno;
    }
    if (failure != 0) {
        return StoreError{cannotWrite(file, failure)};
    }
    if (!written) {
        return StoreError{written.error()};
    }

    // The old images folder steps aside (onto a reserved empty folder's name), the new one takes
    // its place, then the file; should the file's rename fail the old folder comes back.
    std::optional<fs::path> oldImages;
    if (imagesFolder) {
        if (fs::exists(fs::symlink_status(*imagesFolder, error))) {
            std::string aside = temporaryPattern(*imagesFolder);
            if (!::mkdtemp(aside.data()) || ::rename(imagesFolder->c_str(), aside.c_str()) != 0) {
                const int moved = errno;
                ::rmdir(aside.c_str());
                return StoreError{cannotWrite(*imagesFolder, moved)};
            }
            oldImages = aside;
        }
        if (fs::is_empty(*leftovers.folder, error)) {
            // Nothing to copy: no folder, rather than an empty one.
            fs::remove(*leftovers.folder, error);
            leftovers.folder.reset();
        } else if (::rename(leftovers.folder->c_str(), imagesFolder->c_str()) != 0) {
            const int moved = errno;
            if (oldImages) {
                ::rename(oldImages->c_str(), imagesFolder->c_str());
            }
            return StoreError{cannotWrite(*imagesFolder, moved)};
        } else {
            leftovers.folder = *imagesFolder;
        }
    }
    if (::rename(leftovers.file->c_str(), file.c_str()) != 0) {
        const int moved = errno;
        if (oldImages) {
            if (leftovers.folder) {
                fs::remove_all(*leftovers.folder, error);
                leftovers.folder.reset();
            }
            ::rename(oldImages->c_str(), imagesFolder->c_str());
        }
        return StoreError{cannotWrite(file, moved)};
    }
    leftovers.file.reset();
    // Done: the new folder stays; what goes now is the old one.
    leftovers.folder = oldImages;
    syncFolder(file.parent_path());
    return summary;
}

}  // namespace

StoreResult<ExportSummary> exportArchive(DatabaseManager& store, const ExportRequest& request,
                                         std::ostream& standardOutput) {
    if (request.file) {
        return exportToFile(store, request, *request.file);
    }
    const std::unique_ptr<ExportWriter> writer = makeExportWriter(request.format);
    ExportTarget target{&standardOutput, std::nullopt, request.now, request.zone, request.locale};
    ExportSummary summary;
    const StoreStatus written = runWriter(store, *writer, target, summary);
    standardOutput.flush();
    if (!standardOutput.good()) {
        return StoreError{"cannot write standard output"};
    }
    if (!written) {
        return StoreError{written.error()};
    }
    return summary;
}

}  // namespace grubble
