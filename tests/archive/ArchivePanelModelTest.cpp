/*
 * Checks the list model behind the archive panel without a window: which rows it shows and in what
 * order, and how they change on a feed, a search, a delete, an undo or a next page. Tests fill the
 * store, have the view model read it, then act on the panel by row number and compare the rows
 * written out as one string. Signal spies tell whether rows were moved singly or the whole model
 * was reset, which would make a view drop its place. Searches finish on a worker and are waited
 * for; time in the panel passes only when the virtual clock is advanced.
 */
#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QMimeData>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ArchiveFixture.h"
#include "QtWait.h"
#include "archive/ArchivePanelModel.h"
#include "archive/ThumbnailImageProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/VirtualClock.h"
#include "store/SearchIndex.h"

namespace grubble::testing {
namespace {

class ArchivePanelModelTest : public ArchiveFixture {
protected:
    void SetUp() override {
        ArchiveFixture::SetUp();
        panel = std::make_unique<ArchivePanelModel>(*model, analytics, *clock);
        // Texts such as "2 min. ago" depend on the locale, so it is fixed here, whatever the
        // machine is set to.
        panel->locale = QLocale(QStringLiteral("en_US"));
        // Watches the panel from the start and aborts the run as soon as a row signal does not fit
        // the model's contents, even in tests that check no signals themselves.
        tester = std::make_unique<QAbstractItemModelTester>(
            panel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // "key" per row, in order; tab rows as their title.
    std::string rows() const {
        // Session headers, image rows and the trash row give their keys, so a lone tab followed by
        // the way into the trash reads "Plain trash".
        std::string out;
        for (int i = 0; i < panel->rowCount(); ++i) {
            const QModelIndex index = panel->index(i);
            const int kind = index.data(ArchivePanelModel::KindRole).toInt();
            out += (i ? " " : "") + (kind == ArchivePanelModel::TabRow
                                         ? index.data(ArchivePanelModel::TitleRole).toString()
                                         : index.data(ArchivePanelModel::KeyRole).toString())
                                        .toStdString();
        }
        return out;
    }

    // Types `text` and waits for its results and their count; the index first takes in what
    // the fixture wrote.
    void search(const QString& text) {
        ASSERT_TRUE(SearchIndex(store->pool()).catchUp().ok());
        panel->setSearchText(text);
        // Clearing the text brings the whole list back within the call, so there is no result to
        // wait for. For other texts a count below zero means that the number of matches is not
        // known yet, even if the rows are already there.
        if (!text.isEmpty()) {
            ASSERT_TRUE(eventually([&] {
                return model->searchSettled() && model->matchCount() >= 0;
            })) << "no results for "
                << text.toStdString();
        }
    }

    // The tester is declared after the panel so that it is destroyed first and does not outlive
    // the model it watches.
    std::unique_ptr<ArchivePanelModel> panel;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// One day: a session of four (two of them about cats), a lone tab, and images.
class ArchiveSearchTest
    : public ArchivePanelModelTest,
      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    void SetUp() override {
        ArchivePanelModelTest::SetUp();
        tab(1, 7, "2026-03-05 10:01", "Cats and dogs", "pets.example");
        tab(2, 7, "2026-03-05 10:02", "Café menu", "food.example");
        tab(3, 7, "2026-03-05 10:03", "CATS", "news.example");
        tab(4, 7, "2026-03-05 10:04", "Weather", "weather.example");
        tab(5, std::nullopt, "2026-03-05 10:05", "Plain", "spaced name.example");
        image(1, "2026-03-05 09:00");
        image(2, "2026-03-04 09:00");  // a day with only an image
        // The model reads the store here, so whatever a test adds later needs a load or a
        // notification of its own.
        model->load();
    }
};

// The search runs on the whole archive through the index, off the main thread: typed, then
// waited for.
TEST_P(ArchiveSearchTest, FindsTitleDomainOrAddressIgnoringCaseAndAccents) {
    search(QString::fromUtf8(GetParam().first));
    EXPECT_EQ(rows(), GetParam().second);
}

// Rows run from newest to oldest. In "s-7-d-1772665200" the 7 is the session and the long number
// the local midnight that begins the day, in Unix seconds; "ic-1772578800" is the image row of the
// day before, 86400 less. The space finds "Plain" through its domain, "spaced name.example". Test
// names may hold just letters, digits and underscores, so the cases are named by index and not by
// the text searched for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveSearchTest,
    ::testing::Values(
        std::pair{"",
                  "Plain s-7-d-1772665200 Weather CATS Café menu Cats and dogs ic-1772665200 "
                  "ic-1772578800"},
        std::pair{"cats", "s-7-d-1772665200 CATS Cats and dogs"},   // two matches: a block of two
        std::pair{"WEATHER", "Weather"},                            // one match: a plain row
        std::pair{"cafe", "Café menu"},                             // accents do not count
        std::pair{"CAFÉ", "Café menu"}, std::pair{"news", "CATS"},  // the domain
        std::pair{" ", "Plain s-7-d-1772665200 Café menu Cats and dogs"},  // a space, as typed
        std::pair{"example/3", "CATS"},                                    // the address
        std::pair{"picture", ""}),                                         // not image names
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(ArchiveSearchTest, TheCountLineCountsMatchesWhileSearchingAndTheStateFollows) {
    // The five tabs and two images make 7. A search looks at tabs alone, so the lines below count
    // matching tabs.
    EXPECT_EQ(panel->countLine(), "7 items eaten");
    EXPECT_EQ(panel->contentState(), ArchivePanelModel::List);
    search(QStringLiteral("zebra"));
    EXPECT_EQ(panel->countLine(), "0 matches");
    EXPECT_EQ(panel->contentState(), ArchivePanelModel::NoMatch);
    search(QStringLiteral("cat"));
    EXPECT_EQ(panel->countLine(), "2 matches");
    search(QStringLiteral("weather"));
    EXPECT_EQ(panel->countLine(), "1 match");
    panel->setSearchText(QString());
    // Checked without waiting: once the text is cleared, the old match count must not linger.
    EXPECT_EQ(panel->countLine(), "7 items eaten");
    EXPECT_EQ(panel->contentState(), ArchivePanelModel::List);
    // Emptied behind the model's back, then read again. An empty archive and a search without
    // matches both show no rows, but they are different states with different count lines.
    sql("DELETE FROM tab_record; DELETE FROM image_record");
    model->load();
    EXPECT_EQ(panel->countLine(), "Hungry");
    EXPECT_EQ(panel->contentState(), ArchivePanelModel::Empty);
}

TEST_F(ArchiveSearchTest, EachKeystrokeCancelsTheSearchBeforeIt) {
    ASSERT_TRUE(SearchIndex(store->pool()).catchUp().ok());
    // Set up once the index is complete, so the count below holds nothing but what the typing
    // causes.
    QSignalSpy shown(model.get(), &ArchiveViewModel::sectionsChanged);
    for (const char* typed : {"c", "ca", "cat"}) {
        panel->setSearchText(QString::fromLatin1(typed));
    }
    ASSERT_TRUE(eventually([&] { return model->searchSettled() && model->matchCount() >= 0; }));
    // A result of "c" or "ca" could still be on its way here. Waiting for the workers and then
    // running the event loop gives such a latecomer its chance to show up in the count.
    model->waitForWorkers();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 1) << "only the last text's results reach the list";
    EXPECT_EQ(rows(), "s-7-d-1772665200 CATS Cats and dogs");
    EXPECT_EQ(panel->countLine(), "2 matches");
}

TEST_F(ArchiveSearchTest, ATabFedWhileSearchingIsFoundOnceIndexed) {
    NotificationCenter centre;
    // Connects the model to this centre; without it the delivery below would reach nobody.
    model->observe(centre);
    search(QStringLiteral("zebra"));
    ASSERT_EQ(panel->contentState(), ArchivePanelModel::NoMatch);
    // Stored as the bridge stores it: nothing indexes it but the app.
    sql("INSERT INTO tab_record (url, title, domain, savedAt) VALUES ('https://z.example/', "
        "'Zebra crossing', 'z.example', '2026-03-05 10:30:00.000')");
    centre.deliver(QStringLiteral("com.grubble.didFeedTab"));
    ASSERT_TRUE(eventually([&] { return rows() == "Zebra crossing"; })) << rows();
    // The rows and their count arrive separately, so the count gets a wait of its own.
    ASSERT_TRUE(eventually([&] { return panel->countLine() == "1 match"; }));
}

TEST_F(ArchiveSearchTest, RestoringAFilteredBlockRestoresOnlyWhatItShows) {
    search(QStringLiteral("cats"));
    ASSERT_EQ(panel->index(0).data(ArchivePanelModel::RestoreTextRole).toString(), "Restore 2");
    // The block on screen holds tabs 3 and 1 of session 7. Restoring by session number alone would
    // open "Weather" and "Café menu" as well; they have to stay, and still form a block once the
    // search is cleared. The addresses open in the order of the rows, newest first.
    panel->restore(0);
    EXPECT_EQ(opener.opened,
              (std::vector<QUrl>{QUrl("https://news.example/3"), QUrl("https://pets.example/1")}));
    panel->setSearchText(QString());
    EXPECT_EQ(rows(), "Plain s-7-d-1772665200 Weather Café menu ic-1772665200 ic-1772578800 trash");
    EXPECT_EQ(panel->trashLabel(), "Recently Deleted (2)");
}

TEST_F(ArchivePanelModelTest, RowsCarryWhatTheViewShows) {
    tab(1, 7, "2026-03-05 11:57", "One", "b.example");
    // A title that is just the tab's own address is shown as its domain, so this row reads
    // "b.example".
    tab(2, 7, "2026-03-05 11:58", "https://b.example/2", "b.example", "https://b.example/2");
    TabRecord withIcon = tab(3, std::nullopt, "2026-03-04 11:00", "Old", "c.example");
    // The helper has no argument for an icon, so the address is set in the database before the
    // model loads.
    sql("UPDATE tab_record SET faviconURL = 'https://c.example/i.ico?a=1' WHERE id = 3");
    model->load();
    ASSERT_EQ(rows(), "s-7-d-1772665200 b.example One Old");
    const auto at = [&](int row, int role) { return panel->index(row).data(role); };
    EXPECT_EQ(at(0, ArchivePanelModel::SectionRole).toString(), "Today");
    // The clock stands at 12:00. The header takes the time of its newest tab, 11:58, hence 2
    // minutes, while the tab from 11:57 gives 3 in its own row.
    EXPECT_EQ(at(0, ArchivePanelModel::TimeTextRole).toString(), "2 tabs \u00B7 2 min. ago");
    EXPECT_EQ(at(1, ArchivePanelModel::LetterRole).toString(), "B");
    EXPECT_TRUE(at(1, ArchivePanelModel::InSessionRole).toBool());
    EXPECT_FALSE(at(1, ArchivePanelModel::LastInSessionRole).toBool());
    EXPECT_TRUE(at(2, ArchivePanelModel::LastInSessionRole).toBool());
    EXPECT_EQ(at(2, ArchivePanelModel::TimeTextRole).toString(), "3 min. ago");
    EXPECT_EQ(at(3, ArchivePanelModel::SectionRole).toString(), "Yesterday");
    EXPECT_EQ(at(3, ArchivePanelModel::FaviconSourceRole).toString(),
              "image://favicon/https%3A%2F%2Fc.example%2Fi.ico%3Fa%3D1");
    EXPECT_EQ(at(1, ArchivePanelModel::FaviconSourceRole).toString(), "");
}

TEST_F(ArchivePanelModelTest, ANewFeedInsertsRowsInsteadOfResetting) {
    tab(1, std::nullopt, "2026-03-05 10:00", "First");
    model->load();
    QSignalSpy resets(panel.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(panel.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(panel.get(), &QAbstractItemModel::rowsRemoved);
    tab(2, std::nullopt, "2026-03-05 10:01", "Second");
    model->load();
    EXPECT_EQ(rows(), "Second First");
    tab(3, 2, "2026-03-05 10:02", "Third");  // joins "Second"'s new session
    // Tab 2 was stored without a session and is moved into tab 3's here. With two tabs the session
    // gets a header, which takes row 0 and pushes "Third" to row 1.
    sql("UPDATE tab_record SET sessionId = 2 WHERE id = 2");
    model->load();
    EXPECT_EQ(rows(), "s-2-d-1772665200 Third Second First");
    panel->deleteTab(1);  // "Second" is on its own again, and the trash has a way in
    EXPECT_EQ(rows(), "Second First trash");
    // A reset would make a view rebuild its rows and lose its place. The other two counts are
    // lower bounds, because how changes are grouped into signals is left open.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(inserted.count(), 2);
    EXPECT_GE(removed.count(), 1);
}

// Delete, reopen and restore, then undo three times: every step moves rows by key, and the
// archive ends exactly as it began.
TEST_F(ArchivePanelModelTest, UndoPutsRowsBackWhereTheyWereLatestFirst) {
    tab(1, 7, "2026-03-05 10:01", "Session one");
    tab(2, 7, "2026-03-05 10:02", "Session two");
    tab(3, 7, "2026-03-05 10:03", "Session three");
    tab(4, std::nullopt, "2026-03-05 10:04", "Lone A");
    tab(5, std::nullopt, "2026-03-05 10:05", "Lone B");
    image(1, "2026-03-05 09:00");
    model->load();
    QSignalSpy resets(panel.get(), &QAbstractItemModel::modelAboutToBeReset);
    const std::string start = rows();
    ASSERT_EQ(start,
              "Lone B Lone A s-7-d-1772665200 Session three Session two Session one "
              "ic-1772665200");
    // The rows show titles and order alone; the records are compared at the end to catch a session
    // or date that did not come back.
    const std::vector<TabRecord> before = store->recentTabs(10).value();

    // Looks the row up when a step runs, not when the list of steps is built, because the steps
    // before it have moved the rows. Gives -1 for a title that is not listed.
    const auto rowOf = [&](const char* title) {
        for (int i = 0; i < panel->rowCount(); ++i) {
            if (panel->index(i).data(ArchivePanelModel::TitleRole).toString() ==
                QLatin1String(title)) {
                return i;
            }
        }
        return -1;
    };
    struct Step {
        std::function<void()> act;
        std::string rows;
        QString bar;  // empty: the bar is down
    };
    const QString q1 = QString::fromUtf8("\u201C"), q2 = QString::fromUtf8("\u201D");
    // Three actions pile up and come off in reverse: the session, then "Lone A", then "Lone B".
    // The trash row goes with the last undo, as nothing deleted is left. The fourth undo finds
    // nothing and changes nothing, and it records no event either, hence three "tab_undo" at the
    // end for four calls.
    const std::vector<Step> steps = {
        {[&] { panel->deleteTab(rowOf("Lone B")); },
         "Lone A s-7-d-1772665200 Session three Session two Session one ic-1772665200 trash",
         QStringLiteral("Deleted ") + q1 + "Lone B" + q2},
        {[&] { panel->reopen(rowOf("Lone A")); },
         "s-7-d-1772665200 Session three Session two Session one ic-1772665200 trash",
         QStringLiteral("Reopened ") + q1 + "Lone A" + q2},
        {[&] { panel->restore(0); }, "ic-1772665200 trash", QStringLiteral("Restored 3 tabs")},
        {[&] { panel->undo(); },
         "s-7-d-1772665200 Session three Session two Session one ic-1772665200 trash",
         {}},
        {[&] { panel->undo(); },
         "Lone A s-7-d-1772665200 Session three Session two Session one ic-1772665200 trash",
         {}},
        {[&] { panel->undo(); }, start, {}},
        {[&] { panel->undo(); }, start, {}},  // nothing left to undo
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        steps[i].act();
        EXPECT_EQ(rows(), steps[i].rows);
        // An undo takes the bar down, so the last four steps expect none.
        EXPECT_EQ(panel->barVisible(), !steps[i].bar.isEmpty());
        if (!steps[i].bar.isEmpty()) {
            EXPECT_EQ(panel->barText(), steps[i].bar);
            EXPECT_TRUE(panel->barUndoable());
        }
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(store->recentTabs(10).value(), before) << "same ids, sessions and dates";
    EXPECT_EQ(analytics.events,
              (std::vector<std::string>{"tab_deleted", "tab_reopened", "session_restored",
                                        "tab_undo", "tab_undo", "tab_undo"}));
}

TEST_F(ArchivePanelModelTest, TheBarStaysEightSecondsAfterEachAction) {
    tab(1, std::nullopt, "2026-03-05 10:01", "One");
    tab(2, std::nullopt, "2026-03-05 10:02", "Two");
    model->load();
    panel->deleteTab(0);
    clock->advance(7);
    EXPECT_TRUE(panel->barVisible());
    // Done at 7 seconds, so the bar now stays until 15. It is still up at 14.5, which it would not
    // be if the first delete's end at 8 still counted.
    panel->deleteTab(0);  // a new action: eight seconds of its own
    clock->advance(7.5);
    EXPECT_TRUE(panel->barVisible());
    EXPECT_EQ(panel->barText(), QString::fromUtf8("Deleted \u201COne\u201D"));
    clock->advance(0.5);
    EXPECT_FALSE(panel->barVisible());
    // The bar is gone, the undo is not.
    panel->undo();
    EXPECT_EQ(rows(), "One trash");
}

TEST_F(ArchivePanelModelTest, TheTrashListsNewestDeletedFirstPutsBackAndEmpties) {
    std::filesystem::create_directories(dir.path() / "Images");
    // A real file on disk, so that emptying the trash can be seen to remove it.
    std::ofstream(dir.path() / "Images/a.png") << "png";
    image(1, "2026-03-05 09:00", "Images/a.png", "holiday.jpg");
    tab(1, std::nullopt, "2026-03-05 10:01", "One");
    tab(2, std::nullopt, "2026-03-05 10:02", "Two");
    tab(3, std::nullopt, "2026-03-05 10:03", "Three");
    model->load();
    TrashListModel& trash = *panel->trash();
    // The trash list has a locale of its own; setting the panel's does not fix the texts here.
    trash.locale = QLocale(QStringLiteral("en_US"));
    QAbstractItemModelTester strict(&trash, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto listed = [&] {
        std::string out;
        for (int i = 0; i < trash.rowCount(); ++i) {
            out += (i ? ", " : "") +
                   trash.index(i).data(TrashListModel::TitleRole).toString().toStdString();
        }
        return out;
    };

    for (const char* title : {"Two", "One"}) {
        for (int i = 0; i < panel->rowCount(); ++i) {
            if (panel->index(i).data(ArchivePanelModel::TitleRole).toString() ==
                QLatin1String(title)) {
                panel->deleteTab(i);
                // The delete has just changed the rows, so the search for the title must not go on
                // with the old positions.
                break;
            }
        }
        // A minute apart, the three deletes fall at 12:00, 12:01 and 12:02, which leaves no doubt
        // about the order of the list.
        clock->advance(60);
    }
    // "Three" is the one tab left above the images, so the image row is row 1 and the picture its
    // cell 0.
    panel->deleteImage(1, 0);
    clock->advance(3600);  // "Two" went at 12:00, an hour and two minutes ago
    EXPECT_EQ(panel->trashLabel(), "Recently Deleted (3)");
    panel->openTrash();
    EXPECT_EQ(panel->view(), ArchivePanelModel::TrashShown);
    EXPECT_EQ(listed(), "holiday.jpg, One, Two");
    EXPECT_EQ(trash.index(2).data(TrashListModel::TimeTextRole).toString(), "1 hr. ago");

    QSignalSpy resets(&trash, &QAbstractItemModel::modelAboutToBeReset);
    // Row 1 is "One". It leaves the trash and returns to its old place by time, below "Three",
    // while the trash row stays for the other two.
    trash.putBack(1);
    EXPECT_EQ(listed(), "holiday.jpg, Two");
    EXPECT_EQ(resets.count(), 0) << "one row out, no reset";
    EXPECT_EQ(rows(), "Three One trash");
    EXPECT_EQ(trash.confirmText(), "Delete 2 items forever?");

    trash.emptyTrash();
    EXPECT_EQ(listed(), "");
    EXPECT_EQ(rows(), "Three One");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Images/a.png"));
    // The deletes of "Two" and the image were still waiting to be undone when the trash was
    // emptied. They must not bring rows back, and the event list below shows that no undo is
    // recorded.
    panel->undo();  // what went for good cannot come back
    EXPECT_EQ(rows(), "Three One");
    panel->closeTrash();
    EXPECT_EQ(panel->view(), ArchivePanelModel::ListShown);
    EXPECT_EQ(analytics.events,
              (std::vector<std::string>{"tab_deleted", "tab_deleted", "image_deleted",
                                        "tab_put_back", "trash_emptied"}));
}

TEST_F(ArchivePanelModelTest, ATabJoiningASessionAddsOneRowToItsBlock) {
    tab(1, 2, "2026-03-05 10:01", "First");
    tab(2, 2, "2026-03-05 10:02", "Second");
    // A block is a run of neighbouring tabs from one session. The tab of session 3 at 09:30 cuts
    // this one off, and a run of one tab is shown as a plain row without a header.
    tab(4, 2, "2026-03-05 09:00", "Earlier");  // split from the block by "Between"
    tab(5, 3, "2026-03-05 09:30", "Between");
    model->load();
    QSignalSpy resets(panel.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(panel.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(panel.get(), &QAbstractItemModel::rowsRemoved);
    tab(3, 2, "2026-03-05 10:03", "Third");
    model->load();
    EXPECT_EQ(rows(), "s-2-d-1772665200 Third Second First Between Earlier");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 0) << "the block keeps its rows";
    ASSERT_EQ(inserted.count(), 1);
    // The signal carries the parent, the first and the last new row; first and last both being 1
    // means a single row.
    EXPECT_EQ(inserted[0][1].toInt(), 1) << "just under the block's header";
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    // "Earlier" now has a neighbour from its session, so the second run gets a header too. Its key
    // ends in "-1", since rows are matched by key and the day's first block already has the plain
    // one.
    tab(6, 2, "2026-03-05 08:59", "Earliest");  // a second run of session 2 that day
    model->load();
    EXPECT_EQ(rows(),
              "s-2-d-1772665200 Third Second First Between s-2-d-1772665200-1 Earlier "
              "Earliest");
}

// A next page touches only the last day shown and what comes below it: the rows above stay
// (no reset, no removal, no change there), and the list ends as if read at once.
TEST_F(ArchivePanelModelTest, ANextPageLeavesTheDaysAboveTheLastOneAlone) {
    tab(9, 7, "2026-03-05 10:05", "Nine");
    tab(8, 7, "2026-03-05 10:04", "Eight");
    tab(7, std::nullopt, "2026-03-05 09:00", "Seven");
    tab(6, 8, "2026-03-04 23:50", "Six");  // a session over midnight: one block a day
    tab(5, 8, "2026-03-04 23:40", "Five");
    tab(4, 8, "2026-03-04 22:00", "Fourteen");
    tab(3, std::nullopt, "2026-03-03 12:00", "Three");
    tab(2, 9, "2026-03-03 11:00", "Two");
    tab(1, 9, "2026-03-03 10:00", "One");
    image(3, "2026-03-05 09:30");
    image(2, "2026-03-04 23:45");
    image(1, "2026-03-03 11:30");
    // The list, and the matches of a search (paged the same way, each page from the worker).
    for (const QString& text : {QString(), QStringLiteral("n")}) {
        SCOPED_TRACE("searching for \"" + text.toStdString() + "\"");
        // Larger than the nine tabs, so one page holds everything and gives the order that the
        // small pages are compared with.
        model->pageSize = 100;
        search(text);
        // Searching for an empty text when the text is already empty gives no list to compare
        // with, so the first page is loaded here.
        if (text.isEmpty()) {
            model->loadFirstPage();
        }
        const std::string whole = rows();
        int daysKept = 0;  // the most days a next page left alone
        // The small sizes make pages end at different places, inside a session as well as between
        // days. With size 4 the first page stops at "Six", in the middle of session 8.
        for (int size = 1; size <= 5; ++size) {
            SCOPED_TRACE("page size " + std::to_string(size));
            model->pageSize = size;
            // The spy has to exist before the load: the list can change within the call, but a
            // search's page comes later from the worker.
            QSignalSpy firstPage(model.get(), &ArchiveViewModel::sectionsChanged);
            model->loadFirstPage();
            ASSERT_TRUE(eventually([&] { return !firstPage.isEmpty(); }));
            while (model->canFetchMore()) {
                // The first row of the last day: everything above it must stay as it is.
                int lastDay = 0;
                const QString lastSection = panel->index(panel->rowCount() - 1)
                                                .data(ArchivePanelModel::SectionRole)
                                                .toString();
                while (lastDay < panel->rowCount() &&
                       panel->index(lastDay).data(ArchivePanelModel::SectionRole) != lastSection) {
                    ++lastDay;
                }
                // New spies for each page, so what they hold comes from this one fetch.
                QSignalSpy resets(panel.get(), &QAbstractItemModel::modelReset);
                QSignalSpy removed(panel.get(), &QAbstractItemModel::rowsRemoved);
                QSignalSpy inserted(panel.get(), &QAbstractItemModel::rowsInserted);
                QSignalSpy changed(panel.get(), &QAbstractItemModel::dataChanged);
                QSignalSpy sections(model.get(), &ArchiveViewModel::sectionsChanged);
                panel->fetchMore({});
                ASSERT_TRUE(eventually([&] { return !sections.isEmpty(); })) << "no next page";
                // A day is kept if it lies above the last day shown before the fetch. The full
                // list still has pages to read while it ends on the 3rd, which keeps the 5th and
                // the 4th, so 2. In the search "One" is the only match on the 3rd, so the last
                // useful fetch happens while the list ends on the 4th and keeps just the 5th, so
                // 1.
                daysKept = std::max(daysKept, model->sectionsKept());
                EXPECT_EQ(resets.count(), 0);
                for (const auto* spy : {&removed, &inserted}) {
                    for (const QList<QVariant>& signal : *spy) {
                        // For both signals this is the first row touched, so everything above it
                        // was left alone.
                        EXPECT_GE(signal[1].toInt(), lastDay) << rows();
                    }
                }
                for (const QList<QVariant>& signal : changed) {
                    EXPECT_GE(signal[0].toModelIndex().row(), lastDay) << rows();
                }
            }
            EXPECT_EQ(rows(), whole);
        }
        // Of the matches, Nine and Seven on the 5th, Fourteen on the 4th, One on the 3rd.
        EXPECT_EQ(daysKept, text.isEmpty() ? 2 : 1);
    }
    panel->setSearchText(QString());
}

TEST_F(ArchivePanelModelTest, ASearchCountsOncePerAppearanceAfterTypingPauses) {
    tab(1, std::nullopt, "2026-03-05 10:00", "abc");
    panel->appeared();
    for (const char* typed : {"a", "ab", "abc"}) {
        panel->setSearchText(QString::fromLatin1(typed));
        // Each new text starts the half second again. After the loop a quarter has passed since
        // "abc", and the quarter added below completes it.
        clock->advance(0.25);
    }
    EXPECT_TRUE(analytics.events.empty());
    clock->advance(0.25);
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"archive_search_used"}));

    panel->setSearchText(QStringLiteral("abcd"));
    clock->advance(1);
    EXPECT_EQ(analytics.events.size(), 1u) << "once per appearance";

    // Shown again: typing and clearing within the pause still counts, half a second after
    // the last non-empty text.
    panel->setSearchText(QString());
    // Begins a new appearance, which allows the search to be counted once more.
    panel->appeared();
    panel->setSearchText(QStringLiteral("x"));
    clock->advance(0.25);
    panel->setSearchText(QString());
    EXPECT_EQ(rows(), "abc") << "clearing shows everything at once";
    // Clearing the field neither stops the wait nor starts it again: 0.25 and 0.125 after "x" make
    // 0.375, too early, and the next 0.125 reaches the half second.
    clock->advance(0.125);
    EXPECT_EQ(analytics.events.size(), 1u);
    clock->advance(0.125);
    EXPECT_EQ(analytics.events,
              (std::vector<std::string>{"archive_search_used", "archive_search_used"}));
}

TEST_F(ArchivePanelModelTest, ActionsByRowReachTheArchive) {
    image(1, "2026-03-05 10:00", "Images/a.png", "holiday.jpg");
    tab(2, std::nullopt, "2026-03-05 11:00", "Tab");
    model->load();
    ASSERT_EQ(rows(), "Tab ic-1772665200");
    const QVariantList images = panel->index(1).data(ArchivePanelModel::ImagesRole).toList();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].toMap().value(QStringLiteral("name")).toString(), "holiday.jpg");
    EXPECT_EQ(images[0].toMap().value(QStringLiteral("thumbnailId")).toLongLong(), -1)
        << "no thumbnail: the placeholder";
    std::vector<QUrl> previews;
    // Takes the place of a preview window, so the test can count the requests.
    model->onPreviewImage = [&](const QUrl& file) { previews.push_back(file); };
    panel->previewImage(1, 0);
    EXPECT_EQ(previews.size(), 1u);
    // Rows that are not there, or not of that kind, do nothing.
    for (int row : {-1, 2, 1}) {
        panel->reopen(row);
        panel->deleteTab(row);
        panel->restore(row);
    }
    panel->previewImage(0, 0);
    panel->deleteImage(1, 5);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(previews.size(), 1u);
    panel->deleteImage(1, 0);
    panel->reopen(0);
    // Both items are in the trash now, yet with nothing left to list there is no trash row either.
    EXPECT_EQ(rows(), "");
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"image_deleted", "tab_reopened"}));
}

