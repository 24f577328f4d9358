#include "panels/PanelWindow.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

#include "platform/QuickPanel.h"

namespace grubble {

PanelWindow::PanelWindow(QString title, QSize size, QUrl source, QObject* parent)
    : QObject(parent), title_(std::move(title)), size_(size), source_(std::move(source)) {}

PanelWindow::~PanelWindow() {
    if (view_) {
        // A window still shown reports itself hidden while it is destroyed; by then it is no
        // longer a view, and this panel is going too: nothing may answer that.
        view_->disconnect(this);
        delete view_.data();
    }
}

void PanelWindow::create(const QVariantMap& properties) {
    if (view_) {
        return;
    }
    QuickPanel::useSoftwareRenderer();
    auto* view = new QQuickView();
    view->setTitle(title_);
    // A titled panel with only a close button, above ordinary windows and out of the taskbar:
    // the app has no main window.
    view->setFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    view->setMinimumSize(size_);
    view->setMaximumSize(size_);
    view->resize(size_);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    QuickPanel::keepWarnings(view->engine(), this, &qmlWarnings_);
    view->setInitialProperties(properties);
    view->setSource(source_);
    connect(view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            release();
        }
    });
    view_ = view;
}

void PanelWindow::show() {
    if (!view_) {
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        view_->setScreen(screen);
        view_->setPosition(available.center() - QPoint(size_.width() / 2, size_.height() / 2));
    }
    // Brought back if the user had minimised it: with no taskbar entry it could not be found.
    view_->setWindowStates(view_->windowStates() & ~Qt::WindowMinimized);
    view_->show();
    view_->raise();
    view_->requestActivate();
}

void PanelWindow::close() {
    if (view_) {
        view_->close();
        release();
    }
}

void PanelWindow::release() {
    if (!view_) {
        return;
    }
    QQuickView* view = view_;
    view_ = nullptr;
    view->disconnect(this);
    view->hide();
    // Later: this may run inside the view's own event handling (a button in it was pressed).
    view->deleteLater();
    emit closed();
}

}  // namespace grubble
