#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>

#include "ArchiveFixture.h"
#include "NotificationCenter.h"

namespace grubble::testing {
namespace {

// "03-05: s-7-12[12,11,10] t-5 ic[3,2] | 03-04: …", days newest first.
std::string describe(const std::vector<DaySection>& sections, const QTimeZone& zone) {
    std::string out;
    for (const DaySection& section : sections) {
        if (!out.empty()) {
            out += " | ";
        }
        out += QDateTime::fromMSecsSinceEpoch(section.day.time_since_epoch().count(), zone)
                   .toString(QStringLiteral("MM-dd"))
                   .toStdString() +
               ":";
        for (const DayItem& item : section.items) {
            out += " ";
            if (const SessionRun* run = item.session()) {
                out += run->id + "[";
                for (size_t i = 0; i < run->tabs.size(); ++i) {
                    out += (i ? "," : "") + std::to_string(*run->tabs[i].id);
                }
                out += "]";
            } else if (const ImageCluster* cluster = item.imageCluster()) {
                out += "ic[";
                for (size_t i = 0; i < cluster->images.size(); ++i) {
                    out += (i ? "," : "") + std::to_string(*cluster->images[i].id);
                }
                out += "]";
            } else {
                out += item.id();
            }
        }
    }
    return out;
}

struct TabRow {
    int64_t id;
    std::optional<int64_t> session;
    const char* when;
};
struct ImageRow {
    int64_t id;
    const char* when;
};
struct GroupingCase {
    const char* name;
    std::vector<TabRow> tabs;
    std::vector<ImageRow> images;
    std::string expected;
};

class ArchiveGroupingTest : public ArchiveFixture,
                            public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(ArchiveGroupingTest, GroupsByDaySessionRunAndImages) {
    for (const TabRow& row : GetParam().tabs) {
        tab(row.id, row.session, row.when);
    }
    for (const ImageRow& row : GetParam().images) {
        image(row.id, row.when);
    }
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveGroupingTest,
    ::testing::Values(GroupingCase{"Empty", {}, {}, ""},
                      GroupingCase{"ThreeTabsOfOneSession",
                                   {{10, 7, "2026-03-05 10:00"},
                                    {11, 7, "2026-03-05 10:01"},
                                    {12, 7, "2026-03-05 10:02"}},
                                   {},
                                   "03-05: s-7-12[12,11,10]"},
                      GroupingCase{"SessionInterruptedByTabWithout",
                                   {{3, 7, "2026-03-05 10:02"},
                                    {2, std::nullopt, "2026-03-05 10:01"},
                                    {1, 7, "2026-03-05 10:00"}},
                                   {},
                                   "03-05: t-3 t-2 t-1"},
                      GroupingCase{"TwoRunsOfOneSessionAroundAnother",
                                   {{5, 7, "2026-03-05 10:05"},
                                    {4, 7, "2026-03-05 10:04"},
                                    {3, 9, "2026-03-05 10:03"},
                                    {2, 7, "2026-03-05 10:02"},
                                    {1, 7, "2026-03-05 10:01"}},
                                   {},
                                   "03-05: s-7-5[5,4] t-3 s-7-2[2,1]"},
                      GroupingCase{"SessionAcrossMidnight",
                                   {{1, 7, "2026-03-04 23:59"}, {2, 7, "2026-03-05 00:01"}},
                                   {},
                                   "03-05: t-2 | 03-04: t-1"},
                      GroupingCase{"ImageOnlyDay",
                                   {{1, std::nullopt, "2026-03-05 09:00"}},
                                   {{1, "2026-03-04 08:00"}, {2, "2026-03-04 20:00"}},
                                   "03-05: t-1 | 03-04: ic[2,1]"},
                      GroupingCase{"ClusterFirstWhenNewest",
                                   {{1, std::nullopt, "2026-03-05 09:00"}},
                                   {{1, "2026-03-05 07:00"}, {2, "2026-03-05 10:00"}},
                                   "03-05: ic[2,1] t-1"},
                      GroupingCase{"TabBeforeClusterOnATie",
                                   {{1, std::nullopt, "2026-03-05 10:00"}},
                                   {{1, "2026-03-05 10:00"}},
                                   "03-05: t-1 ic[1]"},
                      GroupingCase{"SameMomentLargerIdFirst",
                                   {{1, 7, "2026-03-05 10:00"},
                                    {2, 7, "2026-03-05 10:00"},
                                    {3, std::nullopt, "2026-03-05 10:00"}},
                                   {},
                                   "03-05: t-3 s-7-2[2,1]"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArchiveFixture, IdentifiersCountTheDayStartInSeconds) {
    tab(1187, 42, "2026-03-05 10:00");
    tab(1186, 42, "2026-03-05 09:59");
    image(3, "2026-03-05 08:00");
    model->load();
    ASSERT_EQ(model->sections().size(), 1u);
    const DaySection& day = model->sections().front();
    // 2026-03-05 00:00 in Berlin is 2026-03-04 23:00 UTC.
    EXPECT_EQ(day.id, "d-1772665200");
    EXPECT_EQ(day.items[0].id(), "s-42-1187");
    EXPECT_EQ(day.items[1].id(), "ic-1772665200");
    EXPECT_EQ(model->totalCount(), 3);
}

TEST_F(ArchiveFixture, OnlyTheNewestHundredOfEachAreLoaded) {
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
        "INSERT INTO tab_record (id, url, title, domain, savedAt, sourceBrowser, wasBatchSaved) "
        "SELECT i, 'https://a/' || i, 'T' || i, 'a', "
        "strftime('%Y-%m-%d %H:%M:%f', '2026-03-05 10:00:00', '-' || (150 - i) || ' seconds'), "
        "'chrome', 0 FROM n");
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
        "INSERT INTO image_record (id, uuid, originalFilename, storedPath, fileSize, createdAt) "
        "SELECT i, 'U' || i, 'p.png', 'Images/p.png', 1, "
        "strftime('%Y-%m-%d %H:%M:%f', '2026-03-05 09:00:00', '-' || (120 - i) || ' seconds') "
        "FROM n");
    model->load();
    EXPECT_EQ(model->totalCount(), 200);
    ASSERT_EQ(model->sections().size(), 1u);
    const auto& items = model->sections().front().items;
    EXPECT_EQ(items.front().id(), "t-150");
    EXPECT_EQ(items[99].id(), "t-51");
    ASSERT_NE(items.back().imageCluster(), nullptr);
    EXPECT_EQ(*items.back().imageCluster()->images.back().id, 21);
}

TEST_F(ArchiveFixture, AChangedTimeZoneRegroupsOnTheNextLoad) {
    // 23:30 in Berlin on the 4th is already the 5th in Tokyo.
    tab(1, std::nullopt, "2026-03-04 23:30");
    tab(2, std::nullopt, "2026-03-04 12:00");
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), "03-04: t-1 t-2");
    const std::string berlinId = model->sections().front().id;