// Return on a row (the keyboard's click) does what a click on that kind of row does.
TEST_F(ArchivePanelModelTest, ActivatingARowDoesWhatAClickOnItDoes) {
    tab(1, 7, "2026-03-05 10:01", "Session one");
    tab(2, 7, "2026-03-05 10:02", "Session two");
    tab(3, std::nullopt, "2026-03-05 10:05", "Lone");
    tab(4, std::nullopt, "2026-03-05 10:06", "Deleted");
    image(1, "2026-03-05 09:00");
    model->load();
    panel->deleteTab(0);  // "Deleted": the trash row shows
    std::vector<QUrl> previews;
    model->onPreviewImage = [&](const QUrl& file) { previews.push_back(file); };
    // Finds the first row of a kind afresh for each call, since restoring or reopening takes rows
    // out of the list.
    const auto rowOf = [&](ArchivePanelModel::RowKind kind) {
        for (int i = 0; i < panel->rowCount(); ++i) {
            if (panel->index(i).data(ArchivePanelModel::KindRole).toInt() == kind) {
                return i;
            }
        }
        return -1;
    };

    panel->activate(rowOf(ArchivePanelModel::ImagesRow));
    EXPECT_EQ(previews.size(), 1u);
    panel->activate(rowOf(ArchivePanelModel::SessionRow));
    EXPECT_EQ(opener.opened.size(), 2u) << "the session's two tabs";
    panel->activate(rowOf(ArchivePanelModel::TabRow));
    // The tab outside the session is the one opened last; with the session's two that makes the 3
    // expected at the end, after the trash row and row -1 have opened nothing.
    EXPECT_EQ(opener.opened.back(), QUrl(QStringLiteral("https://example.com/3")));
    EXPECT_EQ(panel->view(), ArchivePanelModel::ListShown);
    panel->activate(rowOf(ArchivePanelModel::TrashRow));
    EXPECT_EQ(panel->view(), ArchivePanelModel::TrashShown);
    panel->activate(-1);  // no current row
    EXPECT_EQ(opener.opened.size(), 3u);
}

