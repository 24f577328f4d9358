#include "AlienWindow.h"

#include <QBitmap>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "AlienDropView.h"
#include "SceneTicker.h"
#include "ScreenSpace.h"
#include "Timing.h"
#include "UserDefaults.h"
#include "Desktop.h"

namespace grubble {

namespace {

const char* const kOriginKey = "AlienWindowOrigin";
constexpr double kFadeSeconds = 0.25;

QScreen* mainScreen() {
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary;
    }
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace

AlienWindow::AlienWindow(Clock& clock, RandomSource& random)
    : clock_(clock), store_(this), fadeTimer_(clock) {
    setTitle(QStringLiteral("Grubble"));  // what the desktop, and our checks, find it by
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
             Qt::NoDropShadowWindowHint);
    QSurfaceFormat seeThrough = format();
    seeThrough.setAlphaBufferSize(8);
    setFormat(seeThrough);
    setMinimumSize(QSize(kSize, kSize));
    setMaximumSize(QSize(kSize, kSize));
    setGeometry(QRect(ScreenSpace::topLeftFor(savedOrigin().value_or(defaultOrigin()), kSize),
                      QSize(kSize, kSize)));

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
    scene_->setUp(this, devicePixelRatio());
}

AlienWindow::~AlienWindow() {
    // The ticker and the scene go before what their callbacks touch.
    ticker_.reset();
    scene_.reset();
}

QPointF AlienWindow::defaultOrigin() {
    QScreen* screen = mainScreen();
    if (screen == nullptr) {
        return {0, 0};
    }
    const QRectF visible = ScreenSpace::upRect(screen->availableGeometry());
    return {visible.x() + visible.width() - kSize - 20, visible.y() + 20};
}

std::optional<QPointF> AlienWindow::savedOrigin() {
    const QVariant stored = userDefaults().value(kOriginKey);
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

void AlienWindow::savePosition() {
    const QPointF origin = windowOrigin();
    userDefaults().setValue(kOriginKey, QVariantList{origin.x(), origin.y()});
}

void AlienWindow::resetPosition() {
    moveWindowOrigin(defaultOrigin());
    savePosition();
}

void AlienWindow::flyHome() {
    const QPointF target = defaultOrigin();
    raise();
    requestActivate();
    scene_->startFlyHome(target);
}

QPointF AlienWindow::windowOrigin() const {
    return ScreenSpace::originOf(moves_.intended().value_or(position()), kSize);
}

void AlienWindow::moveWindowOrigin(QPointF origin) {
    const QPoint topLeft = ScreenSpace::topLeftFor(origin, kSize);
    moves_.asked(topLeft);
    setPosition(topLeft);
}

void AlienWindow::moveEvent(QMoveEvent* event) {
    moves_.reported(event->pos());
    QWindow::moveEvent(event);
}

QRectF AlienWindow::visibleFrame() const {
    QScreen* here = screen();
    if (here == nullptr) {
        here = mainScreen();
    }
    return here ? ScreenSpace::upRect(here->availableGeometry()) : QRectF();
}

void AlienWindow::tapped() {
    emit clicked();
}

void AlienWindow::setHiddenForFullScreen(bool hidden) {
    hiddenForFullScreen_ = hidden;
    setFlag(Qt::WindowTransparentForInput, hidden);
    if (!Desktop::session().hasCompositor()) {
        // Opacity needs a compositor; without one, get out of the way outright.
        fadeTimer_.stop();
        setVisible(!hidden);
        return;
    }
    fadeStep(opacity(), hidden ? 0.0 : 1.0, hidden, clock_.now());
}

void AlienWindow::fadeStep(double from, double to, bool hiding, double started) {
    const double progress = std::min(1.0, (clock_.now() - started) / kFadeSeconds);
    const double eased = timed(hiding ? TimingMode::easeIn : TimingMode::easeOut, progress);
    setOpacity(from + (to - from) * eased);
    if (progress < 1.0) {
        fadeTimer_.startOnce(1.0 / 60, [=, this] { fadeStep(from, to, hiding, started); });
    }
}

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

void AlienWindow::showEvent(QShowEvent* event) {
    QWindow::showEvent(event);
    shaped_ =
        QGuiApplication::platformName() == QLatin1String("xcb") && !Desktop::session().hasCompositor();
    Desktop::session().showOnAllDesktops(this);
    drawnSignature_.clear();
    frameReady_ = false;
}

void AlienWindow::exposeEvent(QExposeEvent*) {
    if (isExposed() && !frameReady_) {
        redraw();
    }
}

void AlienWindow::paintEvent(QPaintEvent* event) {
    // Uncovered again (or, without a compositor, newly inside the picture's outline): the frame
    // in the store is still the right one.
    if (!frameReady_) {
        redraw();
    } else {
        flushFrame(event->region());
    }
    event->accept();
}

void AlienWindow::frameStepped() {
    auto signature = SceneRenderer::signature(*scene_, devicePixelRatio());
    if (signature != drawnSignature_) {
        redraw(std::move(signature));
    }
}

void AlienWindow::redraw() {
    redraw(SceneRenderer::signature(*scene_, devicePixelRatio()));
}

void AlienWindow::redraw(std::vector<long long> signature) {
    if (!isExposed()) {
        // Nothing to show it on; the next exposure draws the frame of that moment.
        frameReady_ = false;
        return;
    }
    drawnSignature_ = std::move(signature);
    ++framesDrawn_;
    const QSize storeSize(kSize, kSize * kFrameSlots);
    if (store_.size() != storeSize) {
        store_.resize(storeSize);
    }
    slot_ = (slot_ + 1) % kFrameSlots;
    const QRect area(0, slot_ * kSize, kSize, kSize);
    store_.beginPaint(area);
    {
        QPainter painter(store_.paintDevice());
        painter.translate(area.topLeft());
        // Cleared in bands of fewer than 96 rows, which Qt fills without waking worker threads
        // (see SceneRenderer).
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int top = 0; top < kSize; top += 64) {
            painter.fillRect(QRect(0, top, kSize, std::min(64, kSize - top)), Qt::transparent);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        renderer_.render(painter, *scene_);
    }
    store_.endPaint();
    if (shaped_) {
        // Without a compositor the clear parts would show black: cut the window to the picture.
        setMask(pictureMask());
    }
    frameReady_ = true;
    flushFrame(QRect(0, 0, kSize, kSize));
    emit frameShown();
}

void AlienWindow::flushFrame(const QRegion& region) {
    store_.flush(region, this, QPoint(0, slot_ * kSize));
}

QRegion AlienWindow::pictureMask() {
    const double ratio = devicePixelRatio();
    if (const auto picture = renderer_.solePicture(*scene_, ratio)) {
        // Mostly the frame is the alien's picture alone, moved (the bob) or scaled (the
        // breathing, through a handful of sizes): its outline, worked out once per picture and
        // size, moved to where it is drawn.
        auto found = outlines_.find(picture->image.cacheKey());
        if (found == outlines_.end()) {
            if (outlines_.size() >= kOutlinesKept) {
                outlines_.clear();
            }
            QImage image = picture->image;
            image.setDevicePixelRatio(1);
            const QSize logical = (QSizeF(image.size()) / ratio).toSize();
            found =
                outlines_
                    .emplace(picture->image.cacheKey(),
                             QRegion(QBitmap::fromImage(image.scaled(logical).createAlphaMask())))
                    .first;
        }
        return found->second.translated(picture->topLeft.toPoint());
    }
    QImage frame(QSize(kSize, kSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        renderer_.render(painter, *scene_);
    }
    frame.setDevicePixelRatio(1);
    return QRegion(QBitmap::fromImage(frame.scaled(kSize, kSize).createAlphaMask()));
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
    lastGlobal_ = event->globalPosition().toPoint();
    scene_->mouseDown();
}

void AlienWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (leftPressed_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = global - lastGlobal_;
        lastGlobal_ = global;
        if (!delta.isNull()) {
            scene_->mouseDragged(delta.x(), delta.y());
        }
        return;
    }
    // Scene points have y up.
    const QPointF local = event->position();
    scene_->mouseMoved({local.x(), kSize - local.y()});
}

void AlienWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftPressed_) {
        return;
    }
    leftPressed_ = false;
    scene_->mouseUp();
}

void AlienWindow::showMenu(const QPoint& globalPos) {
    QMenu menu;
    menu.addAction(QStringLiteral("Settings…"), [this] { emit settingsRequested(); });
    menu.addAction(QStringLiteral("Reset position"), [this] { resetPosition(); });
    emit contextMenuOpening(&menu);
    menu.addSeparator();
    QAction* quit =
        menu.addAction(QStringLiteral("Quit Grubble"), [] { QCoreApplication::quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu.exec(globalPos);
}

}  // namespace grubble
