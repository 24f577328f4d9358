/*
 * Drives the archive popover through its controller with real Qt windows, keys and mouse presses,
 * while the monitor for outside clicks and the file dialog are fakes that the test fires by hand.
 * The controller is given the fixture's store, not its model, so results are read from
 * controller->viewModel() and controller->panelModel(). Rows written to the store reach an open
 * popover after a notification through the centre, and since that can take a few turns of the
 * event loop, such checks wait with eventually().
 */
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRasterWindow>
#include <QTest>

#include "ArchiveFixture.h"
#include "QtWait.h"
#include "archive/ArchivePanelController.h"
#include "archive/ArchivePanelModel.h"
#include "archive/ArchiveTransfer.h"
#include "archive/ImagePreviewWindow.h"
#include "platform/FileChooser.h"
#include "platform/GlobalClickMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/VirtualClock.h"
#include "store/SearchIndex.h"

namespace grubble::testing {
namespace {

// Clicks outside the app, on demand.
class FakeClickMonitor : public GlobalClickMonitor {
public:
    // The assignment doubles as the success result. The flag lets a test see that watching starts
    // when the popover opens and stops when it closes.
    bool start() override { return running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    bool running = false;
};

// The file dialog, answered by the test: the request is kept until the test answers it.
class FakeFileChooser : public FileChooser {
public:
    // Returns at once with the callback put aside, so the time until a test calls it stands for
    // the dialog being open. The window and the dialog's title are not kept.
    void chooseFilesToOpen(QWindow*, const QString&, const QStringList& shownFilters,
                           std::function<void(const QStringList&)> chosen) override {
        filters = shownFilters;
        openAnswer = std::move(chosen);
    }
    void chooseFileToSave(QWindow*, const QString&, const QString& suggestedName,
                          const QStringList& shownFilters,
                          std::function<void(const QString&, const QString&)> chosen) override {
        suggested = suggestedName;
        filters = shownFilters;
        saveAnswer = std::move(chosen);
    }
    std::function<void(const QStringList&)> openAnswer;
    std::function<void(const QString&, const QString&)> saveAnswer;
    QStringList filters;
    QString suggested;
};

// A bare top-level window with nothing to paint: the tests need it just as something to stand
// against or to click.
class PlainWindow : public QRasterWindow {
    void paintEvent(QPaintEvent*) override {}
};

class ArchivePanelControllerTest : public ArchiveFixture {
protected:
    void SetUp() override {
        // The base goes first, since store and clock are null until it has run and are
        // dereferenced for the parts below.
        ArchiveFixture::SetUp();
        controller = std::make_unique<ArchivePanelController>(
            ArchivePanelController::Parts{.store = *store,
                                          .analytics = analytics,
                                          .clock = *clock,
                                          .notifications = &centre,
                                          .opener = opener,
                                          .clickMonitor = monitor,
                                          .fileChooser = chooser});
        // The two windows lie well apart, and neither covers the point (900, 500), which the tests
        // use as a place outside them.
        alien.setGeometry(1700, 880, 150, 150);
        alien.show();
        other.setGeometry(100, 100, 200, 200);
        other.show();
    }
    void TearDown() override {
        // A binding that fails or a type QML cannot find shows here.
        EXPECT_EQ(controller->qmlWarnings().join(QLatin1Char('\n')).toStdString(), "");
        // The controller goes while the fakes, the windows and the store it was given still exist;
        // its warnings have to be read before this.
        controller.reset();
    }

    // Both events are sent straight to the given window, in that window's own coordinates, so
    // neither the real cursor nor the stacking of windows decides who gets them.
    static void press(QWindow* window, QPoint at = {5, 5}) {
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    }
    QQuickView* popover() const { return controller->popover(); }

