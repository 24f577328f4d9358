/*
 * Paints a notice's card and fits its text into it. Drawing text first turns the box height into a
 * number of lines, then has the text wrapped paragraph by paragraph and, where that runs over, cut
 * in its last line, and finally draws the result one line at a time as a centred block. The
 * background is either a smooth rounded rectangle or a plain solid fill; with the fill, the
 * rounded corners come from the region built for the window. No state is kept between calls.
 */
#include "notices/NoticeCard.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace grubble {

namespace {

// Wrapping, cutting and drawing measure with the device being painted on; with differing metrics a
// line judged to fit could come out wider than its box.
QFontMetricsF metricsFor(const QFont& font, const QPaintDevice* device) {
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

// The lines `paragraph` wraps into at `width`, as [start, length) pairs.
QList<QPair<int, int>> wrapped(const QString& paragraph, const QFont& font, double width,
                               const QPaintDevice* device) {
    QList<QPair<int, int>> spans;
    // An empty paragraph counts as one empty line, so "a" and "b" with a blank line between them
    // give three lines.
    if (paragraph.isEmpty()) {
        spans.append({0, 0});
        return spans;
    }
    QTextLayout layout(paragraph, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return spans;
}

}  // namespace

QStringList NoticeCard::lines(const QString& text, const QFont& font, double width, int maxLines,
                              const QPaintDevice* device) {
    maxLines = std::max(1, maxLines);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    QStringList shown;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        const auto spans = wrapped(paragraph, font, width, device);
        for (qsizetype s = 0; s < spans.size(); ++s) {
            // The last allowed line is special only when text remains after it. With maxLines 2,
            // "one", "two" and "three" on their own lines give "one" and then "two three", which
            // ends in "…" only if it is wider than the box.
            if (shown.size() == maxLines - 1) {
                const bool more = s + 1 < spans.size() || p + 1 < paragraphs.size();
                if (more) {
                    // The last line that fits takes the rest of the text, cut short with "…"
                    // unless it all fits there.
                    QString rest = paragraph.mid(spans[s].first);
                    for (qsizetype q = p + 1; q < paragraphs.size(); ++q) {
                        rest += QLatin1Char(' ') + paragraphs[q];
                    }
                    // Collapses the doubled spaces that blank paragraphs leave in the joined text.
                    rest = rest.simplified();
                    shown.append(metricsFor(font, device).elidedText(rest, Qt::ElideRight, width));
                    return shown;
                }
            }
            // Drops the space left at a wrap point, so it takes no part in centring the line.
            shown.append(paragraph.mid(spans[s].first, spans[s].second).trimmed());
        }
    }
    return shown;
}

void NoticeCard::paintBackground(QPainter& painter, const QRectF& bounds, double cornerRadius,
                                 const QColor& fill, bool seeThrough) {
    painter.save();
    if (seeThrough) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    } else {
        // Cut to shape, the window's pixels show as they are, over nothing: solid colour only.
        QColor solid = fill;
        solid.setAlpha(255);
        painter.fillRect(bounds, solid);
    }
    painter.restore();
}

QRegion NoticeCard::shape(QSize size, double cornerRadius) {
    QImage outline(size, QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    {
        // Painted without antialiasing, so a pixel is fully in or fully out, and in its own block,
        // so the painter has ended before the image is read.
        QPainter painter(&outline);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), cornerRadius, cornerRadius);
    }
    return QRegion(QBitmap::fromImage(outline.createAlphaMask()));
}

void NoticeCard::drawText(QPainter& painter, const QRectF& bounds, const QString& text,
                          const QFont& font, const QColor& colour, double horizontalPadding) {
    const QFontMetricsF metrics = metricsFor(font, painter.device());
    const double lineHeight = metrics.height();
    // The vertical padding gives way to a second line, as the card's height allows.
    const QRectF box = bounds.adjusted(horizontalPadding, 2, -horizontalPadding, -2);
    const int maxLines = std::max(1, int(std::floor(box.height() / lineHeight)));
    const QStringList shown = lines(text, font, box.width(), maxLines, painter.device());
    double top = box.center().y() - lineHeight * double(shown.size()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    for (const QString& line : shown) {
        painter.drawText(QRectF(box.left(), top, box.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += lineHeight;
    }
    painter.restore();
}

}  // namespace grubble
