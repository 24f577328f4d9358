/*
 * Reads an image file, paints it over a transparent square and returns that square encoded as PNG
 * bytes in memory. Failure to decode or to encode gives nullopt.
 */
#include "controller/Thumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace grubble {

namespace {

constexpr int kSide = 80;

}  // namespace

std::optional<std::vector<uint8_t>> generateThumbnail(const std::filesystem::path& file,
                                                      double scale) {
    // Scales below 1 count as 1: 0.5 gives 80 pixels, 1.25 gives 100 and 2 gives 160.
    const int side = std::max(1, int(std::lround(kSide * std::max(scale, 1.0))));
    QImageReader reader(QString::fromStdString(file.string()));
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    // A large photo is decoded straight to the square where the format can, not in full first.
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(QSize(side, side));
    }
    const QImage source = reader.read();
    if (source.isNull()) {
        return std::nullopt;
    }
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        // Source mode copies the picture's alpha as it is instead of blending it with the square.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches whatever size was read, which matters for formats that could not scale while
        // decoding.
        painter.drawImage(QRect(0, 0, side, side), source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(png.begin(), png.end());
}

}  // namespace grubble
