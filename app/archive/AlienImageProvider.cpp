/*
 * Maps a state name to the alien's picture; an id other than "sleepy" or "happy" gets the idle
 * one.
 */
#include "archive/AlienImageProvider.h"

#include "alien/AlienPictures.h"

namespace grubble {

QImage AlienImageProvider::requestImage(const QString& id, QSize* size,
                                        const QSize& requestedSize) {
    AlienState state = AlienState::idle;
    if (id == QLatin1String("sleepy")) {
        state = AlienState::sleepy;
    } else if (id == QLatin1String("happy")) {
        state = AlienState::happy;
    }
    const QImage base = alienPicture(state);
    QImage image = base;
    if (requestedSize.isValid() && !requestedSize.isEmpty() && !base.isNull()) {
        // The larger ratio wins so the final scaling need not enlarge: a 100x100 base asked for at
        // 200x150 is drawn at 2.0, then fitted to 150x150.
        const double scale = std::max(double(requestedSize.width()) / base.width(),
                                      double(requestedSize.height()) / base.height());
        image = scale > 1.0 ? alienPicture(state, scale) : base;
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (size) {
        *size = image.size();
    }
    return image;
}

}  // namespace grubble