    zone = QTimeZone(QByteArrayLiteral("Asia/Tokyo"));
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-1 | 03-04: t-2");
    EXPECT_NE(model->sections().back().id, berlinId);
}

TEST_F(ArchiveFixture, AFailedReadShowsAnEmptyArchive) {
    tab(1, std::nullopt, "2026-03-05 10:00");
    image(1, "2026-03-05 10:00");
    sql("DROP TABLE tab_record");
    model->load();
    EXPECT_EQ(describe(model->sections(), zone), "03-05: ic[1]") << "images still show";
    sql("DROP TABLE image_record");
    model->load();
    EXPECT_TRUE(model->sections().empty());
    EXPECT_EQ(model->totalCount(), 0);
}

// --- Actions

TEST_F(ArchiveFixture, ReopenOpensTheTabAndMovesItToTheTrash) {
    tab(1, std::nullopt, "2026-03-05 10:00", "Kept");
    tab(2, std::nullopt, "2026-03-05 10:01", "Reopened", "example.com",
        "https://example.com/a?b=1");
    model->load();
    QSignalSpy bar(model.get(), &ArchiveViewModel::actionReported);
    model->reopen(*model->sections()[0].items[0].singleTab());
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{QUrl("https://example.com/a?b=1")}));
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"tab_reopened"}));
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-1");
    EXPECT_EQ(model->trashCount(), 1);
    ASSERT_EQ(bar.count(), 1);
    EXPECT_EQ(bar[0][0].toString(), QString::fromUtf8("Reopened \u201CReopened\u201D"));
    EXPECT_TRUE(bar[0][1].toBool());
}

