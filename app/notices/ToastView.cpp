/*
 * Picks font, colours and measures by kind and hands them to the card's painting, background first
 * so that the text lies on top.
 */
#include "notices/ToastView.h"

#include <QGuiApplication>
#include <QPainter>

#include "alien/AlienPictures.h"
#include "notices/NoticeCard.h"

namespace grubble {

ToastView::Look ToastView::look(ToastKind kind) {
    // Starts from a copy of the application's font, so its family carries over and only size,
    // weight and slant are set here.
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    Look look;
    switch (kind) {
        case ToastKind::error:
            font.setWeight(QFont::Medium);
            // The last two numbers are the padding and then the corner radius, in the order Look
            // declares them: 14 in from the sides, 12 at the corners.
            look = {font, Qt::white, QColor::fromRgbF(0.18f, 0.18f, 0.2f, 0.92f), 14, 12};
            break;
        case ToastKind::hint: {
            font.setWeight(QFont::Medium);
            QColor background = AlienPalette::bodyMid;
            background.setAlphaF(0.96f);
            look = {font, AlienPalette::eyeNavy, background, 14, 12};
            break;
        }
        case ToastKind::reaction: {
            font.setWeight(QFont::Normal);
            font.setItalic(true);
            QColor text = AlienPalette::eyeNavy;
            text.setAlphaF(0.75f);
            QColor background = AlienPalette::panelBG;
            background.setAlphaF(0.94f);
            look = {font, text, background, 16, 14};
            break;
        }
    }
    return look;
}

void ToastView::paint(QPainter& painter, const QRectF& bounds, bool seeThrough) const {
    const Look dress = look(kind);
    NoticeCard::paintBackground(painter, bounds, dress.cornerRadius, dress.background, seeThrough);
    NoticeCard::drawText(painter, bounds, message, dress.font, dress.text, dress.horizontalPadding);
}

}  // namespace grubble
