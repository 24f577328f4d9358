/*
 * Runs exportArchive against a real archive in a temp directory and looks at what it leaves on
 * disk: the file, its mode, links, the images folder and any stray temporary names. The text
 * itself is compared with what the fixture gets from the format's writer directly. Failures are
 * provoked with a broken stream, a file size limit and targets that cannot be written, and the
 * error text is checked word for word.
 */
#include "transfer/Exporter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "ExportFixture.h"
#include "shared/SessionRule.h"

namespace grubble::testing {
namespace {

namespace fs = std::filesystem;

class ExporterTest : public ExportFixture {
public:
    // The moment, zone and locale are the ones ExportFixture::written uses. They must stay the
    // same, or the comparisons of exported text with the writer's own output would fail on dates
    // alone.
    ExportRequest request(ExportFormat format, std::optional<fs::path> file = {}) {
        return {format, std::move(file), at("2024-03-06 08:00"), zone, locale};
    }

    // For exports to a file: the stream is required by the call but its content is dropped. All
    // callers here pass a file.
    StoreResult<ExportSummary> run(ExportFormat format, std::optional<fs::path> file = {}) {
        std::ostringstream ignored;
        return exportArchive(*store, request(format, std::move(file)), ignored);
    }

    // An image needs both parts: the file under the support folder and a row whose storedPath is
    // relative to that folder. The file comes first, so the row never points at nothing.
    void imageWithFile(const char* uuid, const std::string& contents) {
        writeText(store->appSupportDir() / "Images" / (std::string(uuid) + ".png"), contents);
        ImageRecord record;
        record.uuid = uuid;
        record.storedPath = std::string("Images/") + uuid + ".png";
        record.fileSize = int64_t(contents.size());
        record.createdAt = at("2024-03-05 09:00");
        ASSERT_TRUE(store->insert(record));
    }

