#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWindow>

namespace grubble {

class Clock;

// How a floating notice looks: an error, a hint, or a reaction bubble.
enum class ToastKind { error, hint, reaction };

// The floating notices above the alien's head: error and hint notices, reaction bubbles and the
// eat-the-rest-of-the-window pill, each a small window of its own placed against the alien's
// window and kept inside the usable area of its screen. At most one hint, one bubble and one
// pill at a time; errors may pile up. Timed on the clock. Main thread only.
class NoticeBoard : public QObject {
    Q_OBJECT
public:
    explicit NoticeBoard(Clock& clock, QObject* parent = nullptr);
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

signals:
    // The pill was tapped: the rest of that window should be eaten.
    void eatWindowTapped(const QList<qint64>& tabIds);
};

}  // namespace grubble
