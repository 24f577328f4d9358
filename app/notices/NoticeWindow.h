#pragma once

#include <QRasterWindow>
#include <QRect>
#include <QString>
#include <functional>

#include "platform/Clock.h"

class QScreen;

namespace grubble {

class Desktop;

// One floating notice: a small frameless window above all others, on every desktop, with no
// taskbar entry, that never takes the keyboard focus. Its content is drawn by `paint`. It fades
// through the window's opacity when a compositor runs; without one a see-through window would
// show black corners, so it is cut to its rounded card instead and appears and goes at once
// (nothing ticks for fades no one can see). Timed on the clock; a window that goes takes its
// pending fades with it.
class NoticeWindow : public QRasterWindow {
    Q_OBJECT
public:
    // Draws the content filling `bounds`; `seeThrough` is false when the window is cut to shape.
    using Painter = std::function<void(QPainter& painter, const QRectF& bounds, bool seeThrough)>;

    // Clicks pass through unless `takesClicks`.
    NoticeWindow(Clock& clock, Desktop& desktop, const QString& title, QScreen* screen,
                 const QRect& geometry, double cornerRadius, bool takesClicks, Painter paint);
    ~NoticeWindow() override;

    // Puts it on screen without taking the focus, fading in over `fadeInSeconds` (0: at once).
    void present(double fadeInSeconds = 0);
    // `staySeconds` from now, starts fading out over `fadeSeconds`, then hides and reports
    // `faded()`.
    void fadeOutAfter(double staySeconds, double fadeSeconds);
    // Hides now; nothing pending runs any more.
    void dismiss();

    // How opaque it is meant to be now (also while opacity cannot be shown).
    double alpha() const;
    // Whether it is cut to its card (no compositor on an X display).
    bool isShaped() const { return shaped_; }

signals:
    // Clicked with the left button (only when it takes clicks).
    void tapped();
    // The fade-out finished and the window is hidden.
    void faded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double fadeProgress() const;
    void startFade(double to, double seconds);
    void step();

    Clock& clock_;
    Desktop& desktop_;
    double cornerRadius_;
    Painter paint_;
    bool compositing_ = false;
    bool shaped_ = false;
    bool pressed_ = false;
    // The fade running, or the last one: from `fadeFrom_` at `fadeStart_` to `fadeTo_`.
    double fadeFrom_ = 1;
    double fadeTo_ = 1;
    double fadeStart_ = 0;
    double fadeSeconds_ = 0;
    ClockTimer stepTimer_;
    ClockTimer stayTimer_;
    ClockTimer fadeEndTimer_;
};

}  // namespace grubble
