#include "transfer/GrubbleJsonWriter.h"

#include <nlohmann/json.hpp>

#include "ExportFixture.h"

namespace grubble::testing {
namespace {

using nlohmann::json;

class GrubbleJsonWriterTest : public ExportFixture {
public:
    // Whether contents are given decides two things: with them a file is written below the data
    // directory and its length becomes fileSize, without them no file exists and the size is a
    // fixed 42.
    ImageRecord image(const char* uuid, const char* when, std::string storedPath,
                      std::optional<std::string> contents,
                      std::optional<std::vector<uint8_t>> thumbnail = std::nullopt) {
        if (contents) {
            writeText(store->appSupportDir() / storedPath, *contents);
        }
        ImageRecord record;
        record.uuid = uuid;
        record.originalFilename = std::string("photo ") + uuid + ".png";
        // The path is moved away here, so the file has to be written before this point.
        record.storedPath = std::move(storedPath);
        record.fileSize = contents ? int64_t(contents->size()) : 42;
        record.createdAt = at(when);
        record.thumbnailData = std::move(thumbnail);
        // The returned row carries the id that the trash step needs. If the insert fails, the
        // record comes back without one and the failure is already noted.
        auto inserted = store->insert(record);
        EXPECT_TRUE(inserted) << inserted.error();
        return inserted ? inserted.value() : record;
    }

    json exported(std::optional<std::filesystem::path> file = {}) {
        GrubbleJsonWriter writer;
        const std::string text = written(writer, std::move(file));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        // With exceptions turned off, invalid JSON gives a discarded value, which is why callers
        // check is_discarded() before they read anything.
        return json::parse(text, nullptr, false);
    }
};

TEST_F(GrubbleJsonWriterTest, EveryListedRowWithEveryField) {
    // The middle session will hold nothing but a trashed tab, so it must be missing from the
    // exported sessions.
    const int64_t early = session("2024-03-04 09:00");
    const int64_t onlyDeleted = session("2024-03-04 10:00");
    const int64_t late = session("2024-03-05 12:00");
    TabRecord full;
    full.url = "https://a.org/?q=\"x\"";
    // Quotes, a backslash, a line break, a tab and a non-ASCII letter must all survive escaping
    // and parsing unchanged.
    full.title = "Caf\u00e9 \"&\" \\ \n\t";
    full.domain = "a.org";
    full.faviconURL = "https://a.org/favicon.ico";
    full.savedAt = at("2024-03-05 12:30");
    full.sourceBrowser = "firefox";
    full.wasBatchSaved = true;
    full.sessionId = late;
    // Inserted directly because tab() sets no icon, session flag or other browser, as the second
    // expected tab below shows.
    ASSERT_TRUE(store->insert(full));
    tab("2024-03-04 09:00", "Early", "https://e.org/", early);
    trash(tab("2024-03-04 10:00", "Deleted", "https://d.org/", onlyDeleted));
    tab("2024-03-05 11:00", "Lone", "https://l.org/");

    const json archive = exported();
    ASSERT_FALSE(archive.is_discarded());

    // Keys in the order written.
    GrubbleJsonWriter writer;
    // The order can only be seen in the raw text, since nlohmann's json object sorts its keys when
    // it parses.
    const std::string text = written(writer);
    const auto position = [&](const char* key) {
        return text.find(std::string("\"") + key + "\"");
    };
    EXPECT_LT(position("format"), position("version"));
    EXPECT_LT(position("version"), position("exportedAt"));
    EXPECT_LT(position("exportedAt"), position("sessions"));
    EXPECT_LT(position("sessions"), position("tabs"));
    EXPECT_LT(position("tabs"), position("images"));

    EXPECT_EQ(archive["format"], "grubble-archive");
    EXPECT_EQ(archive["version"], 1);
    EXPECT_EQ(archive["exportedAt"], "2024-03-06 07:00:00.000");
    // Only sessions listed tabs belong to, oldest first.
    EXPECT_EQ(archive["sessions"], json::parse(R"([{"id": )" + std::to_string(early) +
                                               R"(, "createdAt": "2024-03-04 08:00:00.000"},
                              {"id": )" + std::to_string(late) +
                                               R"(, "createdAt": "2024-03-05 11:00:00.000"}])"));
    // Newest first: 12:30, then 11:00, then the tab of the day before. The trashed one is not
    // counted.
    ASSERT_EQ(archive["tabs"].size(), 3u);
    EXPECT_EQ(archive["tabs"][0], (json{{"url", full.url},
                                        {"title", full.title},
                                        {"domain", "a.org"},
                                        {"faviconURL", "https://a.org/favicon.ico"},
                                        {"savedAt", "2024-03-05 11:30:00.000"},
                                        {"sourceBrowser", "firefox"},
                                        {"wasBatchSaved", true},
                                        {"sessionId", late}}));
    // A missing icon and a missing session are written as null; the keys are not left out.
    EXPECT_EQ(archive["tabs"][1], (json{{"url", "https://l.org/"},
                                        {"title", "Lone"},
                                        {"domain", "example.org"},
                                        {"faviconURL", nullptr},
                                        {"savedAt", "2024-03-05 10:00:00.000"},
                                        {"sourceBrowser", "chrome"},
                                        {"wasBatchSaved", false},
                                        {"sessionId", nullptr}}));
    EXPECT_EQ(archive["tabs"][2]["sessionId"], early);
    EXPECT_EQ(archive["images"], json::array());
}

TEST_F(GrubbleJsonWriterTest, ImagesAreCopiedBesideTheFileOrListedWithoutOne) {
    image("OLD", "2024-03-01 10:00", "Images/OLD.png", "old bytes", std::vector<uint8_t>{1, 2, 3});
    image("MISSING", "2024-03-02 10:00", "Images/MISSING.png", std::nullopt,
          std::vector<uint8_t>{1});
    image("OUTSIDE", "2024-03-03 10:00", "../outside.png", std::nullopt,
          std::vector<uint8_t>{1, 2});
    writeText(dir.path() / "outside.png", "not ours");
    image("FOLDER", "2024-03-03 11:00", "Images/Folder.png", std::nullopt);
    std::filesystem::create_directories(store->appSupportDir() / "Images/Folder.png");
    image("A", "2024-03-04 10:00", "Images/a/same.png", "first");
    image("B", "2024-03-04 11:00", "Images/b/same.png", "second");
    DatabaseManager::RowIds deleted;
    deleted.images.push_back(image("GONE", "2024-03-05 10:00", "Images/GONE.png", "x").id.value());
    ASSERT_TRUE(store->moveToTrash(deleted, nowMoment()));

    const std::filesystem::path file = dir.path() / "out" / "My Archive.JSON";
    std::filesystem::create_directories(file.parent_path());
    const json archive = exported(file);
    ASSERT_FALSE(archive.is_discarded());
    ASSERT_EQ(archive["images"].size(), 6u);
    const json& images = archive["images"];

    struct Expected {
        const char* uuid;
        json file;
        json thumbnail;
        const char* source;  // what the copy holds
    };
    const Expected expected[] = {
        {"B", "My Archive-images/same.png", nullptr, "second"},
        {"A", "My Archive-images/same-2.png", nullptr, "first"},  // the same name, kept apart
        {"FOLDER", nullptr, nullptr, nullptr},                    // not a file
        {"OUTSIDE", nullptr, "AQI=", nullptr},                    // out of the data directory
        {"MISSING", nullptr, "AQ==", nullptr},
        {"OLD", "My Archive-images/OLD.png", "AQID", "old bytes"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].uuid);
        EXPECT_EQ(images[i]["uuid"], expected[i].uuid);
        EXPECT_EQ(images[i]["originalFilename"], std::string("photo ") + expected[i].uuid + ".png");
        EXPECT_EQ(images[i]["file"], expected[i].file);
        EXPECT_EQ(images[i]["thumbnail"], expected[i].thumbnail);
        if (expected[i].source) {
            EXPECT_EQ(readText(file.parent_path() / expected[i].file.get<std::string>()),
                      expected[i].source);
        }
    }
    EXPECT_EQ(images[5]["fileSize"], 9);
    EXPECT_EQ(images[5]["createdAt"], "2024-03-01 09:00:00.000");
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(file.parent_path() / "My Archive-images"),
                      std::filesystem::directory_iterator()),
        3);

    // Standard output: the same list, no files.
    const json listed = exported();
    ASSERT_EQ(listed["images"].size(), 6u);
    for (const json& entry : listed["images"]) {
        EXPECT_TRUE(entry["file"].is_null());
    }
    EXPECT_EQ(listed["images"][5]["thumbnail"], "AQID");
}

