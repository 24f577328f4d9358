/*
 * Turns the alien window's position into a lower-left origin in y-up points and back, and keeps
 * that origin in the user defaults. Reads and moves both go through the move tracker: a move is
 * noted there before the window is asked for it, and the origin prefers that intended place to the
 * one the window reports. Saving therefore stores where the window is headed.
 */
#include "alien/AlienPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "alien/ScreenSpace.h"
#include "platform/UserDefaults.h"

namespace grubble {

namespace {

QScreen* mainScreen() {
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary;
    }
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace

AlienPlacement::AlienPlacement(QWindow& window, const UserDefaults& defaults)
    : window_(window), defaults_(defaults) {}

QPointF AlienPlacement::defaultOrigin() {
    QScreen* screen = mainScreen();
    if (screen == nullptr) {
        return {0, 0};
    }
    const QRectF visible = ScreenSpace::upRect(screen->availableGeometry());
    // With a usable area from x 0 and 1920 wide, the left edge lands at 1920 - 150 - 20 = 1750.
    return {visible.x() + visible.width() - kWindowSize - 20, visible.y() + 20};
}

std::optional<QPointF> AlienPlacement::savedOrigin(const UserDefaults& defaults) {
    const QVariant stored = defaults.open().value(settingName(settings::kAlienWindowOrigin));
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    const QVariantList list = stored.toList();
    if (list.size() != 2) {
        return std::nullopt;
    }
    bool okX = false, okY = false;
    const double x = list[0].toDouble(&okX), y = list[1].toDouble(&okY);
    if (!okX || !okY) {
        return std::nullopt;
    }
    return QPointF(x, y);
}

QPointF AlienPlacement::origin() const {
    return ScreenSpace::originOf(moves_.intended().value_or(window_.position()), kWindowSize);
}

void AlienPlacement::moveTo(QPointF origin) {
    const QPoint topLeft = ScreenSpace::topLeftFor(origin, kWindowSize);
    // Noted before the window is moved, since setPosition may bring a move report at once.
    moves_.asked(topLeft);
    window_.setPosition(topLeft);
}

void AlienPlacement::save() const {
    const QPointF here = origin();
    defaults_.open().setValue(settingName(settings::kAlienWindowOrigin),
                              QVariantList{here.x(), here.y()});
}

void AlienPlacement::reset() {
    moveTo(defaultOrigin());
    save();
}

QRectF AlienPlacement::visibleFrame() const {
    QScreen* here = window_.screen();
    if (here == nullptr) {
        here = mainScreen();
    }
    return here ? ScreenSpace::upRect(here->availableGeometry()) : QRectF();
}

}  // namespace grubble