// The address the view is given for a thumbnail is the one its provider reads: the stored
// thumbnail, filled into the cell with its corners cut round.
TEST_F(ArchivePanelModelTest, AThumbnailsAddressLeadsToItsPicture) {
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Built by hand because the fixture's helper stores no thumbnail data.
    ImageRecord record;
    record.id = 9;
    record.uuid = "UUID-9";
    record.storedPath = "Images/UUID-9.png";
    record.createdAt = localMoment("2026-03-05 10:00", zone);
    record.thumbnailData = std::vector<uint8_t>(png.begin(), png.end());
    ASSERT_TRUE(store->insert(record));
    model->load();
    const QVariantList images = panel->index(0).data(ArchivePanelModel::ImagesRole).toList();
    ASSERT_EQ(images.size(), 1);
    const qint64 id = images[0].toMap().value(QStringLiteral("thumbnailId")).toLongLong();
    EXPECT_EQ(id, 9);

    const QString address = panel->thumbnailSource(id, 8);
    const QString prefix =
        QStringLiteral("image://") + QLatin1String(ThumbnailImageProvider::kId) + QLatin1Char('/');
    ASSERT_TRUE(address.startsWith(prefix)) << address.toStdString();
    // The caller owns the provider it gets, so the test has to free it.
    std::unique_ptr<ThumbnailImageProvider> provider(panel->makeThumbnailProvider());
    QSize size;
    // QML hands a provider just the part of the address after its name, so the prefix is cut off
    // here too. The 60 by 40 picture has to fill a 40 by 40 cell, so it cannot simply be shrunk to
    // fit inside.
    const QImage picture = provider->requestImage(address.mid(prefix.size()), &size, QSize(40, 40));
    ASSERT_EQ(picture.size(), QSize(40, 40));
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "a rounded corner";
    // An address of an image that has no thumbnail gives the placeholder's null picture.
    const QString other = panel->thumbnailSource(10, 8);
    EXPECT_TRUE(provider->requestImage(other.mid(prefix.size()), &size, QSize(40, 40)).isNull());
}

