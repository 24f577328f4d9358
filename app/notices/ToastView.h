#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "notices/ToastKind.h"

class QPainter;

namespace grubble {

// What an error notice, a hint notice or a reaction bubble shows: its message on a rounded
// card dressed by kind.
class ToastView {
public:
    struct Look {
        QFont font;
        QColor text;
        QColor background;
        double horizontalPadding = 0;
        double cornerRadius = 0;
    };

    ToastView(QString text, ToastKind dress) : message(std::move(text)), kind(dress) {}

    static Look look(ToastKind kind);

    // Draws the card filling `bounds`. When the window cannot be see-through (it is cut to the
    // card's shape instead), the card is filled solid, edge to edge, so no dark fringe shows.
    void paint(QPainter& painter, const QRectF& bounds, bool seeThrough) const;

    QString message;
    ToastKind kind;
};

}  // namespace grubble
