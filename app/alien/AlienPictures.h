#pragma once

#include <QColor>
#include <QImage>

#include "alien/AlienState.h"

class QPainter;

namespace grubble {

// The alien's colours, shared by every view that dresses in them.
namespace AlienPalette {
inline const QColor bodyHighlight = QColor::fromRgbF(0.682f, 0.929f, 0.878f);
inline const QColor bodyMid = QColor::fromRgbF(0.498f, 0.847f, 0.788f);
inline const QColor bodyShadow = QColor::fromRgbF(0.373f, 0.749f, 0.69f);
inline const QColor panelBG = QColor::fromRgbF(0.91f, 0.973f, 0.957f);
inline const QColor cheekPink = QColor::fromRgbF(1.0f, 0.604f, 0.635f);
inline const QColor antennaYellow = QColor::fromRgbF(1.0f, 0.82f, 0.4f);
inline const QColor eyeNavy = QColor::fromRgbF(0.106f, 0.165f, 0.286f);
}  // namespace AlienPalette

// The picture for a state: the art "Alien/<state>" shipped as the Qt resource
// ":/Alien/<state>.png" when there is some (wider than 2 points), else the face drawn in code.
// `scale` is the device pixel ratio to draw for; the result reports it. Main thread only.
QImage alienPicture(AlienState state, double scale = 1.0);

// The face drawn in code: 120 × 120 points.
QImage drawnAlienPicture(AlienState state, double scale = 1.0);
// What that picture is painted with, for other canvases (the icon set's SVG): the face in the
// 120 × 120 units from the painter's origin. The painter's state is left as it was.
void paintAlienFace(QPainter& painter, AlienState state);

// The heart the alien sheds, 28 × 28 points; drawn once per process and shared.
const QImage& heartPicture();
// How many times the heart was drawn (once, however many hearts are shown).
int heartDrawCount();

}  // namespace grubble