// The desktop turned a link down (no browser, no handler): the tab must not be lost for it.
TEST_F(ArchiveFixture, ATabTheDesktopWouldNotOpenStaysInTheList) {
    tab(1, 7, "2026-03-05 10:00", "first", "a.com", "https://a.com/1");
    tab(2, 7, "2026-03-05 10:01", "refused", "a.com", "https://a.com/refused");
    tab(3, 7, "2026-03-05 10:02", "third", "a.com", "https://a.com/3");
    opener.refuses = [](const QUrl& url) { return url.path() == QLatin1String("/refused"); };
    model->load();
    QSignalSpy bar(model.get(), &ArchiveViewModel::actionReported);

    const std::vector<TabRecord> block = model->sections()[0].items[0].session()->tabs;
    model->reopen(block[1]);
    EXPECT_EQ(model->totalCount(), 3);
    EXPECT_FALSE(model->canUndo());

    model->restoreAll(block);
    EXPECT_EQ(opener.opened.size(), 4u);
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-2");
    EXPECT_EQ(model->trashCount(), 2);

    // Nothing opened at all: nothing to undo, and the tab stays.
    model->restoreAll({*model->sections()[0].items[0].singleTab()});
    EXPECT_EQ(model->totalCount(), 1);

    std::vector<std::pair<QString, bool>> said;
    for (const QList<QVariant>& report : bar) {
        said.emplace_back(report[0].toString(), report[1].toBool());
    }
    const QString refused = QString::fromUtf8("\u201Crefused\u201D");
    EXPECT_EQ(said, (std::vector<std::pair<QString, bool>>{
                        {QStringLiteral("Could not open ") + refused, false},
                        {QStringLiteral("Restored 2 tabs; could not open ") + refused, true},
                        {QStringLiteral("Could not open ") + refused, false},
                    }));
}

TEST_F(ArchiveFixture, AnAddressThatDoesNotParseIsNeitherOpenedNorForgotten) {
    for (const char* url : {"", "http://exa mple.com/", "http://[broken/"}) {
        TabRecord record = tab(1, std::nullopt, "2026-03-05 10:00", "T", "example.com", "x");
        sql("UPDATE tab_record SET url = '" + std::string(url) + "'");
        record.url = url;
        model->load();
        model->reopen(record);
        EXPECT_TRUE(opener.opened.empty()) << url;
        EXPECT_TRUE(analytics.events.empty()) << url;
        EXPECT_EQ(model->totalCount(), 1) << url;
        sql("DELETE FROM tab_record");
    }
}

TEST_F(ArchiveFixture, RestoringABlockSkipsOnlyTheTabThatDoesNotParse) {
    tab(1, 7, "2026-03-05 10:00", "first", "a.com", "https://a.com/1");
    tab(2, 7, "2026-03-05 10:01", "broken", "a.com", "https://a.com/x");
    tab(3, 7, "2026-03-05 10:02", "third", "a.com", "https://a.com/3");
    sql("UPDATE tab_record SET url = 'http://bad host/' WHERE id = 2");
    model->load();
    QSignalSpy loads(model.get(), &ArchiveViewModel::sectionsChanged);
    model->restoreAll(model->sections()[0].items[0].session()->tabs);
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{QUrl("https://a.com/3"), QUrl("https://a.com/1")}));
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"session_restored"}));
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-2");
}

