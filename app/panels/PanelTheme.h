#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "AlienPictures.h"

namespace grubble {

// The panels' colours, taken from the alien's palette so the first-run and settings windows
// look like the rest of the app. The accent is a deeper shade of the alien's body, dark
// enough for white text on a button.
class PanelTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor window MEMBER window_ CONSTANT)
    Q_PROPERTY(QColor text MEMBER text_ CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText_ CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent_ CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider_ CONSTANT)
    Q_PROPERTY(QColor green MEMBER green_ CONSTANT)
public:
    using QObject::QObject;

private:
    QColor window_ = AlienPalette::panelBG;
    QColor text_ = AlienPalette::eyeNavy;
    QColor secondaryText_ = QColor(0x56, 0x60, 0x73);
    QColor accent_ = QColor(0x23, 0x7a, 0x6f);
    QColor divider_ = QColor(0x5f, 0xbf, 0xb0, 0x70);
    QColor green_ = QColor(0x1e, 0x9e, 0x4a);
};

}  // namespace grubble
