/*
 * Keeps one tall backing store divided into equal slots; paint advances to the next slot and show
 * flushes from that same slot, so a frame can be shown repeatedly without drawing.
 */
#include "alien/FrameStore.h"

#include <QPainter>
#include <QWindow>
#include <algorithm>

namespace grubble {

FrameStore::FrameStore(QWindow* window, QSize frameSize)
    : window_(window), frameSize_(frameSize), store_(window) {}

void FrameStore::paint(const std::function<void(QPainter&)>& draw) {
    const QSize storeSize(frameSize_.width(), frameSize_.height() * kSlots);
    if (store_.size() != storeSize) {
        store_.resize(storeSize);
    }
    // With frames 150 high the store is 1200 high; slot 2 starts at row 300, and slot 7 is
    // followed by slot 0.
    slot_ = (slot_ + 1) % kSlots;
    const QRect area(QPoint(0, slot_ * frameSize_.height()), frameSize_);
    store_.beginPaint(area);
    {
        QPainter painter(store_.paintDevice());
        painter.translate(area.topLeft());
        // Cleared in bands of fewer than 96 rows, which Qt fills without waking worker threads
        // (see SceneRenderer).
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int top = 0; top < frameSize_.height(); top += 64) {
            painter.fillRect(
                QRect(0, top, frameSize_.width(), std::min(64, frameSize_.height() - top)),
                Qt::transparent);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        draw(painter);
    }
    store_.endPaint();
    holdsFrame_ = true;
}

void FrameStore::show(const QRegion& region) {
    // The offset maps window rows to the slot: row 10 in slot 2 is read from store row 310.
    store_.flush(region, window_, QPoint(0, slot_ * frameSize_.height()));
}

}  // namespace grubble