TEST_F(ArchiveFixture, DeletingForgetsWithoutOpening) {
    const TabRecord gone = tab(1, std::nullopt, "2026-03-05 10:00");
    tab(2, std::nullopt, "2026-03-05 10:01");
    model->load();
    model->deleteTab(gone);
    // A row already gone: nothing to delete, and the load shows what is there.
    model->deleteTab(gone);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"tab_deleted", "tab_deleted"}));
    EXPECT_EQ(describe(model->sections(), zone), "03-05: t-2");
}

TEST_F(ArchiveFixture, DeletingAnImageKeepsItsCopyWhileItIsInTheTrash) {
    std::filesystem::create_directories(dir.path() / "Images");
    const ImageRecord kept = image(1, "2026-03-05 10:00", "Images/kept.png");
    const ImageRecord gone = image(2, "2026-03-05 10:01", "Images/gone.png");
    const ImageRecord removedByHand = image(3, "2026-03-05 10:02", "Images/missing.png");
    std::ofstream(dir.path() / "Images/kept.png") << "k";
    std::ofstream(dir.path() / "Images/gone.png") << "g";
    model->load();

    model->deleteImage(gone);
    model->deleteImage(removedByHand);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Images/gone.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Images/kept.png"));
    EXPECT_EQ(model->trashCount(), 2);
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"image_deleted", "image_deleted"}));
    EXPECT_EQ(describe(model->sections(), zone), "03-05: ic[1]");
}

TEST_F(ArchiveFixture, AStoredPathLeadingOutOfTheDataDirectoryIsNeverTouched) {
    const std::filesystem::path outside =
        dir.path().parent_path() / (dir.path().filename().string() + "-outside.txt");
    std::ofstream(outside) << "precious";
    std::vector<QUrl> previews;
    model->onPreviewImage = [&](const QUrl& file) { previews.push_back(file); };
    for (const std::string& path :
         {"../" + outside.filename().string(), outside.string(), std::string("Images/../../x")}) {
        const ImageRecord record = image(1, "2026-03-05 10:00", path);
        model->previewImage(record);
        model->deleteImage(record);
        EXPECT_TRUE(std::filesystem::exists(outside)) << path;
        EXPECT_EQ(model->totalCount(), 0) << "the row still goes: " << path;
        model->emptyTrash();
        EXPECT_TRUE(std::filesystem::exists(outside)) << path;
    }
    EXPECT_TRUE(previews.empty());
    std::filesystem::remove(outside);
}

TEST_F(ArchiveFixture, PreviewHandsOverTheStoredCopy) {
    const ImageRecord record = image(1, "2026-03-05 10:00", "Images/A.png");
    model->previewImage(record);  // no one listening: nothing happens
    std::vector<QUrl> previews;
    model->onPreviewImage = [&](const QUrl& file) { previews.push_back(file); };
    model->previewImage(record);
    EXPECT_EQ(previews, (std::vector<QUrl>{QUrl::fromLocalFile(
                            QString::fromStdString((dir.path() / "Images/A.png").string()))}));
}

TEST_F(ArchiveFixture, EveryFeedReloadsOnTheNextTurn) {
    NotificationCenter centre;
    model->observe(centre);
    QSignalSpy loads(model.get(), &ArchiveViewModel::sectionsChanged);
    tab(1, std::nullopt, "2026-03-05 10:00");
    centre.deliver(QStringLiteral("com.grubble.didFeedTab"));
    centre.deliver(QStringLiteral("com.grubble.didFeedBatch"), QStringLiteral("3"));
    centre.deliver(QStringLiteral("com.grubble.didFeedImage"));
    EXPECT_EQ(loads.count(), 0) << "not inside the handler";
    QCoreApplication::processEvents();
    EXPECT_EQ(loads.count(), 3) << "one load per notification";
    EXPECT_EQ(model->totalCount(), 1);
}

}  // namespace
}  // namespace grubble::testing
