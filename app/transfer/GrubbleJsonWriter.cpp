/*
 * Streams an archive as JSON written by hand, record by record, in the order sessions, tabs,
 * images. The source drives the loops: each callback writes one record and returns false to stop
 * the walk once the stream has failed. For images the file is copied first and the record written
 * afterwards, since the record needs the name the copy ended up with. The helpers above the class
 * turn values into JSON text and copy files through raw descriptors, so that each write and sync
 * can be checked.
 */
#include "transfer/GrubbleJsonWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace grubble {

namespace {

// A string as JSON text. Titles come from web pages: bytes that are not UTF-8 become U+FFFD
// instead of failing the export.
std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string quoted(const std::optional<std::string>& text) {
    // An absent value is a bare null, which GrubbleJsonReader tells apart from "" for the favicon.
    return text ? quoted(*text) : std::string("null");
}

std::string dateText(Moment moment) {
    return "\"" + formatDateText(moment) + "\"";
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes make one 24-bit number, read back as four 6-bit indexes: 77, 97, 110 give
        // 19, 22, 5, 46, which is "TWFu".
        const uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += kAlphabet[n >> 18 & 63];
        text += kAlphabet[n >> 12 & 63];
        text += kAlphabet[n >> 6 & 63];
        text += kAlphabet[n & 63];
    }
    // One or two bytes may remain. Their bits are shifted to the top as if zero bytes followed,
    // and '=' fills the group up to four: 77 alone gives "TQ==", 77 and 97 give "TWE=".
    if (i + 1 == bytes.size()) {
        const uint32_t n = uint32_t(bytes[i]) << 16;
        text += kAlphabet[n >> 18 & 63];
        text += kAlphabet[n >> 12 & 63];
        text += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        text += kAlphabet[n >> 18 & 63];
        text += kAlphabet[n >> 12 & 63];
        text += kAlphabet[n >> 6 & 63];
        text += '=';
    }
    return text;
}

