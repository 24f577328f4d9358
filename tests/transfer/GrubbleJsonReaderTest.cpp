/*
 * Checks the reader of Grubble's own JSON archive at both ends: a full export must come back field
 * by field, and anything inexact must be refused with a precise message. All tests go through
 * readArchive, which passes text and a path to the shared readAs helper. The refusal cases are
 * built from a valid archive with one thing changed, so the message can be tied to that change. A
 * last table holds unusual input that is still accepted.
 */
#include "transfer/GrubbleJsonReader.h"

#include <gtest/gtest.h>

#include "ReaderTesting.h"

namespace grubble {
namespace {

using namespace grubble::testing;

// The path matters because the images' file names are resolved against its folder; most tests are
// content with the default.
StoreResult<ImportBatch> readArchive(std::string_view text,
                                     const std::filesystem::path& path = "/exports/archive.json") {
    return readAs(ImportFormat::grubbleJson, text, path);
}

TEST(GrubbleJsonReaderTest, ReadsEveryFieldOfAnExport) {
    const auto batch =
        readArchive(readerFixture("grubble-archive.json"), "/exports/grubble-archive.json");
    ASSERT_TRUE(batch.ok()) << batch.error();
    // Tabs of one session share a group, and a tab without a session gets a group of its own.
    EXPECT_EQ(urlsByGroup(batch.value()), (GroupUrls{{"https://a.example/", "https://b.example/"},
                                                     {"https://lone.example/"},
                                                     {"https://c.example/"}}));
    const ImportGroup& session = batch->groups[0];
    EXPECT_TRUE(session.namedSession);
    EXPECT_EQ(session.sessionCreatedAt, utc(2024, 3, 5, 14, 0, 0));
    const ImportTab& a = session.tabs[0];
    EXPECT_EQ(a.title, "A ");  // kept as written: the export is lossless
    EXPECT_EQ(a.domain, "a.example");
    EXPECT_EQ(a.faviconURL, "https://a.example/favicon.ico");
    // The last argument is milliseconds: the archive keeps them, so 14:05:09.123 must not be
    // rounded to the second.
    EXPECT_EQ(a.savedAt, utc(2024, 3, 5, 14, 5, 9, 123));
    EXPECT_EQ(a.sourceBrowser, "chrome");
    EXPECT_TRUE(a.wasBatchSaved);
    const ImportGroup& lone = batch->groups[1];
    EXPECT_FALSE(lone.namedSession);
    // A missing icon stays an empty optional and does not become an empty string.
    EXPECT_FALSE(lone.tabs[0].faviconURL);
    EXPECT_FALSE(lone.tabs[0].wasBatchSaved);
    EXPECT_EQ(lone.tabs[0].sourceBrowser, "firefox");
    EXPECT_TRUE(batch->groups[2].namedSession);  // a session of one stays a session
    EXPECT_EQ(batch->groups[2].sessionCreatedAt, utc(2024, 3, 5, 15, 0, 0, 250));

    ASSERT_EQ(batch->images.size(), 2u);
    const ImportImage& cat = batch->images[0];
    EXPECT_EQ(cat.uuid, "0F0E0D0C-0000-4000-8000-000000000001");
    EXPECT_EQ(cat.originalFilename, "cat photo.png");
    // The result is the archive's folder, /exports, joined with the relative path the archive
    // lists.
    EXPECT_EQ(cat.file,
              std::filesystem::path(
                  "/exports/grubble-archive-images/0F0E0D0C-0000-4000-8000-000000000001.png"));
    EXPECT_EQ(cat.fileSize, 1234);
    EXPECT_EQ(cat.createdAt, utc(2024, 3, 5, 16));
    EXPECT_EQ(cat.thumbnailData,
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // An image without a file is still imported, with an empty path. Its missing thumbnail is an
    // empty optional, unlike the thumbnail given as "" in the last test.
    EXPECT_TRUE(batch->images[1].file.empty());
    EXPECT_FALSE(batch->images[1].thumbnailData);
}

// The members are put right after the version, so a non-empty argument must start with a comma. An
// empty one gives the smallest valid archive.
std::string archiveWith(const std::string& members) {
    return R"({"format": "grubble-archive", "version": 1)" + members + "}";
}

TEST(GrubbleJsonReaderTest, RefusesAnythingInexact) {
    // Valid in every field, so a case that changes one of them fails for that reason alone.
    const std::string tab =
        R"({"url": "x:1", "title": "t", "domain": "", "faviconURL": null, "savedAt": "2024-03-05 14:05:09.123", "sourceBrowser": "chrome", "wasBatchSaved": false, "sessionId": null})";
    // Replaces the first match of `from`, which must occur in the tab: otherwise find returns npos
    // and replace throws out_of_range. An empty `to` removes the field.
    const auto withTab = [&](const std::string& from, const std::string& to) {
        std::string changed = tab;
        changed.replace(changed.find(from), from.size(), to);
        return archiveWith(R"(, "tabs": [)" + changed + "]");
    };
    // The required fields are already there and valid; `image` adds the member under test, such as
    // the file or the thumbnail.
    const auto withImage = [](const std::string& image) {
        return archiveWith(
            R"(, "images": [{"uuid": "u", "originalFilename": "f.png", "fileSize": 1, "createdAt": "2024-03-05 14:05:09.123", )" +
            image + "}]");
    };
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // The cases also fix which message wins. Empty text is reported before bad JSON, and a wrong
    // format before any version. Version 2 is called newer, while a missing, zero or textual
    // version shares one message. Items are counted from 1 in the messages, so the first tab is
    // tab 1. The path images/../../x.png goes down one folder and up two, so it ends outside the
    // export although it starts inside.
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"not JSON", "{\"format\": ", "is damaged: it is not valid JSON"},
        {"another format", R"({"format": "other", "version": 1})", "is not a Grubble archive"},
        {"no format", R"({"version": 1})", "is not a Grubble archive"},
        {"a list", R"([{"format": "grubble-archive"}])", "is not a Grubble archive"},
        {"a newer version", R"({"format": "grubble-archive", "version": 2})",
         "was written by a newer Grubble"},
        {"no version", R"({"format": "grubble-archive"})",
         "is not a Grubble archive of a version this Grubble reads"},
        {"version zero", R"({"format": "grubble-archive", "version": 0})",
         "is not a Grubble archive of a version this Grubble reads"},
        {"version as text", R"({"format": "grubble-archive", "version": "1"})",
         "is not a Grubble archive of a version this Grubble reads"},
        {"tabs not a list", archiveWith(R"(, "tabs": {})"), "is damaged: tabs is not a list"},
        {"a tab not an object", archiveWith(R"(, "tabs": [[]])"),
         "is damaged: tab 1 is not an object"},
        {"savedAt missing", withTab(R"("savedAt": "2024-03-05 14:05:09.123", )", ""),
         "is damaged: tab 1 has no valid savedAt"},
        {"savedAt in another form", withTab("2024-03-05 14:05:09.123", "2024-03-05T14:05:09Z"),
         "is damaged: tab 1 has no valid savedAt"},
        {"url not text", withTab(R"("x:1")", "1"),
         "is damaged: tab 1 has a field of the wrong type"},
        {"sessionId as text", withTab(R"("sessionId": null)", R"("sessionId": "3")"),
         "is damaged: tab 1 has a field of the wrong type"},
        {"wasBatchSaved as a number", withTab("false", "0"),
         "is damaged: tab 1 has a field of the wrong type"},
        {"a session without createdAt", archiveWith(R"(, "sessions": [{"id": 1}])"),
         "is damaged: session 1 has no id or no valid createdAt"},
        {"an image file outside, climbing", withImage(R"("file": "../secret.png")"),
         "is damaged: an image file lies outside the export"},
        {"an image file outside, inner climb", withImage(R"("file": "images/../../x.png")"),
         "is damaged: an image file lies outside the export"},
        {"an image file outside, absolute", withImage(R"("file": "/etc/passwd")"),
         "is damaged: an image file lies outside the export"},
        {"a damaged thumbnail", withImage(R"("thumbnail": "iVBORw0KGgo")"),
         "is damaged: image 1 has a damaged thumbnail"},
        {"a thumbnail with a stranger", withImage(R"("thumbnail": "iVBO*w0KGgo=")"),
         "is damaged: image 1 has a damaged thumbnail"},
        {"an image without createdAt", archiveWith(R"(, "images": [{"uuid": "u"}])"),
         "is damaged: image 1 has a field missing or of the wrong type"},
        {"nested deep",
         archiveWith(R"(, "extra": )" + std::string(10000, '[') + std::string(10000, ']')),
         "is damaged: it nests deeper than any such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto batch = readArchive(c.text);
        // Ends the test at a case that was accepted, as there would be no error to read in the
        // next line.
        ASSERT_FALSE(batch.ok());
        EXPECT_EQ(batch.error(), c.error);
    }
}

TEST(GrubbleJsonReaderTest, AcceptsWhatItCanReadExactly) {
    struct Case {
        const char* name;
        std::string text;
        size_t groups;
        size_t images;
    };
    // Unknown keys are skipped, which leaves room for additions within the same version. In the
    // third case the tab of session 4 makes a group though no such session is listed, and the tab
    // with an empty URL is dropped, so there is one group and not two.
    const Case cases[] = {
        {"nothing in it", archiveWith(""), 0, 0},
        {"empty lists and unknown keys",
         archiveWith(R"(, "sessions": [], "tabs": [], "images": [], "future": {"x": [1]})"), 0, 0},
        {"a tab of a session not listed, and one without URL",
         archiveWith(
             R"(, "tabs": [{"url": "x:1", "savedAt": "2024-03-05 14:05:09.123", "sessionId": 4}, {"url": "", "savedAt": "2024-03-05 14:05:09.123"}])"),
         1, 0},
        {"an image in a sub-folder, thumbnail empty",
         archiveWith(
             R"(, "images": [{"uuid": "u", "originalFilename": "f", "file": "a/./b.png", "fileSize": 0, "createdAt": "2024-03-05 14:05:09.123", "thumbnail": ""}])"),
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare file name has no folder, so image paths must come out just as the archive gives
        // them.
        const auto batch = readArchive(c.text, "relative.json");
        ASSERT_TRUE(batch.ok()) << batch.error();
        EXPECT_EQ(batch->groups.size(), c.groups);
        EXPECT_EQ(batch->images.size(), c.images);
        // One case here yields a group, the one with the unlisted session. It stays a session, but
        // nothing tells when it was created.
        if (!batch->groups.empty()) {
            EXPECT_TRUE(batch->groups[0].namedSession);
            EXPECT_FALSE(batch->groups[0].sessionCreatedAt);
        }
        if (!batch->images.empty()) {
            // Paths compare part by part without being simplified, so a/./b.png differs from
            // a/b.png: the reader must allow the dot and keep it.
            EXPECT_EQ(batch->images[0].file, std::filesystem::path("a/./b.png"));
            // A thumbnail given as empty text is present with no bytes, which is not the same as
            // having none.
            EXPECT_EQ(batch->images[0].thumbnailData, std::vector<uint8_t>{});
        }
    }
}

}  // namespace
}  // namespace grubble
