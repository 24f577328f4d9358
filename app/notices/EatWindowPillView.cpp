#include "notices/EatWindowPillView.h"

#include <QCoreApplication>

#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "alien/AlienPictures.h"
#include "notices/NoticeCard.h"

namespace grubble {

namespace {

// `text` cut to its first `characters` user-perceived characters (grapheme clusters), or whole
// when it has no more than `limit` of them.
QString shortened(const QString& text, int limit, int characters) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype cut = -1;
    while (boundaries.toNextBoundary() != -1) {
        ++seen;
        if (seen == characters) {
            cut = boundaries.position();
        }
        if (seen > limit) {
            return text.left(cut) + QStringLiteral("…");
        }
    }
    return text;
}

}  // namespace

QString EatWindowPillView::label(int tabCount, const QString& title) {
    if (tabCount == 1 && !title.isEmpty()) {
        //: The one tab left in a window just fed from; %1 is its title.
        return QCoreApplication::translate("EatWindowPillView", "Eat \"%1\" too?")
            .arg(shortened(title, kLongestTitle, kLongestTitle - 1));
    }
    return QCoreApplication::translate("EatWindowPillView", "Eat %n more from this window?",
                                       nullptr, tabCount);
}

void EatWindowPillView::paint(QPainter& painter, const QRectF& bounds, bool seeThrough) const {
    QColor background = AlienPalette::bodyMid;
    background.setAlphaF(0.96f);
    NoticeCard::paintBackground(painter, bounds, kCornerRadius, background, seeThrough);
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    NoticeCard::drawText(painter, bounds, label(), font, AlienPalette::eyeNavy, kHorizontalPadding);
}

}  // namespace grubble