    NotificationCenter centre;
    FakeClickMonitor monitor;
    FakeFileChooser chooser;
    PlainWindow alien;
    PlainWindow other;
    std::unique_ptr<ArchivePanelController> controller;
};

TEST_F(ArchivePanelControllerTest, OpensAgainstTheAlienOnFreshDataAndToggles) {
    controller->toggle(nullptr);
    EXPECT_EQ(popover(), nullptr) << "no window, nothing made";

    // Written after the controller was made and with no notification sent, so the row count of 1
    // below holds only if opening reads the archive afresh.
    tab(1, std::nullopt, "2026-03-05 10:00", "Fed");
    controller->toggle(&alien);
    ASSERT_NE(popover(), nullptr);
    EXPECT_TRUE(popover()->errors().isEmpty())
        << popover()->errors().first().toString().toStdString();
    EXPECT_EQ(popover()->status(), QQuickView::Ready);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(popover()->isVisible());
    EXPECT_EQ(popover()->title(), "Grubble archive");
    EXPECT_EQ(popover()->size(), QSize(340, 560));
    EXPECT_TRUE(popover()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(controller->panelModel()->rowCount(), 1);
    EXPECT_TRUE(monitor.running);

    // Kept to compare after closing and opening again: the view has to be hidden, not destroyed,
    // or this pointer would dangle.
    QQuickView* first = popover();
    controller->toggle(&alien);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(monitor.running);
    controller->toggle(&alien);
    EXPECT_EQ(popover(), first) << "made once, reused";
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(ArchivePanelControllerTest, ClosesOnEscapeAndOnPressesOutsideButNotOnItsOwn) {
    controller->toggle(&alien);
    press(popover());
    EXPECT_TRUE(controller->isVisible()) << "a click inside stays open";
    // If the popover closed on this press, the toggle that the alien sends for the same click
    // would find it closed and open it again.
    press(&alien);
    EXPECT_TRUE(controller->isVisible()) << "the alien's click is its own (it toggles)";
    press(&other);
    EXPECT_FALSE(controller->isVisible()) << "another window of the app";

    controller->toggle(&alien);
    QTest::keyClick(popover(), Qt::Key_Escape);
    EXPECT_FALSE(controller->isVisible());

    controller->toggle(&alien);
    // The monitor's signal is sent without a position, so the place of the cursor decides whether
    // the press was inside. It has to be moved before the signal goes out.
    QCursor::setPos(popover()->geometry().center());
    emit monitor.buttonPressed();
    EXPECT_TRUE(controller->isVisible()) << "the press was on the popover itself";
    QCursor::setPos(QPoint(900, 500));
    emit monitor.buttonPressed();
    EXPECT_FALSE(controller->isVisible()) << "the desktop or another app";

    // Closed by someone else (the window manager): the next toggle opens again.
    controller->toggle(&alien);
    // This hides the window behind the controller's back. If the controller kept a flag of its own
    // that only toggle() changed, the next toggle would try to close what is already gone.
    popover()->hide();
    EXPECT_FALSE(controller->isVisible());
    controller->toggle(&alien);
    EXPECT_TRUE(controller->isVisible());
}

// On a Wayland session a click on a native Wayland window reaches no monitor of ours; the app
// losing the keyboard is what tells.
TEST_F(ArchivePanelControllerTest, ClosesWhenAnotherProgramTakesTheKeyboard) {
    controller->toggle(&alien);
    // Emitting the signal by hand tells the listeners without changing the application's real
    // state. Active comes first to show that it is the loss of the keyboard that closes the
    // popover, not just a change of state.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(controller->isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(controller->isVisible());
    // Closed, it listens no more: a later change opens nothing and closes nothing.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ArchivePanelControllerTest, AFeedWhileOpenShowsTheNewRow) {
    controller->toggle(&alien);
    EXPECT_EQ(controller->panelModel()->contentState(), ArchivePanelModel::Empty);
    tab(1, std::nullopt, "2026-03-05 10:00", "Just eaten");
    // The open list learns of the stored tab through this notification; nothing here asks the
    // model to load.
    centre.deliver(QStringLiteral("com.grubble.didFeedTab"));
    ASSERT_TRUE(eventually([&] { return controller->panelModel()->rowCount() == 1; }));
    EXPECT_EQ(controller->panelModel()->contentState(), ArchivePanelModel::List);

    // An import from the command line, older than what is listed, and searchable at once.
    tab(2, std::nullopt, "2019-01-01 10:00", "Imported from long ago");
    // The test does not touch the index for this tab, so the search below finds it only if the app
    // indexes it after the notice from the bus.
    EXPECT_TRUE(centre.deliverFromBus(QStringLiteral("com.grubble.archiveChanged")));
    ASSERT_TRUE(eventually([&] { return controller->viewModel().totalCount() == 2; }));
    controller->panelModel()->setSearchText(QStringLiteral("long ago"));
    EXPECT_TRUE(eventually([&] { return controller->viewModel().matchCount() == 1; }));
}

TEST_F(ArchivePanelControllerTest, CtrlZUndoesAndASearchFieldUndoesItsOwnTypingFirst) {
    tab(1, std::nullopt, "2026-03-05 10:00", "One");
    tab(2, std::nullopt, "2026-03-05 10:01", "Two");
    // Indexed, so that the text typed below finds "One" (and shows a list, not the empty
    // search's picture).
    ASSERT_TRUE(SearchIndex(store->pool()).catchUp().ok());
    controller->toggle(&alien);
    // Shortcuts work in the window that has the focus, so keys sent sooner could be lost.
    ASSERT_TRUE(eventually([&] { return QGuiApplication::focusWindow() == popover(); }));
    ArchivePanelModel& panel = *controller->panelModel();
    const auto ctrlZ = [&] { QTest::keyClick(popover(), Qt::Key_Z, Qt::ControlModifier); };

    panel.deleteTab(0);
    ASSERT_EQ(panel.rowCount(), 2);  // "One" and the way into the trash
    ctrlZ();
    // There are two rows before and after this undo, the trash row having made up for the deleted
    // tab. The count alone proves nothing, so the title in row 0 and the trash label are checked
    // too.
    EXPECT_EQ(panel.rowCount(), 2);
    EXPECT_EQ(panel.index(0).data(ArchivePanelModel::TitleRole).toString(), "Two");
    EXPECT_EQ(panel.trashLabel(), "");

    panel.deleteTab(0);
    // Ctrl+F moves the keyboard into the search field, so "o" and "n" are typed there. Now two
    // things can be undone, and the first Ctrl+Z has to take back both letters and leave the
    // deleted tab where it is.
    QTest::keyClick(popover(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(popover(), Qt::Key_O);
    QTest::keyClick(popover(), Qt::Key_N);
    ASSERT_EQ(panel.searchText(), "on");
    ctrlZ();
    EXPECT_EQ(panel.searchText(), "") << "the typing goes first";
    EXPECT_EQ(panel.trashLabel(), "Recently Deleted (1)");
    ctrlZ();
    EXPECT_EQ(panel.trashLabel(), "") << "then the delete";
    EXPECT_EQ(panel.rowCount(), 2);
}

TEST_F(ArchivePanelControllerTest, APreviewShowsTheStoredImageAndIsRecorded) {
    std::filesystem::create_directories(dir.path() / "Images");
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((dir.path() / "Images/p.png").string())));
    // The stored path is relative to the data directory, which is why the picture was saved under
    // Images there.
    const ImageRecord record = image(1, "2026-03-05 10:00", "Images/p.png");
    controller->toggle(&alien);
    controller->viewModel().previewImage(record);
    ImagePreviewWindow* preview = controller->previewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->title(), "Grubble image preview");
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->image().size(), QSize(30, 20));
    // The whole list is compared, so this also shows that opening the popover records no event.
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"image_previewed"}));
    QTest::keyClick(preview, Qt::Key_Space);
    EXPECT_FALSE(preview->isVisible());
}

}  // namespace
}  // namespace grubble::testing

