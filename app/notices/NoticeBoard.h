#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <vector>

#include "notices/ToastKind.h"

namespace grubble {

class Clock;
class Desktop;
class NoticeWindow;

// The floating notices above the alien's head: error and hint notices, reaction bubbles and the
// eat-the-rest-of-the-window pill, each a small window of its own placed against the alien's
// window and kept inside the usable area of its screen. At most one hint, one bubble and one
// pill at a time; errors may pile up. Timed on the clock. Main thread only.
class NoticeBoard : public QObject {
    Q_OBJECT
public:
    // Window titles, for the window manager and for tests.
    static inline const QString kNoticeTitle = QStringLiteral("Grubble notice");
    static inline const QString kPillTitle = QStringLiteral("Grubble pill");

    // How long each stays before it starts fading out, and how long that takes (seconds).
    static constexpr double kErrorStay = 3.0;
    static constexpr double kHintStay = 1.6;
    static constexpr double kToastFade = 0.3;
    static constexpr double kBubbleFadeIn = 0.35;
    static constexpr double kBubbleStay = 3.2;
    static constexpr double kBubbleFade = 0.4;
    static constexpr double kPillStay = 5.0;
    static constexpr double kPillFade = 0.3;

    // Its notices are shown on `desktop`; it and `clock` must outlive the board.
    NoticeBoard(Clock& clock, Desktop& desktop, QObject* parent = nullptr);
    ~NoticeBoard() override;

    // The window notices are placed against (the alien's). Without one, notices are dropped.
    void setAnchor(QWindow* alienWindow);

    void showFloatingToast(const QString& message, ToastKind kind);
    void showReactionBubble(const QString& line);
    // `tabIds` are the browser's ids of the tabs left in the window; `titles` theirs, in order.
    void showEatWindowPill(int count, const QList<qint64>& tabIds, const QStringList& titles);

    // What is on screen, for the app and its tests.
    QWindow* activeHintToast() const;
    QWindow* activeReactionBubble() const;
    QWindow* activePillPanel() const;

    // Where a window of `size` goes whose top-left is `offset` from the top centre of the
    // anchor's geometry: there, moved just enough to lie inside the available area of the
    // anchor's screen.
    static QRect placement(const QWindow& anchor, QSize size, QPoint offset);

signals:
    // The pill was tapped: the rest of that window should be eaten.
    void eatWindowTapped(const QList<qint64>& tabIds);

private:
    template <typename Paint>
    NoticeWindow* open(const QString& title, QSize size, QPoint offset, double cornerRadius,
                       bool takesClicks, Paint paint);
    // Takes it off screen at once; it is deleted when the event loop next turns.
    static void close(NoticeWindow* window);
    // Once `window` has faded out it is deleted, and `slot` forgets it if it still holds it.
    void goesWhenFaded(NoticeWindow* window, QPointer<NoticeWindow>* slot);

    Clock& clock_;
    Desktop& desktop_;
    QPointer<QWindow> anchor_;
    QPointer<NoticeWindow> hint_;
    QPointer<NoticeWindow> bubble_;
    QPointer<NoticeWindow> pill_;
    // Every notice not yet deleted, deleted with the board.
    std::vector<QPointer<NoticeWindow>> windows_;
};

}  // namespace grubble
