#include "AlienDropView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "DropPayload.h"

namespace grubble {

namespace {

void acceptCopy(QDropEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void refuse(QDropEvent* event) {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

}  // namespace

AlienDropView::AlienDropView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
}

bool AlienDropView::asleep() const {
    return isAlienAsleep && isAlienAsleep();
}

void AlienDropView::setHovering(bool hovering) {
    hovering_ = hovering;
    if (onDragHover) {
        onDragHover(hovering);
    }
}

void AlienDropView::refusedWhileSleeping() {
    if (onRefusedWhileSleeping) {
        onRefusedWhileSleeping();
    }
}

void AlienDropView::dragEnterEvent(QDragEnterEvent* event) {
    acceptingDrag_ = false;
    const QMimeData* payload = event->mimeData();
    if (payload == nullptr || (!DropPayload::offersAcceptedType(*payload) &&
                               !DropPayload::extractedImageFileURL(*payload))) {
        refuse(event);
        return;
    }
    // The alien notices the drag even while asleep, so that it can grumble about it.
    const bool sleeping = asleep();
    setHovering(true);
    if (sleeping) {
        refusedWhileSleeping();
        // No operation, yet the view stays Qt's drop target: Qt sends the leave (and a drop the
        // source makes all the same) only to a widget that took the entry, and the alien has to
        // hear that the drag is gone. The move that follows every entry gives the source its no.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        return;
    }
    acceptingDrag_ = true;
    acceptCopy(event);
}

void AlienDropView::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptingDrag_) {
        acceptCopy(event);
    } else {
        refuse(event);
    }
}

void AlienDropView::dragLeaveEvent(QDragLeaveEvent* event) {
    acceptingDrag_ = false;
    if (hovering_) {
        setHovering(false);
    }
    event->accept();
}

void AlienDropView::dropEvent(QDropEvent* event) {
    acceptingDrag_ = false;
    const bool sleeping = asleep();
    if (hovering_) {
        setHovering(false);
    }
    if (sleeping) {
        refusedWhileSleeping();
        refuse(event);
        return;
    }
    const QMimeData* payload = event->mimeData();
    if (payload == nullptr) {
        refuse(event);
        return;
    }
    // A drag carrying both a file and a link is a file drag: the image wins.
    if (const auto imageUrl = DropPayload::extractedImageFileURL(*payload)) {
        if (onImageDrop) {
            onImageDrop(*imageUrl);
        }
        acceptCopy(event);
        return;
    }
    if (const auto url = DropPayload::extractedURL(*payload)) {
        if (onURLDrop) {
            onURLDrop(*url, DropPayload::extractedTitle(*payload));
        }
        acceptCopy(event);
        return;
    }
    refuse(event);
}

}  // namespace grubble
