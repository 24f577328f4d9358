/*
 * Opens the floating notices, places them by the alien and ends them. Each show method closes the
 * notice it replaces, has open() place and create a window, hooks up its removal with
 * goesWhenFaded(), presents it and starts its stay. The slots hint_, bubble_ and pill_ hold the
 * current notice of their kind, while windows_ holds every window opened, errors included, so that
 * the destructor can delete those left.
 */
#include "notices/NoticeBoard.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "notices/EatWindowPillView.h"
#include "notices/NoticeWindow.h"
#include "notices/ToastView.h"
#include "platform/Clock.h"

namespace grubble {

namespace {

constexpr QSize kToastSize(200, 40);
// Offsets run from the middle of the alien's top edge to the notice's top left corner. Here -100
// is half the width of 200, which centres the toast, and -48 with a height of 40 leaves a gap of
// 8.
constexpr QPoint kToastOffset(-100, -48);
constexpr QSize kBubbleSize(220, 36);
constexpr QPoint kBubbleOffset(-110, -40);
constexpr QSize kPillSize(260, 40);
constexpr QPoint kPillOffset(-130, -48);

}  // namespace

NoticeBoard::NoticeBoard(Clock& clock, Desktop& desktop, QObject* parent)
    : QObject(parent), clock_(clock), desktop_(desktop) {}

NoticeBoard::~NoticeBoard() {
    // Windows already deleted have turned their QPointer null, and deleting null does nothing.
    for (const auto& window : windows_) {
        delete window.data();
    }
}

void NoticeBoard::setAnchor(QWindow* alienWindow) {
    anchor_ = alienWindow;
}

QRect NoticeBoard::placement(const QWindow& anchor, QSize size, QPoint offset) {
    const QRect alien = anchor.geometry();
    QRect placed(QPoint(alien.x() + alien.width() / 2, alien.y()) + offset, size);
    QScreen* screen = QGuiApplication::screenAt(alien.center());
    // The alien's centre can lie outside all screens; its window's own screen is used then.
    if (screen == nullptr) {
        screen = anchor.screen();
    }
    if (screen == nullptr) {
        return placed;
    }
    // At the default corner the alien is too close to the edge for a notice centred on it.
    const QRect area = screen->availableGeometry();
    // right() is the last column inside the area, hence the + 1. With an area of 0 to 1919 and a
    // toast 200 wide, a left edge of 1750 becomes 1720. In an area narrower than the notice, the
    // left edge wins.
    placed.moveLeft(
        std::max(area.left(), std::min(placed.left(), area.right() + 1 - size.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - size.height())));
    return placed;
}

template <typename Paint>
NoticeWindow* NoticeBoard::open(const QString& title, QSize size, QPoint offset,
                                double cornerRadius, bool takesClicks, Paint paint) {
    // Forgets windows deleted since the last call, so the list does not grow with each notice.
    std::erase_if(windows_, [](const QPointer<NoticeWindow>& window) { return window.isNull(); });
    // Dereferences the anchor, so callers must have checked that it is set.
    const QRect geometry = placement(*anchor_, size, offset);
    QScreen* screen = QGuiApplication::screenAt(geometry.center());
    auto* window = new NoticeWindow(clock_, desktop_, title, screen ? screen : anchor_->screen(),
                                    geometry, cornerRadius, takesClicks, std::move(paint));
    windows_.emplace_back(window);
    return window;
}

// `slot` must be a member of this board: the connection ends with the board, so the pointer is not
// used after it.
void NoticeBoard::goesWhenFaded(NoticeWindow* window, QPointer<NoticeWindow>* slot) {
    connect(window, &NoticeWindow::faded, this, [window, slot] {
        // Clears the slot only if it still holds this window. An error toast is never in hint_, so
        // its fading leaves a current hint alone.
        if (*slot == window) {
            *slot = nullptr;
        }
        // Deferred because the window is still emitting its signal here.
        window->deleteLater();
    });
}

void NoticeBoard::close(NoticeWindow* window) {
    if (window != nullptr) {
        window->dismiss();
        // Deferred too: the pill is closed from within its own tapped signal.
        window->deleteLater();
    }
}

void NoticeBoard::showFloatingToast(const QString& message, ToastKind kind) {
    if (anchor_.isNull()) {
        return;
    }
    // A hint replaces the hint on screen; errors pile up and stay their time.
    if (kind == ToastKind::hint && hint_) {
        close(hint_);
        hint_ = nullptr;
    }
    const ToastView view(message, kind);
    NoticeWindow* window =
        open(kNoticeTitle, kToastSize, kToastOffset, ToastView::look(kind).cornerRadius, false,
             [view](QPainter& painter, const QRectF& bounds, bool seeThrough) {
                 view.paint(painter, bounds, seeThrough);
             });
    goesWhenFaded(window, &hint_);
    window->present();
    if (kind == ToastKind::hint) {
        hint_ = window;
    }
    window->fadeOutAfter(kind == ToastKind::hint ? kHintStay : kErrorStay, kToastFade);
}

void NoticeBoard::showReactionBubble(const QString& line) {
    if (anchor_.isNull()) {
        return;
    }
    if (bubble_) {
        close(bubble_);
        bubble_ = nullptr;
    }
    const ToastView view(line, ToastKind::reaction);
    NoticeWindow* window = open(kNoticeTitle, kBubbleSize, kBubbleOffset,
                                ToastView::look(ToastKind::reaction).cornerRadius, false,
                                [view](QPainter& painter, const QRectF& bounds, bool seeThrough) {
                                    view.paint(painter, bounds, seeThrough);
                                });
    goesWhenFaded(window, &bubble_);
    window->present(kBubbleFadeIn);
    bubble_ = window;
    window->fadeOutAfter(kBubbleStay, kBubbleFade);
}

void NoticeBoard::showEatWindowPill(int count, const QList<qint64>& tabIds,
                                    const QStringList& titles) {
    // A newer pill replaces the one on screen, and that one's dismissal with it.
    if (pill_) {
        // Done before the anchor is checked, so a request without an anchor still takes the old
        // pill away.
        close(pill_);
        pill_ = nullptr;
    }
    if (anchor_.isNull()) {
        return;
    }
    // value(0) gives an empty string for an empty list, and the label then uses the count even for
    // a single tab.
    const EatWindowPillView view(count, titles.value(0));
    NoticeWindow* window =
        open(kPillTitle, kPillSize, kPillOffset, EatWindowPillView::kCornerRadius, true,
             [view](QPainter& painter, const QRectF& bounds, bool seeThrough) {
                 view.paint(painter, bounds, seeThrough);
             });
    connect(window, &NoticeWindow::tapped, this, [this, window, tabIds] {
        // Lets a pill act only while it is the current one: a tap on a replaced pill, or a second
        // tap, is ignored.
        if (pill_ != window) {
            return;
        }
        close(window);
        // Cleared before the signal, so a pill shown by a receiver is not wiped from the slot
        // afterwards.
        pill_ = nullptr;
        emit eatWindowTapped(tabIds);
    });
    goesWhenFaded(window, &pill_);
    window->present();
    pill_ = window;
    window->fadeOutAfter(kPillStay, kPillFade);
}

QWindow* NoticeBoard::activeHintToast() const {
    return hint_;
}

QWindow* NoticeBoard::activeReactionBubble() const {
    return bubble_;
}

QWindow* NoticeBoard::activePillPanel() const {
    return pill_;
}

}  // namespace grubble
