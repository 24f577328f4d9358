/*
 * Runs a notice's life on screen: present decides between see-through and cut to shape and starts
 * the fade-in, fadeOutAfter chains the stay, the fade-out and the hiding on two one-shot timers,
 * and dismiss cancels what is pending. A fade is only a start time, a duration and two end values;
 * the current opacity is computed from the clock whenever it is asked for, so the repeating step
 * timer merely pushes it to the window.
 */
#include "notices/NoticeWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "notices/NoticeCard.h"
#include "platform/Desktop.h"

namespace grubble {

namespace {

constexpr double kStepSeconds = 1.0 / 60;

}  // namespace

NoticeWindow::NoticeWindow(Clock& clock, Desktop& desktop, const QString& title, QScreen* screen,
                           const QRect& geometry, double cornerRadius, bool takesClicks,
                           Painter paint)
    : clock_(clock),
      desktop_(desktop),
      cornerRadius_(cornerRadius),
      paint_(std::move(paint)),
      stepTimer_(clock),
      stayTimer_(clock),
      fadeEndTimer_(clock) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (!takesClicks) {
        flags |= Qt::WindowTransparentForInput;
    }
    setFlags(flags);
    setTitle(title);
    // The alpha channel has to be asked for before the window is first shown, as the format is
    // fixed once the platform window is created.
    QSurfaceFormat seeThrough = format();
    seeThrough.setAlphaBufferSize(8);
    setFormat(seeThrough);
    // Shown without taking the focus from the window the user works in.
    setProperty("_q_showWithoutActivating", true);
    if (screen != nullptr) {
        setScreen(screen);
    }
    setGeometry(geometry);
    if (takesClicks) {
        setCursor(Qt::PointingHandCursor);
    }
}

NoticeWindow::~NoticeWindow() = default;

void NoticeWindow::present(double fadeInSeconds) {
    compositing_ = desktop_.hasCompositor();
    shaped_ = QGuiApplication::platformName() == QLatin1String("xcb") && !compositing_;
    if (shaped_) {
        setMask(NoticeCard::shape(size(), cornerRadius_));
    }
    if (fadeInSeconds > 0) {
        // With no fade run yet, alpha() returns fadeTo_, so this makes startFade begin at 0.
        fadeTo_ = 0;  // from clear
        setOpacity(compositing_ ? 0.0 : 1.0);
        show();
        startFade(1, fadeInSeconds);
    } else {
        setOpacity(1);
        show();
    }
}

void NoticeWindow::fadeOutAfter(double staySeconds, double fadeSeconds) {
    stayTimer_.startOnce(staySeconds, [this, fadeSeconds] {
        startFade(0, fadeSeconds);
        fadeEndTimer_.startOnce(fadeSeconds, [this] {
            stepTimer_.stop();
            hide();
            emit faded();
        });
    });
}

// Stopping the timers also means faded() is not emitted for a dismissed window.
void NoticeWindow::dismiss() {
    stepTimer_.stop();
    stayTimer_.stop();
    fadeEndTimer_.stop();
    hide();
}

double NoticeWindow::fadeProgress() const {
    // No duration means the fade is over; this also keeps the division below from dividing by
    // zero.
    if (fadeSeconds_ <= 0) {
        return 1;
    }
    return std::clamp((clock_.now() - fadeStart_) / fadeSeconds_, 0.0, 1.0);
}

double NoticeWindow::alpha() const {
    const double progress = fadeProgress();
    // A third of the way from 1 to 0 this gives 1 + (0 - 1) / 3, about 0.67.
    return progress >= 1 ? fadeTo_ : fadeFrom_ + (fadeTo_ - fadeFrom_) * progress;
}

void NoticeWindow::startFade(double to, double seconds) {
    // Read before the fields below change: a fade-out that interrupts a fade-in at 0.4 goes on
    // from 0.4 instead of jumping to 1.
    fadeFrom_ = alpha();
    fadeTo_ = to;
    fadeStart_ = clock_.now();
    fadeSeconds_ = seconds;
    // Opacity shows only through a compositor; without one nothing steps.
    if (compositing_) {
        stepTimer_.startRepeating(kStepSeconds, [this] { step(); });
    }
}

void NoticeWindow::step() {
    setOpacity(alpha());
    // Qt leaves the new opacity in its X request buffer until something flushes it, which a
    // quiet window may not do for a long while: a repaint does.
    update();
    if (fadeProgress() >= 1) {
        stepTimer_.stop();
    }
}

void NoticeWindow::showEvent(QShowEvent* event) {
    QRasterWindow::showEvent(event);
    desktop_.showOnAllDesktops(this);
}

void NoticeWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode overwrites the pixels with transparency; blending a transparent fill over them
    // would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_(painter, QRectF(QPointF(0, 0), QSizeF(size())), !shaped_);
}

void NoticeWindow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void NoticeWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Any release clears the press, so a tap needs a left press and release both here. A button
    // held while the pointer leaves still reports its release to this window, hence the bounds
    // check.
    const bool wasPressed = std::exchange(pressed_, false);
    event->accept();
    // A button fires when released over it.
    if (wasPressed && event->button() == Qt::LeftButton &&
        QRectF(QPointF(0, 0), QSizeF(size())).contains(event->position())) {
        emit tapped();
    }
}

}  // namespace grubble
