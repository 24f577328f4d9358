// The floating notices on the offscreen platform and virtual time: what the pill says, where
// each notice goes, how long it stays, what replaces what, and the pill's tap.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "alien/AlienPictures.h"
#include "notices/EatWindowPillView.h"
#include "notices/NoticeBoard.h"
#include "notices/NoticeCard.h"
#include "notices/NoticeWindow.h"
#include "notices/ToastView.h"
#include "platform/VirtualClock.h"
#include "platform/X11Desktop.h"

using namespace grubble;

namespace {

// Toasts of every kind and reaction bubbles share the first title, and pills have the second.
// Counts taken with shown(kNotice) therefore mix errors, hints and bubbles.
const QString& kNotice = NoticeBoard::kNoticeTitle;
const QString& kPill = NoticeBoard::kPillTitle;

// The visible windows titled `title`.
std::vector<QWindow*> shown(const QString& title) {
    // Qt also lists hidden top-level windows here, among them the anchor, which is never shown,
    // and closed notices waiting for deletion. The visibility check keeps those out of the counts.
    std::vector<QWindow*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == title) {
            found.push_back(window);
        }
    }
    return found;
}

// The -1 lies outside the 0 to 1 range of an alpha, so a window of another class fails whatever
// alpha a test expects.
double alphaOf(QWindow* window) {
    auto* notice = qobject_cast<NoticeWindow*>(window);
    return notice ? notice->alpha() : -1;
}

// A board anchored to a 150-point window, as the alien's, on the offscreen screen.
class NoticeBoardTest : public ::testing::Test {
protected:
    NoticeBoardTest() {
        anchor->setGeometry(QRect(300, 300, 150, 150));
        board->setAnchor(anchor.get());
    }
    // The board goes first, while its clock, desktop and anchor still exist. No event loop runs
    // between tests, so deletions put off with deleteLater have to be flushed by hand; a null
    // receiver means for all objects. Otherwise old windows could live on into the next test.
    ~NoticeBoardTest() override {
        board.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Moves virtual time to `seconds` after `start`.
    void at(double start, double seconds) { clock.advance(start + seconds - clock.now()); }

    // The board is built from the clock and the desktop, so both are declared before it. Members
    // are destroyed in reverse order, which keeps them alive longer than the board.
    VirtualClock clock;
    X11Desktop desktop;  // offscreen: no compositor, so notices appear and go at once
    std::unique_ptr<QWindow> anchor = std::make_unique<QWindow>();
    std::unique_ptr<NoticeBoard> board = std::make_unique<NoticeBoard>(clock, desktop);
};

// Sends a press and a release at the same point, given in the window's own coordinates. sendEvent
// delivers before it returns, so a test can check the outcome on the next line. The window object
// must survive until the release has been handled.
void click(QWindow* window, QPointF where) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The fifth argument is the buttons still held after the event: the left one on the press,
        // none on the release.
        QMouseEvent event(type, where, window->mapToGlobal(where), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
}

}  // namespace

