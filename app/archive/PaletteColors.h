/*
 * Hands the shared palette constants to QML as the singleton AlienColors. The properties read
 * their members directly and are CONSTANT, so they have no change signal and the members must keep
 * the values they get at construction.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

#include "AlienPictures.h"

namespace grubble {

// The alien's colours for the Qt Quick views, from the one palette the other views use.
class PaletteColors : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AlienColors)
    QML_SINGLETON
    Q_PROPERTY(QColor bodyHighlight MEMBER bodyHighlight_ CONSTANT)
    Q_PROPERTY(QColor bodyMid MEMBER bodyMid_ CONSTANT)
    Q_PROPERTY(QColor bodyShadow MEMBER bodyShadow_ CONSTANT)
    Q_PROPERTY(QColor panelBG MEMBER panelBG_ CONSTANT)
    Q_PROPERTY(QColor cheekPink MEMBER cheekPink_ CONSTANT)
    Q_PROPERTY(QColor antennaYellow MEMBER antennaYellow_ CONSTANT)
    Q_PROPERTY(QColor eyeNavy MEMBER eyeNavy_ CONSTANT)
public:
    using QObject::QObject;

private:
    // QML sees the properties, not these members: a new colour needs a member here and a
    // Q_PROPERTY above.
    QColor bodyHighlight_ = AlienPalette::bodyHighlight;
    QColor bodyMid_ = AlienPalette::bodyMid;
    QColor bodyShadow_ = AlienPalette::bodyShadow;
    QColor panelBG_ = AlienPalette::panelBG;
    QColor cheekPink_ = AlienPalette::cheekPink;
    QColor antennaYellow_ = AlienPalette::antennaYellow;
    QColor eyeNavy_ = AlienPalette::eyeNavy;
};

}  // namespace grubble
