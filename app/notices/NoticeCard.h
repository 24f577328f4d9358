#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;

namespace grubble {

// What every floating notice is drawn from: a rounded card and centred text on it.
//
// The text: each line feed starts a new line, long lines wrap at word boundaries (anywhere
// inside a word too long for a line), every line is centred, and the block is centred on the
// card. What does not fit in the card's height is cut after the last line that fits, which then
// ends in "…", so no glyph is ever cut in half.
class NoticeCard {
public:
    // The card's background filling `bounds`. When the window cannot be see-through (it is cut
    // to the card's shape instead), it is filled solid, edge to edge, so no dark fringe shows.
    static void paintBackground(QPainter& painter, const QRectF& bounds, double cornerRadius,
                                const QColor& fill, bool seeThrough);

    // The card's outline for a window of `size`, for cutting the window to it.
    static QRegion shape(QSize size, double cornerRadius);

    // Draws `text` on the card `bounds`, kept `horizontalPadding` in from its sides.
    static void drawText(QPainter& painter, const QRectF& bounds, const QString& text,
                         const QFont& font, const QColor& colour, double horizontalPadding);

    // The lines drawn for `text` in a box `width` wide holding at most `maxLines` lines.
    static QStringList lines(const QString& text, const QFont& font, double width, int maxLines,
                             const QPaintDevice* device = nullptr);
};

}  // namespace grubble
