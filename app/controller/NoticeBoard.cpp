/*
 * Empty implementation of the board: the clock is not kept, requests to show a notice return with
 * nothing on screen, and the three window accessors answer null, which callers must accept.
 */
#include "NoticeBoard.h"

#include "Clock.h"

namespace grubble {

NoticeBoard::NoticeBoard(Clock&, QObject* parent) : QObject(parent) {}
NoticeBoard::~NoticeBoard() = default;
void NoticeBoard::setAnchor(QWindow*) {}
void NoticeBoard::showFloatingToast(const QString&, ToastKind) {}
void NoticeBoard::showReactionBubble(const QString&) {}
void NoticeBoard::showEatWindowPill(int, const QList<qint64>&, const QStringList&) {}
QWindow* NoticeBoard::activeHintToast() const {
    return nullptr;
}
QWindow* NoticeBoard::activeReactionBubble() const {
    return nullptr;
}
QWindow* NoticeBoard::activePillPanel() const {
    return nullptr;
}

}  // namespace grubble