// The title is named only when there is exactly one tab and it has a title. In the other cases the
// label gives the count.
TEST(EatWindowPillViewTest, SaysWhatTheTapWillEat) {
    // 26 letters and 4 digits make 30 characters, the longest title shown whole. One more and it
    // is cut to 29 plus the ellipsis, 30 again.
    const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    const QString accent = QStringLiteral("e\u0301");            // one character, two code units
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, a pair
    struct Case {
        int count;
        QString title;
        QString label;
    };
    // Length is counted in characters as the reader sees them, not in UTF-16 units. Thirty faces
    // are 60 units and stay whole, and 31 accented letters are cut after the 29th without parting
    // a letter from its accent. A null title counts as empty, and a %1 inside a title must come
    // out as typed, not be taken for a placeholder.
    const std::vector<Case> cases = {
        {1, "Docs", "Eat \"Docs\" too?"},
        {1, thirty, "Eat \"" + thirty + "\" too?"},
        {1, thirty + "4", "Eat \"" + thirty.left(29) + "…\" too?"},
        {1, accent.repeated(31), "Eat \"" + accent.repeated(29) + "…\" too?"},
        {1, face.repeated(30), "Eat \"" + face.repeated(30) + "\" too?"},
        {1, face.repeated(40), "Eat \"" + face.repeated(29) + "…\" too?"},
        {1, "", "Eat 1 more from this window?"},
        {1, QString(), "Eat 1 more from this window?"},
        {3, "Docs", "Eat 3 more from this window?"},
        {12, "", "Eat 12 more from this window?"},
        {1, "100% %1 \"quoted\"", "Eat \"100% %1 \"quoted\"\" too?"},
    };
    // The static function and a constructed view must give the same label.
    for (const auto& c : cases) {
        EXPECT_EQ(EatWindowPillView::label(c.count, c.title), c.label) << c.title.toStdString();
        EXPECT_EQ(EatWindowPillView(c.count, c.title).label(), c.label);
    }
}

TEST(NoticeCardTest, TextWrapsOnLineFeedsAndWidthAndEndsInAnEllipsisWhenItRunsOut) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    // Measures with the same font that lines() is given, so the widths checked below are
    // comparable with the ones it wrapped by.
    const QFontMetricsF metrics(font);
    const double width = 172;  // a notice's, inside its padding
    struct Case {
        QString text;
        int maxLines;
        QStringList lines;  // empty: just check the shape below
        int count;          // 0: more than one
        bool ellipsis;
    };
    // With no space to break at, this word has to be split inside. On one line it ends in an
    // ellipsis; with eight allowed it takes several lines and loses nothing.
    const QString longWord = QString(60, QLatin1Char('w'));
    const QString longText =
        QStringLiteral("Couldn't save that link because the disk is full, free some space");
    // When the line feeds ask for more lines than allowed, the last line takes the rest with
    // spaces for the feeds: "a\nb\nc" in two lines gives "a" and "b c". That text fits, so it gets
    // no ellipsis.
    const std::vector<Case> cases = {
        {"Saved!", 2, {"Saved!"}, 1, false},
        {"Yum!\nThat was tasty", 2, {"Yum!", "That was tasty"}, 2, false},
        {"a\nb\nc", 2, {"a", "b c"}, 2, false},
        {longText, 2, {}, 2, true},
        {longText, 1, {}, 1, true},
        {longWord, 1, {}, 1, true},
        {longWord, 8, {}, 0, false},
    };
    for (const auto& c : cases) {
        const QStringList lines = NoticeCard::lines(c.text, font, width, c.maxLines);
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(lines, c.lines) << c.text.toStdString();
        }
        // Both branches assert rather than expect, because last() below must not be called on an
        // empty list.
        if (c.count == 0) {
            ASSERT_GT(lines.size(), 1) << c.text.toStdString();
        } else {
            ASSERT_EQ(lines.size(), c.count) << c.text.toStdString();
        }
        EXPECT_EQ(lines.last().endsWith(QStringLiteral("…")), c.ellipsis) << c.text.toStdString();
        // This holds for the shortened line too: the ellipsis has to fit inside the width, not be
        // added past it.
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        }
    }
}

TEST(NoticeCardTest, TheShapeCutsTheRoundedCorners) {
    // With radius 12 the top-left arc is centred on (12, 12). Pixel (2, 2) has its middle about
    // 13.4 from there, so it is cut off, while the middles of the edges are untouched.
    const QRegion shape = NoticeCard::shape(QSize(200, 40), 12);
    for (const QPoint inside : {QPoint(100, 20), QPoint(100, 0), QPoint(0, 20), QPoint(199, 20)}) {
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    }
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 39), QPoint(199, 39),
                                QPoint(2, 2), QPoint(197, 37)}) {
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    }
}

