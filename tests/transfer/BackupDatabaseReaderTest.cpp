/*
 * Checks the import reader for backup databases against real SQLite files made in a temporary
 * folder. SetUp builds one archive through DatabaseManager, and expectTheArchive holds what must
 * come back for it, so a backup copy, the app's own file and a copy in a read-only folder all have
 * to give the same batch. The old and the broken files are made in their own tests, by raw SQL or
 * by writing bytes, because the store would not produce them.
 */
#include "transfer/BackupDatabaseReader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "ReaderTesting.h"
#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"

namespace grubble {
namespace {

using namespace grubble::testing;
namespace fs = std::filesystem;

// The reader comes from the factory, so the choice of reader by format is exercised as well. The
// result is returned unchecked, which lets the refusal cases look at the error.
StoreResult<ImportBatch> readDatabase(const fs::path& file) {
    return makeImportReader(ImportFormat::backupDatabase)->read(ImportSource{file, {}});
}

// Uses a connection of its own, opened and closed within the call. sqlite3_open creates a file
// that is not there yet, which is how the tests below make new databases. A failed ASSERT leaves
// only this function; the calling test goes on.
void run(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string error;
    EXPECT_TRUE(execute(db, sql.c_str(), &error)) << error;
    sqlite3_close(db);
}

// The time and the session are parameters because they decide order and grouping. The icon and the
// batch mark stay unset, as the older tab of session 5 must come back without them.
TabRecord tab(const std::string& url, Moment savedAt, std::optional<int64_t> session) {
    TabRecord record;
    record.url = url;
    record.title = "Title of " + url;
    record.domain = "example.com";
    record.savedAt = savedAt;
    record.sourceBrowser = "firefox";
    record.sessionId = session;
    return record;
}

// An archive as the app keeps it: two sessions, lone tabs, images, and a trash; closed again.
class BackupDatabaseReaderTest : public ::testing::Test {
protected:
    // The store is opened first because the SQL below needs its tables. It is a local, so it is
    // closed before a test body starts to read.
    void SetUp() override {
        file_ = dir_.path() / kDatabaseFileName;
        auto opened = DatabaseManager::open(dir_.path(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened.ok()) << opened.error();
        auto& db = *opened.value();
        // Fixed ids let the tabs below name sessions 5 and 6. The half second in the second date
        // shows whether milliseconds survive the reading.
        run(file_,
            "INSERT INTO session_record (id, createdAt, tabCount) VALUES "
            "(5, '2024-03-05 14:00:00.000', 2), (6, '2024-03-05 16:00:00.500', 1)");
        // The offsets make sessions and time overlap: session 5 has tabs at 14:01 and 14:40, and a
        // lone tab of 14:30 falls between them. Placed by its newest tab the session comes before
        // that lone tab; placed by its oldest it would come after.
        const Moment base = utc(2024, 3, 5, 14);
        ASSERT_TRUE(db.insert(tab("https://s5-old.example/", base + std::chrono::minutes(1), 5)));
        ASSERT_TRUE(
            db.insert(tab("https://lone-old.example/", base + std::chrono::minutes(30), {})));
        auto s5new = tab("https://s5-new.example/", base + std::chrono::minutes(40), 5);
        s5new.faviconURL = "https://s5-new.example/icon.png";
        s5new.wasBatchSaved = true;
        ASSERT_TRUE(db.insert(s5new));
        ASSERT_TRUE(db.insert(tab("https://s6.example/", base + std::chrono::hours(2), 6)));
        ASSERT_TRUE(db.insert(tab("https://lone-new.example/", base + std::chrono::hours(3), {})));
        // Saved at 18:00, later than the other tabs, so it would show up as the first group if the
        // trash were read.
        auto trashed = db.insert(tab("https://trashed.example/", base + std::chrono::hours(4), {}));
        ASSERT_TRUE(trashed);

        ImageRecord image;
        image.uuid = "AAAA";
        image.originalFilename = "cat.png";
        image.storedPath = "Images/AAAA.png";
        image.fileSize = 42;
        image.createdAt = base;
        // The zero at the end would be lost if the blob were read as a C string instead of by its
        // length.
        image.thumbnailData = std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0};
        ASSERT_TRUE(db.insert(image));
        // The same record is changed and inserted again. This one is an hour newer than the cat,
        // so it must be listed first, and its stored path climbs out of the archive's folder.
        image.uuid = "BBBB";
        image.storedPath = "../../etc/passwd";
        image.createdAt = base + std::chrono::hours(1);
        image.thumbnailData.reset();
        ASSERT_TRUE(db.insert(image));
        image.uuid = "CCCC";
        image.storedPath = "Images/CCCC.png";
        auto trashedImage = db.insert(image);
        ASSERT_TRUE(trashedImage);
        ASSERT_TRUE(db.moveToTrash({{*trashed->id}, {*trashedImage->id}}, nowMoment()));
    }