    // Every name in `folder`, hidden ones too.
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
};

TEST_F(ExporterTest, StandardOutputGetsWhatTheWriterWritesAndTheCounts) {
    twoDays();
    imageWithFile("IMG", "png");
    for (const ExportFormat format :
         {ExportFormat::grubble, ExportFormat::html, ExportFormat::markdown, ExportFormat::onetab,
          ExportFormat::csv}) {
        std::ostringstream out;
        const auto summary = exportArchive(*store, request(format), out);
        ASSERT_TRUE(summary) << summary.error();
        EXPECT_EQ(out.str(), written(format));
        // twoDays adds one tab on Mar 4 and six on Mar 5: two in the older session, one lone and
        // three in the newer session.
        EXPECT_EQ(summary->tabs, 7);
        // Only Grubble's own format lists images.
        EXPECT_EQ(summary->images, format == ExportFormat::grubble ? 1 : 0);
    }
    std::ostringstream broken;
    // With badbit set, everything written to the stream fails, which stands for a closed or full
    // output.
    broken.setstate(std::ios::badbit);
    const auto failed = exportArchive(*store, request(ExportFormat::csv), broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "cannot write standard output");
}

TEST_F(ExporterTest, AFileIsReplacedWholeKeepingItsModeAndLinks) {
    twoDays();
    const fs::path folder = dir.path() / "out";
    const fs::path file = folder / "tabs.csv";
    writeText(file, "old");
    ::chmod(file.c_str(), 0640);
    const fs::path link = folder / "link.md";
    writeText(folder / "real.md", "old");
    // The target is relative to the folder of the link, so this points at out/real.md.
    fs::create_symlink("real.md", link);

    ASSERT_TRUE(run(ExportFormat::csv, file));
    ASSERT_TRUE(run(ExportFormat::markdown, link));
    EXPECT_EQ(readText(file), written(ExportFormat::csv));
    // 0640 was set before the export, so the replacement must carry over the old file's mode and
    // not take the umask's.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Exporting to a link must change the file it points at; putting a new file in place of the
    // link would leave real.md with its old text.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readText(folder / "real.md"), written(ExportFormat::markdown));

    // A new file gets the mode the umask gives, not the temporary file's owner-only one.
    const mode_t before = ::umask(022);
    // With a umask of 022 a new file comes out as 0644. The mask belongs to the whole process, so
    // it is put back before anything is checked.
    ASSERT_TRUE(run(ExportFormat::html, folder / "new.html"));
    ::umask(before);
    EXPECT_EQ(fs::status(folder / "new.html").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // The full listing also proves that no temporary file is left next to the targets.
    EXPECT_EQ(names(folder), (std::set<std::string>{"tabs.csv", "link.md", "real.md", "new.html"}));
}

// A write that fails half way (the file size limit stands in for a full disk) leaves the old
// file and images folder exactly as they were, and nothing temporary behind.
TEST_F(ExporterTest, AFailedWriteLeavesTheOldFilesAndNoTemporaryOnes) {
    const fs::path folder = dir.path() / "out";
    writeText(folder / "a.json", "old json");
    writeText(folder / "a-images" / "OLD.png", "old image");
    writeText(folder / "a.csv", "old csv");
    const auto manyTabs = [this] {
        // The titles alone make 400 times 100 bytes, about 40,000, so the output passes the 16 KiB
        // limit set below in either format.
        for (int i = 0; i < 400; ++i) {
            tab("2024-03-05 10:00", std::string(100, 'x'), "https://x.org/" + std::to_string(i));
        }
        imageWithFile("IMG", "png");
    };
    // Here the JSON stays small and the 64 KiB image is what breaks the limit. The old a.json must
    // survive all the same.
    const auto bigImage = [this] { imageWithFile("BIG", std::string(64 * 1024, 'i')); };

    struct Failing {
        const char* name;
        std::function<void()> build;
        ExportFormat format;
        fs::path file;
        fs::path failed;  // what the error names
    };
    const Failing cases[] = {
        {"the file", manyTabs, ExportFormat::grubble, folder / "a.json", folder / "a.json"},
        {"a text format", manyTabs, ExportFormat::csv, folder / "a.csv", folder / "a.csv"},
        {"an image's copy", bigImage, ExportFormat::grubble, folder / "a.json",
         folder / "a-images" / "BIG.png"},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the archive is new for each case. The out folder is shared, so damage done by one
        // case would also show in the next.
        freshArchive();
        c.build();
        // The reader connection is opened before the limit, as it writes to its own files.
        ASSERT_TRUE(store->listedCount());

        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        rlimit small = saved;
        small.rlim_cur = 16 * 1024;
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write
        // fails with EFBIG instead, whose text is "File too large".
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto result = run(c.format, c.file);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The limit and the handler are restored before the first assertion, because a failed
        // ASSERT returns at once and would leave them in force for later tests.
        std::signal(SIGXFSZ, previous);

        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cannot write " + c.failed.string() + ": File too large");
        EXPECT_EQ(readText(folder / "a.json"), "old json");
        EXPECT_EQ(readText(folder / "a.csv"), "old csv");
        EXPECT_EQ(names(folder), (std::set<std::string>{"a.json", "a-images", "a.csv"}));
        EXPECT_EQ(names(folder / "a-images"), std::set<std::string>{"OLD.png"});
    }
}

TEST_F(ExporterTest, WhyAFileCannotBeWritten) {
    tab("2024-03-05 10:00", "a", "https://a.org/");
    const fs::path folder = dir.path() / "out";
    fs::create_directories(folder / "taken.csv");
    const std::pair<fs::path, const char*> cases[] = {
        {folder / "missing" / "a.csv", "No such file or directory"},
        {folder / "taken.csv", "Is a directory"},
        // A device is written straight into: its errors are the write's own.
        {"/dev/full", "No space left on device"},
    };
    for (const auto& [file, reason] : cases) {
        if (!fs::exists(file.parent_path())) {
            continue;
        }
        const auto result = run(ExportFormat::csv, file);
        ASSERT_FALSE(result) << file;
        EXPECT_EQ(result.error(), "cannot write " + file.string() + ": " + reason);
    }
    // The directory in the way is still there and no temporary file was left beside it.
    EXPECT_EQ(names(folder), std::set<std::string>{"taken.csv"});
}

TEST_F(ExporterTest, TheImagesFolderIsReplacedWithTheFile) {
    imageWithFile("A", "first");
    const fs::path folder = dir.path() / "out";
    fs::create_directories(folder);
    const fs::path file = folder / "archive.json";

    auto summary = run(ExportFormat::grubble, file);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->images, 1);
    EXPECT_EQ(readText(folder / "archive-images" / "A.png"), "first");
    // The umask can only be read by setting it, so it is set to zero and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The folder must get the mode a plain mkdir would give, for example 0755 with a umask of 022.
    EXPECT_EQ(fs::status(folder / "archive-images").permissions(), fs::perms(0777 & ~mask));
    const auto archive = nlohmann::json::parse(readText(file));
    // The path in the archive is relative to the JSON file, so the file and its folder can be
    // moved together.
    EXPECT_EQ(archive["images"][0]["file"], "archive-images/A.png");

    // The next export's folder holds what it lists, and only that.
    DatabaseManager::RowIds deleted;
    // Row ids count up from 1 in the fresh archive: image A has id 1, and B, added below, gets id
    // 2.
    deleted.images.push_back(1);
    ASSERT_TRUE(store->moveToTrash(deleted, nowMoment()));
    imageWithFile("B", "second");
    ASSERT_TRUE(run(ExportFormat::grubble, file));
    EXPECT_EQ(names(folder / "archive-images"), std::set<std::string>{"B.png"});
    EXPECT_EQ(names(folder), (std::set<std::string>{"archive.json", "archive-images"}));

    // With no image files there is no folder.
    deleted.images = {2};
    ASSERT_TRUE(store->moveToTrash(deleted, nowMoment()));
    ASSERT_TRUE(run(ExportFormat::grubble, file));
    EXPECT_EQ(names(folder), std::set<std::string>{"archive.json"});

    // Other formats leave a folder of that name alone.
    writeText(folder / "archive-images" / "mine.txt", "mine");
    ASSERT_TRUE(run(ExportFormat::csv, folder / "archive.csv"));
    EXPECT_EQ(names(folder / "archive-images"), std::set<std::string>{"mine.txt"});
}

TEST_F(ExporterTest, ALargeArchiveIsStreamedWhole) {
    constexpr int kTabs = 20000;
    // All rows go in through one write call, which avoids a separate trip through the pool for
    // each of the 20,000 tabs.
    ASSERT_TRUE(store->pool().write([&](sqlite3* db) -> StoreStatus {
        const Moment start = at("2024-01-01 00:00");
        for (int i = 0; i < kTabs; ++i) {
            TabRecord record;
            record.url = "https://x.org/" + std::to_string(i);
            record.title = "Tab " + std::to_string(i);
            record.savedAt = start + std::chrono::minutes(i);
            std::string error;
            if (!insertTabRow(db, record, &error)) {
                return StoreError{error};
            }
        }
        return {};
    }));
    const fs::path file = dir.path() / "all.csv";
    const auto summary = run(ExportFormat::csv, file);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->tabs, kTabs);
    const std::string text = readText(file);
    // One line for the header and one for each tab; the titles and URLs hold no line breaks that
    // would add to the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kTabs + 1);
    // Tab 19999 is 13 days, 21 hours and 19 minutes after the start. Midnight in Berlin is 23:00
    // UTC the day before, so the CSV shows 2024-01-14 20:19 in UTC.
    EXPECT_NE(text.find("\r\n2024-01-14 20:19:00.000,Tab 19999,"), std::string::npos);

    const auto grubbleJson = run(ExportFormat::grubble, dir.path() / "all.json");
    ASSERT_TRUE(grubbleJson) << grubbleJson.error();
    // Parsing the file back shows that the streamed JSON is closed properly as well as complete.
    EXPECT_EQ(nlohmann::json::parse(readText(dir.path() / "all.json"))["tabs"].size(),
              size_t(kTabs));
}

}  // namespace
}  // namespace grubble::testing
