/*
 * Reads one picture at a time and paints it to fit whatever size the window has. showFile()
 * decodes the file on the calling thread, then sizes and places the window from the result. A null
 * image_ means nothing could be read: it selects the fallback size there and the message in
 * paintEvent().
 */
#include "archive/ImagePreviewWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "alien/AlienPictures.h"

namespace grubble {

namespace {

constexpr QSize kMissingSize(360, 240);

}  // namespace

ImagePreviewWindow::ImagePreviewWindow() {
    setTitle(QString::fromLatin1(kTitle));
    setFlag(Qt::Dialog);
}

void ImagePreviewWindow::showFile(const QUrl& file, QScreen* screen) {
    file_ = file;
    // Cleared first, so a missing file leads to the message and not to the previous picture.
    image_ = QImage();
    if (file.isLocalFile() && QFileInfo(file.toLocalFile()).isFile()) {
        QImageReader reader(file.toLocalFile());
        reader.setAutoTransform(true);  // phone photos carry their turn in the metadata
        image_ = reader.read();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // Room for the window manager's frame around it.
    const QSize room = available.size() - QSize(40, 80);
    QSize size = image_.isNull() ? kMissingSize : image_.deviceIndependentSize().toSize();
    if (size.width() > room.width() || size.height() > room.height()) {
        // On a 1280x800 area the room is 1240x720, so a 4000x3000 picture gets a 960x720 window.
        size.scale(room, Qt::KeepAspectRatio);
    }
    // Scaling a very long, thin picture can round its short side down to zero.
    size = size.expandedTo(QSize(1, 1));
    setScreen(screen);
    setGeometry(QRect(available.center() - QPoint(size.width() / 2, size.height() / 2), size));
    show();
    raise();
    requestActivate();
    // A window already visible at this same size may get no repaint from the calls above.
    update();
}

void ImagePreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), AlienPalette::panelBG);
    if (image_.isNull()) {
        painter.setPen(AlienPalette::eyeNavy);
        painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter,
                         tr("This image can no longer be found."));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Resized by the window manager or not, the picture keeps its shape.
    const QSize fitted =
        image_.deviceIndependentSize().toSize().scaled(size(), Qt::KeepAspectRatio);
    // A square picture in an 800x600 window is drawn 600x600, starting at x = 100.
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.drawImage(target, image_);
}

void ImagePreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        hide();
        return;
    }
    QRasterWindow::keyPressEvent(event);
}

}  // namespace grubble
