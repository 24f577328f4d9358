#pragma once

#include <QImage>
#include <QRasterWindow>
#include <QUrl>

namespace grubble {

// The one preview window for archived images: the stored file, scaled down to fit the
// available area of its screen, centred there. Escape or Space closes it.
class ImagePreviewWindow : public QRasterWindow {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Grubble image preview";

    ImagePreviewWindow();

    // Loads `file` and shows it on `screen` (the primary one when null), raised and active.
    void showFile(const QUrl& file, QScreen* screen = nullptr);
    // Drops the file: the window keeps showing what it has, but no longer refers to it.
    void forgetFile() { file_ = QUrl(); }

    const QUrl& file() const { return file_; }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl file_;
    QImage image_;
};

}  // namespace grubble