// Each kind on its colour, corners clear when see-through and solid when the window is cut to
// shape instead (a translucent pixel there would show dark).
TEST(ToastViewTest, DressesEachKindAndFillsSolidWhenCutToShape) {
    struct Case {
        ToastKind kind;
        QColor background;
        double alpha;
    };
    const std::vector<Case> cases = {
        {ToastKind::error, QColor::fromRgbF(0.18f, 0.18f, 0.2f), 0.92},
        {ToastKind::hint, AlienPalette::bodyMid, 0.96},
        {ToastKind::reaction, AlienPalette::panelBG, 0.94},
    };
    for (const auto& c : cases) {
        for (const bool seeThrough : {true, false}) {
            QImage image(200, 40, QImage::Format_ARGB32);
            // Starting from clear pixels, the alpha read back is only what paint() put there.
            image.fill(Qt::transparent);
            {
                // The painter has its own block so that it has finished with the image before the
                // pixels are read.
                QPainter painter(&image);
                ToastView(QStringLiteral("x"), c.kind)
                    .paint(painter, QRectF(0, 0, 200, 40), seeThrough);
            }
            const QColor edge = image.pixelColor(4, 20);  // inside the padding: no text
            // Colours are stored in 8 bits, so a value can be off by a fraction of 1/255. An alpha
            // of 0.92 becomes 235/255, about 0.9216, well inside the 0.01 allowed.
            EXPECT_NEAR(edge.alphaF(), seeThrough ? c.alpha : 1.0, 0.01) << int(c.kind);
            EXPECT_NEAR(edge.redF(), c.background.redF(), 0.01) << int(c.kind);
            EXPECT_NEAR(edge.greenF(), c.background.greenF(), 0.01) << int(c.kind);
            EXPECT_NEAR(edge.blueF(), c.background.blueF(), 0.01) << int(c.kind);
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), seeThrough ? 0 : 255) << int(c.kind);
        }
    }
}