namespace grubble::testing {
namespace {

TEST_F(ArchivePanelControllerTest, ImportAndExportGoThroughTheFileDialogAndReportInTheBar) {
    tab(1, std::nullopt, "2026-03-05 10:00", "Already here");
    controller->toggle(&alien);
    ArchivePanelModel& panel = *controller->panelModel();

    // The dialog takes the keyboard and the clicks; the archive stays open behind it.
    panel.importFiles();
    ASSERT_TRUE(chooser.openAnswer);
    // Escape and a press elsewhere would both close the popover at other times; while the dialog
    // is unanswered they have to be ignored.
    QTest::keyClick(popover(), Qt::Key_Escape);
    QCursor::setPos(QPoint(900, 500));
    emit monitor.buttonPressed();
    EXPECT_TRUE(controller->isVisible());

    const QString list = QString::fromStdString((dir.path() / "list.txt").string());
    {
        // The inner scope closes the file, which puts its text on disk before the import reads it.
        // Two lines are web pages and the third is not, hence "2 tabs, skipped 1".
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "https://new.example/one | One\nhttps://new.example/two | Two\n"
            "javascript:void(0) | Not a page\n");
    }
    chooser.openAnswer({list});
    ASSERT_TRUE(eventually([&] { return panel.barVisible(); }));
    EXPECT_EQ(panel.barText(), "Imported 2 tabs, skipped 1");
    EXPECT_FALSE(panel.barUndoable());
    // The new tabs are listed without reopening the archive.
    EXPECT_TRUE(eventually([&] { return controller->viewModel().totalCount() == 3; }));

    // Back to normal once the dialog is gone.
    QTest::keyClick(popover(), Qt::Key_Escape);
    EXPECT_FALSE(controller->isVisible());

    controller->toggle(&alien);
    panel.exportArchive();
    ASSERT_TRUE(chooser.saveAnswer);
    EXPECT_TRUE(chooser.suggested.endsWith(".json"));
    ASSERT_GE(chooser.filters.size(), 5);
    // The type chosen decides the format, whatever the name says.
    const QString out = QString::fromStdString((dir.path() / "out.json").string());
    // The name ends in .json and the filter says CSV. The header line read back below shows that
    // the filter won, while the bar still gives the name as chosen.
    chooser.saveAnswer(out, chooser.filters.at(4));  // CSV
    // The import's text may still be in the bar, as the virtual clock has not moved, so waiting
    // for the bar to be visible could end too early.
    ASSERT_TRUE(eventually([&] { return panel.barText().startsWith("Exported"); }));
    EXPECT_EQ(panel.barText(), "Exported 3 tabs to out.json");
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("savedAt,title,url"));

    // A file that cannot be imported says so, and why.
    panel.importFiles();
    // The data directory itself is handed over as the file, which makes an import that is bound to
    // fail for a known reason.
    chooser.openAnswer({QString::fromStdString(dir.path().string())});
    ASSERT_TRUE(eventually([&] { return panel.barText().startsWith("Could not"); }));
    EXPECT_EQ(panel.barText().toStdString(),
              "Could not import " + dir.path().filename().string() + ": it is a directory");
}

}  // namespace
}  // namespace grubble::testing
