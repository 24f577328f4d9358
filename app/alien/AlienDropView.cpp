#include "alien/AlienDropView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "alien/DropPayload.h"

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

AlienDropView::AlienDropView(QObject* parent) : QObject(parent) {}

bool AlienDropView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::DragLeave:
            dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            return QObject::event(event);
    }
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
        // No operation, yet the entry is taken, so that the alien hears the leave (or a drop the
        // source makes all the same) and stops swelling. The move that follows every entry
        // gives the source its no.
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