TEST(ToastViewTest, ALineFeedGivesTwoCentredLines) {
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ToastView(QStringLiteral("Wide first line\nnext"), ToastKind::error)
            .paint(painter, QRectF(0, 0, 200, 40), true);
    }
    // Rows and columns holding bright (white) text.
    auto bright = [&](int x, int y) { return qGray(image.pixel(x, y)) > 128; };
    // The break adds a row at most once, and rows are visited from the top, so the list is rising
    // without repeats. The band count below depends on that. The error background has a grey of
    // about 46, far below the 128 that counts as bright.
    std::vector<int> rows;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (bright(x, y)) {
                rows.push_back(y);
                break;
            }
        }
    }
    ASSERT_FALSE(rows.empty());
    int bands = 1;
    for (size_t i = 1; i < rows.size(); ++i) {
        // A jump of more than one row starts a new band: rows 9, 10, 11, 20, 21 give two. The gap
        // under the dot of an "i" doesn't count, since taller letters on the same line fill those
        // rows.
        bands += rows[i] > rows[i - 1] + 1 ? 1 : 0;
    }
    EXPECT_EQ(bands, 2);
    // At least one row free of text must remain at the top and bottom of the 40.
    EXPECT_GE(rows.front(), 1);
    EXPECT_LE(rows.back(), 38);
    // Each line centred: its ink as far from the left as from the right.
    const int split = (rows.front() + rows.back()) / 2;
    for (const auto& [top, bottom] : {std::pair{rows.front(), split}, {split, rows.back()}}) {
        // Both start beyond the opposite end, so the first bright pixel sets left and right
        // together.
        int left = 200, right = -1;
        for (int y = top; y <= bottom; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (bright(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // 199 - right is the free space on the right: ink from 60 to 139 leaves 60 on both sides.
        // The 3 pixels allow for the uneven space fonts leave around their letters.
        EXPECT_NEAR(left, 199 - right, 3) << top;
    }
}

TEST_F(NoticeBoardTest, EachNoticeSitsAboveTheAlienInsideTheUsableArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The rectangles in the table are worked out for this size, so on another screen the test
    // stops here.
    ASSERT_EQ(area, QRect(0, 0, 800, 800));  // the offscreen screen
    // Each notice is centred over the alien and then pushed inside the area. For the alien at
    // (300, 300) the centre is 375, so the 200-wide toast starts at 275. Its top is 300 - 40 - 8 =
    // 252. The pill has the same gap of 8, the bubble one of 4: 300 - 36 - 4 = 260.
    struct Case {
        const char* what;
        QPoint alien;
        QRect notice, bubble, pill;
    };
    // This is (630, 630), 20 points from the right and bottom edges.
    const QPoint corner(800 - 150 - 20, 800 - 150 - 20);
    // At the left edge the alien's centre is 75, so the toast would start at -25 and is moved to
    // 0. At the top, 10 - 48 gives -38, which also becomes 0, and the notice then overlaps the
    // alien.
    const std::vector<Case> cases = {
        {"in the open", {300, 300}, {275, 252, 200, 40}, {265, 260, 220, 36}, {245, 252, 260, 40}},
        // Centred there they would hang 5, 15 and 35 points off the right edge.
        {"in the default corner",
         corner,
         {600, 582, 200, 40},
         {580, 590, 220, 36},
         {540, 582, 260, 40}},
        {"at the left edge", {0, 300}, {0, 252, 200, 40}, {0, 260, 220, 36}, {0, 252, 260, 40}},
        {"at the top", {300, 10}, {275, 0, 200, 40}, {265, 0, 220, 36}, {245, 0, 260, 40}},
        {"half off the top-left", {-60, -60}, {0, 0, 200, 40}, {0, 0, 220, 36}, {0, 0, 260, 40}},
    };
    for (const auto& c : cases) {
        anchor->setGeometry(QRect(c.alien, QSize(150, 150)));
        board->showFloatingToast(QStringLiteral("Saved!"), ToastKind::hint);
        board->showReactionBubble(QStringLiteral("Yum"));
        board->showEatWindowPill(2, {1, 2}, {});
        ASSERT_NE(board->activeHintToast(), nullptr);
        EXPECT_EQ(board->activeHintToast()->geometry(), c.notice) << c.what;
        EXPECT_EQ(board->activeReactionBubble()->geometry(), c.bubble) << c.what;
        EXPECT_EQ(board->activePillPanel()->geometry(), c.pill) << c.what;
        // An error goes where a hint goes.
        board->showFloatingToast(QStringLiteral("Oops"), ToastKind::error);
        // The board has no accessor for errors, so the error is found by title. The hint is still
        // up and is checked again along with it; only the bubble has a place of its own.
        for (QWindow* notice : shown(kNotice)) {
            if (notice != board->activeReactionBubble()) {
                EXPECT_EQ(notice->geometry(), c.notice) << c.what;
            }
        }
        // Ten seconds outlast the longest stay, the pill's 5.3, so the next row starts with an
        // empty screen.
        clock.advance(10);  // all gone
    }
    EXPECT_TRUE(shown(kNotice).empty());
    EXPECT_TRUE(shown(kPill).empty());
}

TEST_F(NoticeBoardTest, EachStaysItsTimeThenFadesAndGoes) {
    struct Case {
        const char* what;
        std::function<void()> show;
        QString title;
        std::function<QWindow*()> field;  // null for errors, which are not remembered
        // Full time on screen, fade-out included: 3.0 + 0.3 for an error, 1.6 + 0.3 for a hint,
        // 3.2 + 0.4 for a bubble and 5.0 + 0.3 for a pill.
        double gone;
        std::vector<std::pair<double, double>> alphas;  // (seconds after showing, alpha)
    };
    // The alphas of 0.5 are taken halfway through a fade: 3.15 lies in the middle of 3.0 to 3.3.
    // Only the bubble also fades in, over 0.35 seconds, so it starts at 0 and is half there at
    // 0.175.
    const std::vector<Case> cases = {
        {"error",
         [&] { board->showFloatingToast("Couldn't save", ToastKind::error); },
         kNotice,
         nullptr,
         3.3,
         {{0, 1}, {3.0, 1}, {3.15, 0.5}}},
        {"hint",
         [&] { board->showFloatingToast("Drop it on me", ToastKind::hint); },
         kNotice,
         [&] { return board->activeHintToast(); },
         1.9,
         {{0, 1}, {1.6, 1}, {1.75, 0.5}}},
        {"bubble",
         [&] { board->showReactionBubble("So full!"); },
         kNotice,
         [&] { return board->activeReactionBubble(); },
         3.6,
         {{0, 0}, {0.175, 0.5}, {0.35, 1}, {3.2, 1}, {3.4, 0.5}}},
        {"pill",
         [&] {
             board->showEatWindowPill(3, {4, 5, 6}, {});
         },
         kPill,
         [&] { return board->activePillPanel(); },
         5.3,
         {{0, 1}, {5.0, 1}, {5.15, 0.5}}},
    };
    for (const auto& c : cases) {
        // The rows share one clock that keeps running, so every time is counted from the moment
        // the row's notice is shown.
        const double start = clock.now();
        c.show();
        // Exactly one also proves that the row before left nothing behind under this title.
        ASSERT_EQ(shown(c.title).size(), 1u) << c.what;
        QWindow* window = shown(c.title).front();
        if (c.field) {
            EXPECT_EQ(c.field(), window) << c.what;
        }
        // The pairs are in rising order and end before the notice goes, so time only moves
        // forward.
        for (const auto& [seconds, alpha] : c.alphas) {
            at(start, seconds);
            EXPECT_NEAR(alphaOf(window), alpha, 1e-6) << c.what << " at " << seconds;
        }
        at(start, c.gone - 0.01);
        EXPECT_TRUE(window->isVisible()) << c.what;
        at(start, c.gone + 0.01);
        // From here the window is looked up by title and no longer through the pointer, as a
        // closed window may be deleted.
        EXPECT_TRUE(shown(c.title).empty()) << c.what;
        if (c.field) {
            EXPECT_EQ(c.field(), nullptr) << c.what;
        }
        EXPECT_EQ(clock.pendingCount(), 0u) << c.what << ": nothing left ticking";
    }
}

TEST_F(NoticeBoardTest, NewerHintsBubblesAndPillsReplaceOlderOnesAndErrorsPileUp) {
    // A hint replaces a hint at once, and lives its own full time.
    board->showFloatingToast("first", ToastKind::hint);
    // A QPointer turns null when its window is deleted, so the check below works whether the
    // replaced window is only hidden or already destroyed.
    QPointer<QWindow> first = board->activeHintToast();
    at(0, 1.0);
    board->showFloatingToast("second", ToastKind::hint);
    EXPECT_FALSE(first && first->isVisible());
    ASSERT_EQ(shown(kNotice).size(), 1u);
    QWindow* second = board->activeHintToast();
    EXPECT_EQ(shown(kNotice).front(), second);
    // The first hint would have ended at 1.9. If its timer were still running, it could take the
    // second one's place in the board away here.
    at(0, 2.0);  // past the first's end
    EXPECT_EQ(board->activeHintToast(), second);
    EXPECT_TRUE(second->isVisible());
    // The second was shown at 1.0 and stays 1.9 seconds, so it is gone just after 2.9.
    at(0, 2.91);
    EXPECT_EQ(board->activeHintToast(), nullptr);
    EXPECT_TRUE(shown(kNotice).empty());

    // Errors neither replace a hint nor are replaced; they overlap.
    double start = clock.now();
    // All of these are shown at the same moment. The newer hint is gone after 1.9 seconds, leaving
    // the two errors, and those are gone after 3.3.
    board->showFloatingToast("hint", ToastKind::hint);
    QWindow* hint = board->activeHintToast();
    board->showFloatingToast("error one", ToastKind::error);
    board->showFloatingToast("error two", ToastKind::error);
    EXPECT_EQ(board->activeHintToast(), hint);
    EXPECT_EQ(shown(kNotice).size(), 3u);
    board->showFloatingToast("hint again", ToastKind::hint);
    EXPECT_EQ(shown(kNotice).size(), 3u);  // the hint swapped, the errors stayed
    at(start, 1.91);
    EXPECT_EQ(shown(kNotice).size(), 2u);
    at(start, 3.31);
    EXPECT_TRUE(shown(kNotice).empty());

    // A second bubble closes the first at once; the first's fade-out then no longer touches it.
    start = clock.now();
    board->showReactionBubble("one");
    QPointer<QWindow> firstBubble = board->activeReactionBubble();
    at(start, 1.0);
    board->showReactionBubble("two");
    QWindow* secondBubble = board->activeReactionBubble();
    EXPECT_FALSE(firstBubble && firstBubble->isVisible());
    EXPECT_EQ(shown(kNotice).size(), 1u);
    // The first bubble would have ended at 3.6. The second is 2.7 seconds old now, past its
    // fade-in and before its fade-out at 3.2, so its alpha must be exactly 1.
    at(start, 3.7);  // past the first's end
    EXPECT_EQ(board->activeReactionBubble(), secondBubble);
    EXPECT_TRUE(secondBubble->isVisible());
    EXPECT_NEAR(alphaOf(secondBubble), 1.0, 1e-9);
    // Shown at 1.0 with 3.6 seconds to live, it ends at 4.6.
    at(start, 4.61);
    EXPECT_EQ(board->activeReactionBubble(), nullptr);

    // A second pill replaces the first, whose auto-dismiss goes with it.
    start = clock.now();
    board->showEatWindowPill(2, {1, 2}, {});
    QPointer<QWindow> firstPill = board->activePillPanel();
    at(start, 2.0);
    board->showEatWindowPill(1, {7}, {"Docs"});
    QWindow* secondPill = board->activePillPanel();
    EXPECT_FALSE(firstPill && firstPill->isVisible());
    EXPECT_EQ(shown(kPill).size(), 1u);
    // The first pill's end was 5.3. The second, shown at 2.0, is 3.5 seconds old and stays opaque
    // until 7.0, then fades until 7.3.
    at(start, 5.5);  // past the first's end
    EXPECT_EQ(board->activePillPanel(), secondPill);
    EXPECT_NEAR(alphaOf(secondPill), 1.0, 1e-9);
    at(start, 7.31);
    EXPECT_EQ(board->activePillPanel(), nullptr);
    EXPECT_TRUE(shown(kPill).empty());

    // What was closed is deleted when the event loop turns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstBubble.isNull());
    EXPECT_TRUE(firstPill.isNull());
}

TEST_F(NoticeBoardTest, TappingThePillAsksOnceForItsTabsAndTakesItAway) {
    // Collects every signal, so a second one for the same pill would show as a second entry.
    std::vector<QList<qint64>> asked;
    QObject::connect(board.get(), &NoticeBoard::eatWindowTapped, [&](const QList<qint64>& ids) {
        // By then the pill is gone.
        EXPECT_EQ(board->activePillPanel(), nullptr);
        asked.push_back(ids);
    });
    board->showEatWindowPill(2, {41, 42}, {"One", "Two"});
    QPointer<QWindow> pill = board->activePillPanel();
    ASSERT_NE(pill, nullptr);
    // One second in, the pill is up and its own dismissal is still 4 seconds away.
    at(0, 1.0);
    click(pill, {200, 20});  // anywhere on the pill
    // The ids come back as they were passed to showEatWindowPill, and the signal has arrived by
    // the time click() returns.
    EXPECT_EQ(asked, (std::vector<QList<qint64>>{{41, 42}}));
    EXPECT_EQ(board->activePillPanel(), nullptr);
    EXPECT_FALSE(pill && pill->isVisible());
    // The closed window may still exist until deferred deletions run. Events sent straight to it
    // arrive although it is hidden, so the pill itself has to ignore a second tap.
    if (pill) {
        click(pill, {20, 20});  // already gone: nothing more
    }
    // Runs past the time the pill would have dismissed itself: the tap must have cancelled that,
    // with no further signal and no timer left.
    at(0, 10);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(clock.pendingCount(), 0u);

    // A press that slides off the pill before release is no tap.
    board->showEatWindowPill(1, {9}, {"Docs"});
    QWindow* other = board->activePillPanel();
    // The press is on the pill, but the release at y = 80 is below its 40 points. Window systems
    // send the release to the window that got the press, so such a position does occur.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20),
                      other->mapToGlobal(QPointF(20, 20)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(other, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 80),
                        other->mapToGlobal(QPointF(20, 80)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(other, &release);
    EXPECT_EQ(asked.size(), 1u);
    // The missed tap leaves the pill up, so it can still be tapped.
    EXPECT_EQ(board->activePillPanel(), other);
}

TEST_F(NoticeBoardTest, WindowsAreNamedFramelessAndOnlyThePillTakesClicks) {
    board->showFloatingToast("error", ToastKind::error);
    board->showFloatingToast("hint", ToastKind::hint);
    board->showReactionBubble("bubble");
    board->showEatWindowPill(2, {1, 2}, {});
    const auto notices = shown(kNotice);
    ASSERT_EQ(notices.size(), 3u);
    ASSERT_EQ(shown(kPill).size(), 1u);
    std::vector<QWindow*> all = notices;
    all.push_back(shown(kPill).front());
    for (QWindow* window : all) {
        const Qt::WindowFlags flags = window->flags();
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        // The window type is several bits wide and shares some with other types, so it is masked
        // out and compared whole instead of tested as a flag.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        // This is the format asked for, not the one granted, so the check doesn't depend on what
        // the offscreen platform supports.
        EXPECT_EQ(window->requestedFormat().alphaBufferSize(), 8);
        // Toasts and bubbles let clicks through to whatever lies beneath them; the pill must not,
        // or it could never be tapped.
        EXPECT_EQ(flags.testFlag(Qt::WindowTransparentForInput), window->title() == kNotice);
    }
}

TEST_F(NoticeBoardTest, WithoutTheAlienNothingShows) {
    board->showEatWindowPill(2, {1, 2}, {});
    QPointer<QWindow> pill = board->activePillPanel();
    // The board was handed a plain pointer in setAnchor, so it has to notice by itself that the
    // window is gone before it places another notice.
    anchor.reset();  // the alien's window goes
    board->showFloatingToast("error", ToastKind::error);
    board->showFloatingToast("hint", ToastKind::hint);
    board->showReactionBubble("bubble");
    board->showEatWindowPill(1, {3}, {"Docs"});
    EXPECT_TRUE(shown(kNotice).empty());
    // The newer pill could not show, but the older one still made way for it.
    EXPECT_TRUE(shown(kPill).empty());
    EXPECT_EQ(board->activeHintToast(), nullptr);
    EXPECT_EQ(board->activeReactionBubble(), nullptr);
    EXPECT_EQ(board->activePillPanel(), nullptr);
    // The older pill's dismissal timer must have gone with it, and the notices that could not show
    // must not have started any.
    EXPECT_EQ(clock.pendingCount(), 0u);

    // A board that never got an anchor behaves like one that lost it. As a local it is destroyed
    // before the fixture's clock and desktop.
    NoticeBoard unanchored(clock, desktop);
    unanchored.showFloatingToast("error", ToastKind::error);
    unanchored.showEatWindowPill(2, {1, 2}, {});
    EXPECT_TRUE(shown(kNotice).empty());
    EXPECT_TRUE(shown(kPill).empty());
}
