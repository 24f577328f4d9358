// Draws the app's icon set from the alien's idle face, the picture the app draws when it has no
// art: PNGs in every size the package ships and a scalable SVG, in a hicolor theme layout.
//
//     AlienIconTool OUTPUT_DIR
// writes OUTPUT_DIR/<n>x<n>/apps/com.grubble.app.png for each size and
// OUTPUT_DIR/scalable/apps/com.grubble.app.svg.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "alien/AlienPictures.h"

namespace {

const QString kIconName = QStringLiteral("com.grubble.app");
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The face is 120 points square, but its right antenna ball reaches a point above the top and
// the body leaves 5 points at the sides: a 124-point frame with the face moved (2, 5) centres
// it whole, 4 points clear of the top and the bottom.
constexpr double kFrame = 124;
const QPointF kFaceOffset(2, 5);

void paintIcon(QPainter& painter, double pixels) {
    painter.scale(pixels / kFrame, pixels / kFrame);
    painter.translate(kFaceOffset);
    grubble::paintAlienFace(painter, grubble::AlienState::idle);
}

QString prepared(const QDir& out, const QString& folder) {
    if (!out.mkpath(folder)) {
        std::fprintf(stderr, "AlienIconTool: cannot make %s\n", qPrintable(out.filePath(folder)));
        return {};
    }
    return out.filePath(folder);
}

// Painted at each size rather than scaled from one large picture: the antialiased ovals stay as
// sharp as the size allows.
bool writePng(const QDir& out, int size) {
    const QString folder = prepared(out, QStringLiteral("%1x%1/apps").arg(size));
    if (folder.isEmpty()) {
        return false;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintIcon(painter, size);
    }
    const QString path = folder + QLatin1Char('/') + kIconName + QStringLiteral(".png");
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "AlienIconTool: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writeSvg(const QDir& out) {
    const QString folder = prepared(out, QStringLiteral("scalable/apps"));
    if (folder.isEmpty()) {
        return false;
    }
    const QString path = folder + QLatin1Char('/') + kIconName + QStringLiteral(".svg");
    QBuffer drawn;
    QSvgGenerator svg;
    svg.setOutputDevice(&drawn);
    svg.setTitle(QStringLiteral("Grubble"));
    svg.setDescription(QStringLiteral("The Grubble alien"));
    svg.setSize(QSize(int(kFrame), int(kFrame)));
    svg.setViewBox(QRectF(0, 0, kFrame, kFrame));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "AlienIconTool: cannot draw the SVG\n");
        return false;
    }
    paintIcon(painter, kFrame);
    painter.end();
    // The generator gives the picture's size in millimetres; an icon's is in pixels.
    QString text = QString::fromUtf8(drawn.data());
    const QRegularExpression size(QStringLiteral(R"(<svg width="[^"]*" height="[^"]*")"));
    if (!text.contains(size)) {
        std::fprintf(stderr, "AlienIconTool: the SVG has no size to set\n");
        return false;
    }
    text.replace(size, QStringLiteral(R"(<svg width="%1" height="%1")").arg(kFrame));
    const QByteArray bytes = text.toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "AlienIconTool: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A build machine may have no display, nor a session with a runtime directory (Qt asks for
    // one, and complains when there is none).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: AlienIconTool OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(args.at(1));
    bool ok = writeSvg(out);
    for (int size : kSizes) {
        ok = writePng(out, size) && ok;
    }
    return ok ? 0 : 1;
}
