/*
 * Joins the alien's scene to a real window. The ticker calls back on each scene frame; the scene's
 * signature is compared with the last drawn one, and only a difference leads to painting, cutting
 * the outline where there is no compositor, and showing. Pointer events go to the scene with drags
 * measured on the screen, and drag-and-drop events go to the drop view, whose callbacks come back
 * as signals. The scene moves the window through the AlienHost calls, which end in the placement.
 */
#include "alien/AlienWindow.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>

#include "alien/AlienDropView.h"
#include "alien/ScreenSpace.h"
#include "platform/Desktop.h"
#include "scene/SceneTicker.h"

namespace grubble {

AlienWindow::AlienWindow(Clock& clock, RandomSource& random, Desktop& desktop,
                         const UserDefaults& defaults)
    : desktop_(desktop),
      placement_(*this, defaults),
      frames_(this, QSize(kSize, kSize)),
      fade_(*this, clock) {
    setTitle(QStringLiteral("Grubble"));  // what the desktop, and our checks, find it by
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
             Qt::NoDropShadowWindowHint);
    // The alpha channel has to be asked for before the native window is created, since a surface
    // format set later has no effect on it.
    QSurfaceFormat seeThrough = format();
    seeThrough.setAlphaBufferSize(8);
    setFormat(seeThrough);
    // Equal minimum and maximum keep the window at one size, which the frame store's slots and the
    // y flip in mouseMoveEvent count on.
    setMinimumSize(QSize(kSize, kSize));
    setMaximumSize(QSize(kSize, kSize));
    setGeometry(
        QRect(ScreenSpace::topLeftFor(placement_.startingOrigin(), kSize), QSize(kSize, kSize)));

    dropView_ = std::make_unique<AlienDropView>();

    scene_ = std::make_unique<AlienScene>(QSizeF(kSize, kSize), clock, random);
    ticker_ = std::make_unique<SceneTicker>(*scene_);
    ticker_->onFrame = [this] { frameStepped(); };
    ticker_->visibleValues = [this] {
        return SceneRenderer::visibleValues(*scene_, devicePixelRatio());
    };

    dropView_->isAlienAsleep = [this] { return scene_->currentState() == AlienState::sleepy; };
    dropView_->onDragHover = [this](bool on) { scene_->setDropTargetHighlight(on); };
    dropView_->onURLDrop = [this](const QUrl& url, std::optional<QString> title) {
        emit urlDropped(url, title.value_or(QString()));
    };
    dropView_->onImageDrop = [this](const QUrl& url) { emit imageDropped(url); };
    dropView_->onRefusedWhileSleeping = [this] { emit refusedWhileSleeping(); };
    // Set up last, when the placement, ticker and drop view that the scene's host calls and
    // callbacks lead to all exist.
    scene_->setUp(this, devicePixelRatio());
}

AlienWindow::~AlienWindow() {
    // The ticker and the scene go before what their callbacks touch.
    ticker_.reset();
    scene_.reset();
}

void AlienWindow::flyHome() {
    raise();
    requestActivate();
    scene_->startFlyHome(AlienPlacement::defaultOrigin());
}

// Passes on every move the window system reports, including ones the placement did not ask for
// itself.
void AlienWindow::moveEvent(QMoveEvent* event) {
    placement_.windowMoved(event->pos());
    QWindow::moveEvent(event);
}

void AlienWindow::tapped() {
    emit clicked();
}

void AlienWindow::setHiddenForFullScreen(bool hidden) {
    hiddenForFullScreen_ = hidden;
    setFlag(Qt::WindowTransparentForInput, hidden);
    if (!desktop_.hasCompositor()) {
        // Opacity needs a compositor; without one, get out of the way outright.
        fade_.stop();
        setVisible(!hidden);
        return;
    }
    fade_.fadeTo(hidden ? 0.0 : 1.0);
}

// The drop view is no part of the window's own event delivery, so drag events are sent to it by
// hand and its answer is returned as the window's.
bool AlienWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return QCoreApplication::sendEvent(dropView_.get(), event);
        default:
            return QWindow::event(event);
    }
}