TEST_F(ArchivePanelModelTest, DraggingAnImageOutHandsOverItsStoredCopy) {
    std::filesystem::create_directories(dir.path() / "Images");
    std::ofstream(dir.path() / "Images/here.png") << "png";
    image(1, "2026-03-05 10:00", "Images/here.png");
    image(2, "2026-03-05 10:01", "Images/gone.png");
    model->load();
    std::vector<QList<QUrl>> drags;
    // The hook stands in for the real drag and takes over the data, so it has to delete it.
    panel->startDrag = [&](QMimeData* data, const QImage&) {
        drags.push_back(data->urls());
        delete data;
    };
    // Images are listed newest first: cell 0 is gone.png, which has no file on disk, and cell 1 is
    // here.png. The second drag of cell 1 shows that the first left the file in place. The missing
    // file gives a drag without addresses, and that one is counted as well, hence three events.
    for (int cell : {1, 1, 0}) {
        panel->dragImageOut(0, cell);
    }
    const QUrl here =
        QUrl::fromLocalFile(QString::fromStdString((dir.path() / "Images/here.png").string()));
    EXPECT_EQ(drags, (std::vector<QList<QUrl>>{{here}, {here}, {}}));
    EXPECT_EQ(analytics.events, std::vector<std::string>(3, "image_dragged_out"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Images/here.png")) << "a copy, not a move";
    EXPECT_EQ(model->totalCount(), 2);
}

}  // namespace
}  // namespace grubble::testing