// Owns one file descriptor and closes it when destroyed; a negative value means it holds none. It
// can't be copied, as two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes now, so a failing close can be reported.
    bool close() {
        // The member is cleared before the call, so the destructor does not close the number again
        // even if this close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may take fewer bytes than offered, so the rest is offered again until none is left. On
// failure errno is still that of the write, and callers build their message from it.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// One image file copied into the folder, under its own name or, when a copy of another file
// already has that name, "<stem>-2<ext>" and so on. The name used; nothing when the source
// cannot be read (the export goes on without that file). A copy that cannot be written is an
// error: the folder would be left incomplete.
struct Copied {
    // Name and error are never both set. Both empty means the source could not be read and the
    // image is listed without a file.
    std::optional<std::string> name;
    std::string error;
};
// `shown` is the folder as the user will know it, when `folder` is a temporary stand-in.
Copied copyImage(const std::filesystem::path& from, const std::filesystem::path& folder,
                 const std::filesystem::path& shown) {
    Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Directories, devices and the like are passed over in the same way as a file that can't be
    // opened.
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    const std::filesystem::path name = from.filename();
    Fd target;
    std::string used;
    for (int attempt = 1; target.get() < 0; ++attempt) {
        used = attempt == 1 ? name.string()
                            : name.stem().string() + "-" + std::to_string(attempt) +
                                  name.extension().string();
        // O_EXCL makes the check for a taken name and the creation one step, so no existing file
        // is overwritten. A second cat.png becomes cat-2.png, a third cat-3.png. The target holds
        // no descriptor while the loop runs, so reset closes nothing that could change errno
        // before the test below.
        target.reset(
            ::open((folder / used).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        // Only a taken name is worth another attempt; any other error would come back for each new
        // name and the loop would not end.
        if (target.get() < 0 && errno != EEXIST) {
            return {std::nullopt,
                    "cannot write " + (shown / used).string() + ": " + std::strerror(errno)};
        }
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Unreadable after all: no half copy stays behind.
            target.close();
            ::unlink((folder / used).c_str());
            return {};
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(target.get(), buffer.data(), size_t(got))) {
            return {std::nullopt,
                    "cannot write " + (shown / used).string() + ": " + std::strerror(errno)};
        }
    }
    // Syncing and closing can both report write errors that the writes themselves did not, so the
    // copy counts as done only after both succeed.
    if (::fsync(target.get()) != 0 || !target.close()) {
        return {std::nullopt,
                "cannot write " + (shown / used).string() + ": " + std::strerror(errno)};
    }
    return {used, {}};
}

}  // namespace

GrubbleJsonWriter::GrubbleJsonWriter(std::optional<std::filesystem::path> imagesStaging)
    : imagesStaging_(std::move(imagesStaging)) {}

std::filesystem::path GrubbleJsonWriter::imagesFolderFor(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    std::string extension = file.extension().string();
    for (char& c : extension) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    // "tabs.JSON" gives "tabs-images", while "tabs.txt" gives "tabs.txt-images".
    if (extension == ".json") {
        name = file.stem().string();
    }
    return file.parent_path() / (name + "-images");
}

StoreStatus GrubbleJsonWriter::write(ExportSource& source, const ExportTarget& target) {
    std::ostream& out = *target.out;
    out << "{\n  \"format\": \"grubble-archive\",\n  \"version\": 1,\n  \"exportedAt\": "
        << dateText(target.now) << ",\n  \"sessions\": [";

    // Shared by the two lambdas below and set back to true before each list. It decides whether a
    // comma goes before a record, and lets an empty list close as "[]" on the same line.
    bool first = true;
    const auto separate = [&] {
        out << (first ? "\n    " : ",\n    ");
        first = false;
    };
    const auto close = [&] { out << (first ? "]" : "\n  ]"); };

    StoreStatus read = source.forEachSession([&](const SessionRecord& session) {
        separate();
        out << "{\"id\": " << session.id.value_or(0)
            << ", \"createdAt\": " << dateText(session.createdAt) << "}";
        return out.good();
    });
    if (!read) {
        return read;
    }
    // Tested apart from the walk's own status, because the callback reports a failed stream only
    // by returning false.
    if (!out.good()) {
        return StoreError{"cannot write the export"};
    }
    close();

    out << ",\n  \"tabs\": [";
    first = true;
    read = source.forEachTab([&](const TabRecord& tab) {
        separate();
        out << "{\"url\": " << quoted(tab.url) << ", \"title\": " << quoted(tab.title)
            << ", \"domain\": " << quoted(tab.domain)
            << ", \"faviconURL\": " << quoted(tab.faviconURL)
            << ", \"savedAt\": " << dateText(tab.savedAt)
            << ", \"sourceBrowser\": " << quoted(tab.sourceBrowser)
            << ", \"wasBatchSaved\": " << (tab.wasBatchSaved ? "true" : "false")
            << ", \"sessionId\": ";
        if (tab.sessionId) {
            out << *tab.sessionId;
        } else {
            out << "null";
        }
        out << "}";
        return out.good();
    });
    if (!read) {
        return read;
    }
    if (!out.good()) {
        return StoreError{"cannot write the export"};
    }
    close();

    // Standard output has no place beside it for files: images are listed without them.
    std::optional<std::filesystem::path> folder;
    std::filesystem::path shownFolder;
    if (target.file) {
        shownFolder = imagesFolderFor(*target.file);
        // Copies go to the staging folder if there is one, but the JSON and the error messages of
        // copyImage use the final folder's name.
        folder = imagesStaging_ ? *imagesStaging_ : shownFolder;
    }
    const std::string folderName = shownFolder.filename().string();
    // A staging folder is taken to exist already. Otherwise the folder is made at the first image
    // that has a stored file, so an export without any creates none.
    bool folderMade = imagesStaging_.has_value();
    std::string copyError;

    out << ",\n  \"images\": [";
    first = true;
    read = source.forEachImage([&](const ImageRecord& image) {
        std::optional<std::string> file;
        if (folder) {
            if (const auto stored = source.imageFile(image)) {
                std::error_code error;
                if (!folderMade) {
                    std::filesystem::create_directories(*folder, error);
                    if (error) {
                        copyError = "cannot write " + folder->string() + ": " + error.message();
                        return false;
                    }
                    folderMade = true;
                }
                // Runs before separate(), so a copy that fails stops the walk with no half-written
                // record in the output.
                Copied copied = copyImage(*stored, *folder, shownFolder);
                if (!copied.error.empty()) {
                    copyError = std::move(copied.error);
                    return false;
                }
                if (copied.name) {
                    // Relative to the JSON file's folder, with forward slashes on every system.
                    file = folderName + "/" + *copied.name;
                }
            }
        }
        separate();
        out << "{\"uuid\": " << quoted(image.uuid)
            << ", \"originalFilename\": " << quoted(image.originalFilename)
            << ", \"file\": " << quoted(file) << ", \"fileSize\": " << image.fileSize
            << ", \"createdAt\": " << dateText(image.createdAt) << ", \"thumbnail\": ";
        if (image.thumbnailData) {
            out << '"' << base64(*image.thumbnailData) << '"';
        } else {
            out << "null";
        }
        out << "}";
        return out.good();
    });
    // Comes before the other checks, as it holds the exact reason the callback stopped the walk.
    if (!copyError.empty()) {
        return StoreError{copyError};
    }
    if (!read) {
        return read;
    }
    if (!out.good()) {
        return StoreError{"cannot write the export"};
    }
    close();
    out << "\n}\n";
    if (!out.good()) {
        return StoreError{"cannot write the export"};
    }
    return {};
}

}  // namespace grubble