// Whether to cut the window is decided anew at each show. Clearing the signature and forgetting
// the frame make the next step or exposure draw, even if the picture is the same as before hiding.
void AlienWindow::showEvent(QShowEvent* event) {
    QWindow::showEvent(event);
    shaped_ = QGuiApplication::platformName() == QLatin1String("xcb") && !desktop_.hasCompositor();
    desktop_.showOnAllDesktops(this);
    drawnSignature_.clear();
    frames_.forget();
}

void AlienWindow::exposeEvent(QExposeEvent*) {
    if (isExposed() && !frames_.holdsFrame()) {
        redraw();
    }
}

void AlienWindow::paintEvent(QPaintEvent* event) {
    // Uncovered again (or, without a compositor, newly inside the picture's outline): the frame
    // in the store is still the right one.
    if (!frames_.holdsFrame()) {
        redraw();
    } else {
        frames_.show(event->region());
    }
    event->accept();
}

// The signature is moved into redraw so that it is not computed twice for one frame.
void AlienWindow::frameStepped() {
    auto signature = SceneRenderer::signature(*scene_, devicePixelRatio());
    if (signature != drawnSignature_) {
        redraw(std::move(signature));
    }
}

void AlienWindow::redraw() {
    redraw(SceneRenderer::signature(*scene_, devicePixelRatio()));
}

// While unexposed, drawnSignature_ keeps its old value and the store holds no frame, so
// exposeEvent draws the current picture later. Otherwise the order is paint, cut, show: the frame
// arrives in a window that already has its outline.
void AlienWindow::redraw(std::vector<long long> signature) {
    if (!isExposed()) {
        // Nothing to show it on; the next exposure draws the frame of that moment.
        frames_.forget();
        return;
    }
    drawnSignature_ = std::move(signature);
    ++framesDrawn_;
    frames_.paint([this](QPainter& painter) { renderer_.render(painter, *scene_); });
    if (shaped_) {
        // Without a compositor the clear parts would show black: cut the window to the picture.
        // A frame whose outline is the last one's (a blink, a frame drawn again) sends the X
        // server nothing more.
        const QRegion outline =
            outline_.of(renderer_, *scene_, QSize(kSize, kSize), devicePixelRatio());
        if (outline != mask()) {
            setMask(outline);
            ++shapesSent_;
        }
    }
    frames_.show(QRect(0, 0, kSize, kSize));
    emit frameShown();
}

void AlienWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        showMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    leftPressed_ = true;
    // Kept in screen coordinates, because the window follows the pointer during a drag and
    // positions inside it would shift with it.
    lastGlobal_ = event->globalPosition().toPoint();
    scene_->mouseDown();
}

void AlienWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (leftPressed_ && (event->buttons() & Qt::LeftButton)) {
        // Differences of whole-pixel positions add up exactly to the pointer's total movement, so
        // rounding does not build up over a drag.
        const QPoint delta = global - lastGlobal_;
        lastGlobal_ = global;
        if (!delta.isNull()) {
            scene_->mouseDragged(delta.x(), delta.y());
        }
        return;
    }
    // Scene points have y up.
    const QPointF local = event->position();
    // With a side of 150, a pointer 10 below the top edge becomes y = 140 in the scene.
    scene_->mouseMoved({local.x(), kSize - local.y()});
}

// A release counts only after a left press seen here, so each mouseUp has its mouseDown.
void AlienWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftPressed_) {
        return;
    }
    leftPressed_ = false;
    scene_->mouseUp();
}

void AlienWindow::showMenu(const QPoint& globalPos) {
    QMenu menu;
    menu.addAction(tr("Settings…"), [this] { emit settingsRequested(); });
    menu.addAction(tr("Reset position"), [this] { resetPosition(); });
    // exec below blocks until the menu closes and the menu lives on this stack frame, so receivers
    // must add their items during the signal and not keep the pointer.
    emit contextMenuOpening(&menu);
    menu.addSeparator();
    QAction* quit = menu.addAction(tr("Quit Grubble"), [] { QCoreApplication::quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu.exec(globalPos);
}

}  // namespace grubble