    // `folder` is where the database file that was read lies: image paths are resolved against it,
    // not against the folder the archive was first made in.
    void expectTheArchive(const StoreResult<ImportBatch>& batch, const fs::path& folder) {
        ASSERT_TRUE(batch.ok()) << batch.error();
        // Newest first; a session where its newest tab stands; the trash left out.
        EXPECT_EQ(urlsByGroup(batch.value()),
                  (GroupUrls{{"https://lone-new.example/"},
                             {"https://s6.example/"},
                             {"https://s5-new.example/", "https://s5-old.example/"},
                             {"https://lone-old.example/"}}));
        const ImportGroup& s5 = batch->groups[2];
        EXPECT_TRUE(s5.namedSession);
        // The session's own date from its row, not the time of a tab: its earliest tab is from
        // 14:01.
        EXPECT_EQ(s5.sessionCreatedAt, utc(2024, 3, 5, 14));
        EXPECT_EQ(batch->groups[1].sessionCreatedAt, utc(2024, 3, 5, 16, 0, 0, 500));
        EXPECT_FALSE(batch->groups[0].namedSession);
        const ImportTab& newest = s5.tabs[0];
        EXPECT_EQ(newest.title, "Title of https://s5-new.example/");
        EXPECT_EQ(newest.domain, "example.com");
        EXPECT_EQ(newest.faviconURL, "https://s5-new.example/icon.png");
        EXPECT_EQ(newest.savedAt, utc(2024, 3, 5, 14, 40));
        EXPECT_EQ(newest.sourceBrowser, "firefox");
        EXPECT_TRUE(newest.wasBatchSaved);
        EXPECT_FALSE(s5.tabs[1].faviconURL);
        EXPECT_FALSE(s5.tabs[1].wasBatchSaved);

        // Three images were inserted and CCCC went to the trash. BBBB, from 15:00, precedes AAAA,
        // from 14:00.
        ASSERT_EQ(batch->images.size(), 2u);
        EXPECT_EQ(batch->images[0].uuid, "BBBB");
        EXPECT_TRUE(batch->images[0].file.empty());  // its path would leave the backup
        EXPECT_FALSE(batch->images[0].thumbnailData);
        const ImportImage& cat = batch->images[1];
        EXPECT_EQ(cat.file, folder / "Images/AAAA.png");
        EXPECT_EQ(cat.originalFilename, "cat.png");
        EXPECT_EQ(cat.fileSize, 42);
        EXPECT_EQ(cat.createdAt, utc(2024, 3, 5, 14));
        EXPECT_EQ(cat.thumbnailData, (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0}));
    }

