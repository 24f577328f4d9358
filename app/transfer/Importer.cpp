#include "transfer/Importer.h"

#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_set>

#include "shared/DataDirectory.h"
#include "shared/DomainRule.h"
#include "shared/SessionRule.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"
#include "transfer/FormatSniffer.h"
#include "transfer/ImportReader.h"
#include "transfer/ImportReasons.h"

namespace grubble {

namespace {

namespace fs = std::filesystem;

// Enough of the start of a file to tell every format apart.
constexpr size_t kHeadBytes = 64 * 1024;
// Far beyond any archive or bookmark file; a file larger than this is not one.
constexpr uintmax_t kLargestFile = uintmax_t{1} << 31;
// Browsers refuse longer addresses; such a "link" is not one.
constexpr size_t kLongestUrl = 2 * 1024 * 1024;
// What a failed dry run reports, so that its rollback is told from a real failure.
constexpr const char* kDryRunDone = "\x01dry run";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The links Grubble keeps: those a browser opens as pages or files.
bool takenScheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    const std::string scheme = lower(url.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file";
}

// The domain an address is filed under (its site's); the address itself when it has no host.
std::string domainOf(const std::string& url) {
    const QString host = QUrl(QString::fromStdString(url)).host();
    if (host.isEmpty()) {
        return url;
    }
    return siteDomain(host.toStdString());
}

std::string keyOf(const std::string& url, Moment at) {
    return url + '\x1f' + formatDateText(at);
}

// What the archive already holds of the addresses in `urls`: every address, and every address
// with its moment. Read in one walk of the table, matched against the import's own addresses.
struct Held {
    std::unordered_set<std::string> urls;
    std::unordered_set<std::string> urlsAt;
};

StoreResult<Held> heldAmong(sqlite3* db, const std::unordered_set<std::string>& urls) {
    std::string error;
    auto failed = [&](const char* step) {
        return StoreError{std::string("Could not ") + step + ": " + sqlite3_errmsg(db)};
    };
    if (sqlite3_exec(db,
                     "CREATE TEMP TABLE IF NOT EXISTS import_url (url TEXT PRIMARY KEY) "
                     "WITHOUT ROWID",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "DELETE FROM temp.import_url", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failed("compare with the archive");
    }
    {
        SqliteStatement add(db, "INSERT OR IGNORE INTO temp.import_url (url) VALUES (?)");
        for (const std::string& url : urls) {
            add.reset();
            if (!add.bind(1, url) || !add.run()) {
                return failed("compare with the archive");
            }
        }
    }
    Held held;
    {
        SqliteStatement walk(db,
                             "SELECT t.url, t.savedAt FROM tab_record t "
                             "JOIN temp.import_url i ON i.url = t.url");
        int step = SQLITE_ROW;
        while ((step = walk.step()) == SQLITE_ROW) {
            std::string url = walk.textAt(0);
            held.urlsAt.insert(url + '\x1f' + walk.textAt(1));
            held.urls.insert(std::move(url));
        }
        if (step != SQLITE_DONE) {
            return failed("read the archive");
        }
    }
    sqlite3_exec(db, "DELETE FROM temp.import_url", nullptr, nullptr, nullptr);
    return held;
}

bool uuidText(const std::string& text) {
    return !QUuid::fromString(QString::fromStdString(text)).isNull() && text.size() == 36;
}

// A stored copy's name: the image's own uuid where it is one and free, else a new one; the
// source's extension when it is a plain one.
std::string storedNameFor(const ImportImage& image, const fs::path& imagesDir) {
    std::string extension = image.file.extension().string();
    const bool plain = extension.size() <= 10 &&
                       std::all_of(extension.begin() + (extension.empty() ? 0 : 1), extension.end(),
                                   [](unsigned char c) { return std::isalnum(c); });
    if (!plain || (!extension.empty() && extension[0] != '.')) {
        extension.clear();
    }
    std::string name = uuidText(image.uuid) ? image.uuid + extension : std::string();
    std::error_code ignored;
    if (name.empty() || fs::exists(imagesDir / name, ignored)) {
        name =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + extension;
    }
    return name;
}

// Copies made during an import; removed again unless the import is committed.
class Copies {
public:
    ~Copies() {
        if (!kept_) {
            for (const fs::path& copy : made_) {
                std::error_code ignored;
                fs::remove(copy, ignored);
            }
        }
    }
    void add(fs::path copy) { made_.push_back(std::move(copy)); }
    void keep() { kept_ = true; }

private:
    std::vector<fs::path> made_;
    bool kept_ = false;
};

}  // namespace

StoreResult<ImportBatch> readImportFile(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error) {
        return StoreError{import_reasons::framed(import_reasons::kUnreadable, error.message())};
    }
    if (fs::is_directory(status)) {
        return StoreError{import_reasons::kDirectory};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return StoreError{
            import_reasons::framed(import_reasons::kUnreadable, std::strerror(errno))};
    }
    std::string head(kHeadBytes, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    if (in.bad()) {
        return StoreError{
            import_reasons::framed(import_reasons::kUnreadable, std::strerror(errno))};
    }
    if (head.empty()) {
        return StoreError{import_reasons::kEmpty};
    }
    const std::optional<ImportFormat> format = sniffFormat(head);
    if (!format) {
        return StoreError{import_reasons::kUnknownFormat};
    }
    const std::unique_ptr<ImportReader> reader = makeImportReader(*format);
    if (*format == ImportFormat::backupDatabase) {
        return reader->read(ImportSource{file, {}});
    }
    const uintmax_t size = fs::is_regular_file(status) ? fs::file_size(file, error) : 0;
    if (!error && size > kLargestFile) {
        return StoreError{import_reasons::kTooLarge};
    }
    std::string bytes = std::move(head);
    if (!in.eof()) {
        bytes.reserve(size_t(size));
        char chunk[1 << 16];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            bytes.append(chunk, size_t(in.gcount()));
            if (bytes.size() > kLargestFile) {
                return StoreError{import_reasons::kTooLarge};
            }
        }
        if (in.bad()) {
            return StoreError{
                import_reasons::framed(import_reasons::kUnreadable, std::strerror(errno))};
        }
    }
    return reader->read(ImportSource{file, bytes});
}

StoreResult<ImportCounts> storeImport(DatabaseManager& store, const ImportBatch& batch, Moment now,
                                      bool dryRun) {
    // Every address the file offers, to be matched against the archive in one walk.
    std::unordered_set<std::string> offered;
    for (const ImportGroup& group : batch.groups) {
        for (const ImportTab& tab : group.tabs) {
            offered.insert(tab.url);
        }
    }
    fs::path imagesDir;
    if (!batch.images.empty() && !dryRun) {
        StoreResult<fs::path> folder = store.imagesDir();
        if (!folder) {
            return StoreError{folder.error()};
        }
        imagesDir = folder.value();
    }

    ImportCounts counts;
    Copies copies;
    const StoreStatus written = store.pool().write([&](sqlite3* db) -> StoreStatus {
        counts = {};
        StoreResult<Held> held = heldAmong(db, offered);
        if (!held) {
            return StoreError{held.error()};
        }
        TabRowInserter inserter(db);
        std::string error;
        // Decided in the file's order, so the first of two equal links is the one kept...
        std::vector<std::pair<const ImportGroup*, std::vector<TabRecord>>> plan;
        for (const ImportGroup& group : batch.groups) {
            std::vector<TabRecord> taken;
            for (const ImportTab& tab : group.tabs) {
                if (tab.url.empty() || tab.url.size() > kLongestUrl || !takenScheme(tab.url)) {
                    ++counts.skipped;
                    continue;
                }
                const Moment at = tab.savedAt.value_or(now);
                std::string key = keyOf(tab.url, at);
                const bool already =
                    tab.savedAt ? held->urlsAt.count(key) > 0 : held->urls.count(tab.url) > 0;
                if (already) {
                    ++counts.skipped;
                    continue;
                }
                // The same link twice in one file is one tab.
                held->urlsAt.insert(std::move(key));
                if (!tab.savedAt) {
                    held->urls.insert(tab.url);
                }
                TabRecord record;
                record.url = tab.url;
                record.title = tab.title;
                record.domain = tab.domain.empty() ? domainOf(tab.url) : tab.domain;
                record.faviconURL = tab.faviconURL;
                record.savedAt = at;
                record.sourceBrowser = tab.sourceBrowser.empty() ? "import" : tab.sourceBrowser;
                record.wasBatchSaved = tab.wasBatchSaved;
                taken.push_back(std::move(record));
            }
            if (!taken.empty()) {
                plan.emplace_back(&group, std::move(taken));
            }
        }
        // ...and inserted from the last to the first: tabs that share a moment are listed
        // newest id first, so the file's first tab comes out on top, as it stood in the file.
        for (auto step = plan.rbegin(); step != plan.rend(); ++step) {
            const ImportGroup& group = *step->first;
            std::vector<TabRecord>& taken = step->second;
            if (taken.size() >= 2 || group.namedSession) {
                Moment earliest = taken.front().savedAt;
                for (const TabRecord& tab : taken) {
                    earliest = std::min(earliest, tab.savedAt);
                }
                const std::optional<int64_t> session = startSession(
                    db, group.sessionCreatedAt.value_or(earliest), int64_t(taken.size()), &error);
                if (!session) {
                    return StoreError{"Could not save a session: " + error};
                }
                for (TabRecord& tab : taken) {
                    tab.sessionId = session;
                }
            }
            for (auto tab = taken.rbegin(); tab != taken.rend(); ++tab) {
                if (!inserter.insert(*tab, &error)) {
                    return StoreError{"Could not save a tab: " + error};
                }
                ++counts.tabs;
            }
        }

        std::unordered_set<std::string> uuids;
        {
            SqliteStatement existing(db, "SELECT uuid FROM image_record");
            while (existing.step() == SQLITE_ROW) {
                uuids.insert(existing.textAt(0));
            }
        }
        SqliteStatement insertImage(db,
                                    "INSERT INTO image_record (uuid, originalFilename, "
                                    "storedPath, fileSize, createdAt, thumbnailData) "
                                    "VALUES (?, ?, ?, ?, ?, ?)");
        for (auto image = batch.images.rbegin(); image != batch.images.rend(); ++image) {
            // An image listed without its file cannot be shown: nothing to keep.
            if (image->file.empty() || !uuids.insert(image->uuid).second) {
                continue;
            }
            std::string storedPath = std::string(kImagesFolderName) + "/";
            if (!dryRun) {
                const std::string name = storedNameFor(*image, imagesDir);
                std::error_code copyError;
                if (!fs::copy_file(image->file, imagesDir / name, copyError)) {
                    // A copy broken off half way goes; a file that was there already stays.
                    if (copyError != std::errc::file_exists) {
                        copies.add(imagesDir / name);
                    }
                    return StoreError{"Could not copy the image " + image->file.string() + ": " +
                                      copyError.message()};
                }
                copies.add(imagesDir / name);
                storedPath += name;
            }
            insertImage.reset();
            const bool done =
                insertImage.bind(1, image->uuid) && insertImage.bind(2, image->originalFilename) &&
                insertImage.bind(3, storedPath) && insertImage.bind(4, image->fileSize) &&
                insertImage.bind(5, formatDateText(image->createdAt)) &&
                insertImage.bind(6, image->thumbnailData) && insertImage.run();
            if (!done) {
                return StoreError{std::string("Could not save an image: ") + sqlite3_errmsg(db)};
            }
            ++counts.images;
        }
        if (dryRun) {
            return StoreError{kDryRunDone};
        }
        return {};
    });
    if (!written && written.error() != kDryRunDone) {
        return StoreError{written.error()};
    }
    copies.keep();
    return counts;
}

std::string importSummaryLine(const ImportCounts& counts) {
    return "Imported " + std::to_string(counts.tabs) + " tabs and " +
           std::to_string(counts.images) + " images, skipped " + std::to_string(counts.skipped) +
           ".";
}

}  // namespace grubble