TEST_F(GrubbleJsonWriterTest, TextThatIsNotUtf8IsReplacedNotFatal) {
    // The bytes ff and fe can never occur in UTF-8, and c3 starts a two-byte character that the
    // text ends before completing. Each bad byte becomes one U+FFFD and the text around it stays.
    tab("2024-03-05 10:00", "bad \xff\xfe title", "https://x.org/\xc3");
    const json archive = exported();
    ASSERT_FALSE(archive.is_discarded());
    EXPECT_EQ(archive["tabs"][0]["title"], "bad \ufffd\ufffd title");
    EXPECT_EQ(archive["tabs"][0]["url"], "https://x.org/\ufffd");
}

TEST(GrubbleJsonWriterFolder, IsTheFileWithoutItsJsonExtensionPlusImages) {
    // Only a .json ending is removed, in either case, while the rest keeps its spelling. Another
    // extension stays in the folder name, and a bare name gives a bare folder.
    const std::pair<const char*, const char*> cases[] = {
        {"/x/archive.json", "/x/archive-images"},
        {"/x/Archive.JSON", "/x/Archive-images"},
        {"/x/archive.txt", "/x/archive.txt-images"},
        {"archive.json", "archive-images"},
    };
    for (const auto& [file, folder] : cases) {
        EXPECT_EQ(GrubbleJsonWriter::imagesFolderFor(file), folder) << file;
    }
}

}  // namespace
}  // namespace grubble::testing