    TempDir dir_;
    fs::path file_;
};

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(BackupDatabaseReaderTest, ReadsABackupCopyWithoutChangingIt) {
    const fs::path backup = dir_.path() / "Backups" / "2024-03-06_09-00-00";
    fs::create_directories(backup);
    // VACUUM INTO writes the whole database to one new file. It refuses a target that already has
    // content, so the folder is a fresh one.
    run(file_, "VACUUM INTO '" + (backup / kDatabaseFileName).string() + "'");
    const fs::path copy = backup / kDatabaseFileName;
    const std::string before = contentOf(copy);
    const auto modified = fs::last_write_time(copy);

    expectTheArchive(readDatabase(copy), backup);

    EXPECT_EQ(contentOf(copy), before);
    EXPECT_EQ(fs::last_write_time(copy), modified);
    // One entry means only the copy itself: a -wal, -shm or -journal file left by the reader would
    // raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(backup), fs::directory_iterator()), 1);
}

TEST_F(BackupDatabaseReaderTest, ReadsTheLiveFileAndOneInAFolderItCannotWrite) {
    expectTheArchive(readDatabase(file_), dir_.path());

    // A WAL database whose folder is read-only: SQLite cannot make its -shm there.
    const fs::path locked = dir_.path() / "locked";
    fs::create_directories(locked);
    fs::copy_file(file_, locked / kDatabaseFileName);
    run(locked / kDatabaseFileName, "PRAGMA journal_mode = WAL");
    // Without these two the reader finds no shared memory file to reuse and could not create one.
    // The main file still says WAL, since SQLite keeps that mode in its header.
    fs::remove(locked / "grubble.sqlite-wal");
    fs::remove(locked / "grubble.sqlite-shm");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto batch = readDatabase(locked / kDatabaseFileName);
    // Write access comes back before anything is checked, so the folder can be emptied however the
    // checks end.
    fs::permissions(locked, fs::perms::owner_all);
    expectTheArchive(batch, locked);
}

TEST_F(BackupDatabaseReaderTest, ReadsAFileFromBeforeTheTrash) {
    // The first schema: no deletedAt, no images table, and dates in their early form.
    const fs::path old = dir_.path() / "old.sqlite";
    // Three tabs go in and two come out: the one with an empty url is dropped. None has a session,
    // so each is a group of its own.
    run(old,
        "CREATE TABLE session_record (id INTEGER PRIMARY KEY AUTOINCREMENT, createdAt DATETIME "
        "NOT NULL, tabCount INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE tab_record (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL, "
        "title TEXT NOT NULL, domain TEXT NOT NULL, faviconURL TEXT, savedAt DATETIME NOT "
        "NULL, sourceBrowser TEXT NOT NULL DEFAULT 'chrome', wasBatchSaved BOOLEAN NOT NULL "
        "DEFAULT 0, sessionId INTEGER REFERENCES session_record(id));"
        "INSERT INTO tab_record (url, title, domain, savedAt) VALUES "
        "('https://a.example/', 'A', 'a.example', '2024-03-05T14:05:09Z'), "
        "('', 'no url', '', '2024-03-05T15:05:09Z'), "
        "('https://b.example/', 'B', 'b.example', 'garbage');");
    const auto batch = readDatabase(old);
    ASSERT_TRUE(batch.ok()) << batch.error();
    // In the file's own order: the text "garbage" sorts after any date.
    EXPECT_EQ(urlsByGroup(batch.value()),
              (GroupUrls{{"https://b.example/"}, {"https://a.example/"}}));
    // A date that cannot be read costs the tab its time, not its place in the import.
    EXPECT_FALSE(batch->groups[0].tabs[0].savedAt);
    EXPECT_EQ(batch->groups[1].tabs[0].savedAt, utc(2024, 3, 5, 14, 5, 9));
    EXPECT_TRUE(batch->images.empty());
}

TEST_F(BackupDatabaseReaderTest, RefusesWhatIsNotAReadableGrubbleDatabase) {
    const fs::path text = dir_.path() / "notes.txt";
    // The first 15 characters match SQLite's file header, which has a zero byte next where this
    // has a space. A check of the visible text alone would take the file for a database.
    std::ofstream(text) << "SQLite format 3 is what this is not\n";
    const fs::path empty = dir_.path() / "empty.sqlite";
    // The braces matter: with parentheses this would declare a stream named `empty` and create no
    // file.
    std::ofstream{empty};
    const fs::path other = dir_.path() / "other.sqlite";
    run(other, "CREATE TABLE something (x)");
    const fs::path damagedCopy = dir_.path() / "damaged.sqlite";
    run(file_, "VACUUM INTO '" + damagedCopy.string() + "'");
    {
        // Scribble over the pages after the schema's.
        std::string bytes = contentOf(damagedCopy);
        ASSERT_GT(bytes.size(), 8192u);
        // With pages of 4096 bytes, page 1 with the header and the schema stays whole, so the
        // tables can still be found and the damage is met further on. Bytes 4104, 4111, 4118 and
        // so on are overwritten.
        for (size_t i = 4096 + 8; i < bytes.size(); i += 7) {
            bytes[i] = static_cast<char>(0xA5);
        }
        std::ofstream(damagedCopy, std::ios::binary | std::ios::trunc) << bytes;
    }
    // A schema that would run something as it is read: a view in place of a table.
    const fs::path viewing = dir_.path() / "view.sqlite";
    // The view counts up from 1 without a limit, so a reader that scanned session_record would not
    // come back. Its column names are those of a real session table, so a check of names alone
    // would not notice.
    run(viewing,
        "CREATE TABLE tab_record (id INTEGER PRIMARY KEY, url TEXT, title TEXT, "
        "domain TEXT, faviconURL TEXT, savedAt TEXT, sourceBrowser TEXT, "
        "wasBatchSaved INTEGER, sessionId INTEGER);"
        "INSERT INTO tab_record VALUES (1, 'https://a.example/', 'A', 'a.example', NULL, "
        "'2024-03-05 14:05:09.000', 'chrome', 0, NULL);"
        "CREATE VIEW session_record AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
        "SELECT i + 1 FROM n) SELECT i AS id, '2024-03-05 14:05:09.000' AS createdAt "
        "FROM n;");
    struct Case {
        const char* name;
        fs::path file;
        // Only the start is compared, because the message for damage goes on with a detail after
        // the colon.
        const char* error;  // the start of it
    };
    {
        // Never read, so its endless rows cost nothing: the tab comes without a session.
        const auto batch = readDatabase(viewing);
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(urlsByGroup(batch.value()), (GroupUrls{{"https://a.example/"}}));
        EXPECT_FALSE(batch->groups[0].namedSession);
    }
    const Case cases[] = {
        {"a folder", dir_.path(), "is a folder, not a file"},
        {"no such file", dir_.path() / "missing.sqlite", "does not exist"},
        {"an empty file", empty, "is empty"},
        {"a text file", text, "is not a Grubble database"},
        {"another program's database", other, "is not a Grubble database"},
        {"a damaged database", damagedCopy, "is damaged: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readDatabase(c.file);
        ASSERT_FALSE(batch.ok());
        EXPECT_TRUE(batch.error().starts_with(c.error)) << batch.error();
    }
    // Opening a missing path with SQLite's defaults would create it, so the refusal must not leave
    // a file behind.
    EXPECT_FALSE(fs::exists(dir_.path() / "missing.sqlite"));
}

}  // namespace
}  // namespace grubble
