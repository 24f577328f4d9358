#include "alien/AlienPictures.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <utility>

namespace grubble {

namespace {

const QColor kIrisBlue = QColor::fromRgbF(0.227f, 0.357f, 0.627f);

// Ovals are given as (x, y, width, height) with y growing upwards from the picture's bottom,
// as the face was designed.
class UpPainter {
public:
    UpPainter(QPainter& painter, double height) : painter_(painter), height_(height) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setPen(Qt::NoPen);
    }
    void oval(double x, double y, double w, double h, const QColor& colour) {
        painter_.setBrush(colour);
        painter_.drawEllipse(QRectF(x, height_ - y - h, w, h));
    }
    QPainter& painter() { return painter_; }

private:
    QPainter& painter_;
    double height_;
};

QImage blank(double points, double scale) {
    const int pixels = qRound(points * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

void paintAlienFace(QPainter& painter, AlienState state) {
    painter.save();
    UpPainter up(painter, 120);
    up.oval(5, 5, 110, 110, AlienPalette::bodyMid);

    const double h = state == AlienState::blink ? 2 : state == AlienState::sleepy ? 7 : 18;
    up.oval(24, 38, 20, h, AlienPalette::eyeNavy);
    if (h > 4) {
        up.oval(28, 41, 12, h - 5, kIrisBlue);
        up.oval(34, 45, 5, 5, Qt::white);
        up.oval(76, 38, 20, h, AlienPalette::eyeNavy);
        up.oval(80, 41, 12, h - 5, kIrisBlue);
        up.oval(86, 45, 5, 5, Qt::white);
    } else {
        up.oval(76, 38, 20, h, AlienPalette::eyeNavy);
    }
    if (state == AlienState::happy || state == AlienState::eat) {
        QColor cheek = AlienPalette::cheekPink;
        cheek.setAlphaF(0.7f);
        up.oval(10, 30, 18, 11, cheek);
        up.oval(92, 30, 18, 11, cheek);
    }
    up.oval(43, 100, 4, 12, AlienPalette::eyeNavy);
    up.oval(40, 109, 10, 10, AlienPalette::antennaYellow);
    up.oval(73, 103, 4, 10, AlienPalette::eyeNavy);
    up.oval(70, 111, 10, 10, AlienPalette::antennaYellow);
    painter.restore();
}

QImage drawnAlienPicture(AlienState state, double scale) {
    QImage image = blank(120, scale);
    QPainter painter(&image);
    paintAlienFace(painter, state);
    painter.end();
    return image;
}

namespace {
// Every state at two scales, with room to spare.
constexpr qsizetype kDrawnFacesKiB = 8 * 1024;
}  // namespace

QImage alienPicture(AlienState state, double scale) {
    // Shipped art does not change while the app runs: look each state up once.
    static std::map<AlienState, QImage> art;
    auto found = art.find(state);
    if (found == art.end()) {
        found =
            art.emplace(state, QImage(QStringLiteral(":/Alien/%1.png").arg(rawValue(state)))).first;
    }
    const QImage& named = found->second;
    if (!named.isNull() && named.width() / named.devicePixelRatio() > 2) {
        return named;
    }
    // Drawn faces are kept per state and scale, so a face shown again (at every blink) is the
    // same image, and what was worked out from it (the window's outline) is found again. The
    // cache drops the least recently used faces, not all of them, when a scale change fills it.
    static QCache<std::pair<int, int>, QImage> drawn(kDrawnFacesKiB);
    const std::pair<int, int> key(static_cast<int>(state), qRound(scale * 100));
    if (const QImage* hit = drawn.object(key)) {
        return *hit;
    }
    const QImage made = drawnAlienPicture(state, scale);
    drawn.insert(key, new QImage(made), std::max<qsizetype>(1, made.sizeInBytes() / 1024));
    return made;
}

namespace {
int heartDraws = 0;
}

const QImage& heartPicture() {
    static const QImage heart = [] {
        ++heartDraws;
        // Drawn at twice the size so it stays crisp on dense screens.
        QImage image = blank(28, 2.0);
        const double w = 28, h = 28;
        // The outline is designed with y up; flip it once.
        auto p = [&](double x, double y) { return QPointF(x * w, h - y * h); };
        QPainterPath path;
        path.moveTo(p(0.5, 0.05));
        path.cubicTo(p(0.92, 0.18), p(1.02, 0.42), p(1, 0.68));
        path.cubicTo(p(0.98, 1), p(0.72, 1.02), p(0.5, 0.88));
        path.cubicTo(p(0.28, 1.02), p(0.02, 1), p(0, 0.68));
        path.cubicTo(p(-0.02, 0.42), p(0.08, 0.18), p(0.5, 0.05));
        path.closeSubpath();
        QPainter painter(&image);
        UpPainter up(painter, h);
        up.painter().fillPath(path, AlienPalette::cheekPink);
        QColor shine = Qt::white;
        shine.setAlphaF(0.55f);
        up.oval(0.22 * w, 0.6 * h, 0.18 * w, 0.14 * h, shine);
        return image;
    }();
    return heart;
}

int heartDrawCount() {
    return heartDraws;
}

}  // namespace grubble
