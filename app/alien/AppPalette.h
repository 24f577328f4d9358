#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

#include "alien/AlienPictures.h"

namespace grubble {

// The one palette of the Qt Quick views (the archive and the panels): the alien's colours, and
// the roles the panels' text and controls take from them. The accent is a deeper shade of the
// alien's body, dark enough for white text on a button.
class AppPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The alien's own.
    Q_PROPERTY(QColor bodyHighlight MEMBER bodyHighlight_ CONSTANT)
    Q_PROPERTY(QColor bodyMid MEMBER bodyMid_ CONSTANT)
    Q_PROPERTY(QColor bodyShadow MEMBER bodyShadow_ CONSTANT)
    Q_PROPERTY(QColor panelBG MEMBER panelBG_ CONSTANT)
    Q_PROPERTY(QColor cheekPink MEMBER cheekPink_ CONSTANT)
    Q_PROPERTY(QColor antennaYellow MEMBER antennaYellow_ CONSTANT)
    Q_PROPERTY(QColor eyeNavy MEMBER eyeNavy_ CONSTANT)
    // Roles.
    Q_PROPERTY(QColor window MEMBER panelBG_ CONSTANT)
    Q_PROPERTY(QColor text MEMBER eyeNavy_ CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText_ CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent_ CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider_ CONSTANT)
    Q_PROPERTY(QColor green MEMBER green_ CONSTANT)
public:
    using QObject::QObject;

private:
    QColor bodyHighlight_ = AlienPalette::bodyHighlight;
    QColor bodyMid_ = AlienPalette::bodyMid;
    QColor bodyShadow_ = AlienPalette::bodyShadow;
    QColor panelBG_ = AlienPalette::panelBG;
    QColor cheekPink_ = AlienPalette::cheekPink;
    QColor antennaYellow_ = AlienPalette::antennaYellow;
    QColor eyeNavy_ = AlienPalette::eyeNavy;
    QColor secondaryText_ = QColor(0x56, 0x60, 0x73);
    QColor accent_ = QColor(0x23, 0x7a, 0x6f);
    QColor divider_ = QColor(0x5f, 0xbf, 0xb0, 0x70);
    QColor green_ = QColor(0x1e, 0x9e, 0x4a);
};

}  // namespace grubble
