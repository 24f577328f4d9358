import QtQuick
import Grubble.Archive
import Grubble.Palette

// A small capsule button of the archive: named by its text for screen readers, and pressed
// through their action as by a click.
Rectangle {
    id: button
    property string text
    property color textColor: AppPalette.eyeNavy
    property color fill: Qt.alpha(AppPalette.bodyMid, 0.7)
    property bool current: false
    signal clicked()

    width: label.implicitWidth + 16
    height: label.implicitHeight + 6
    radius: height / 2
    color: area.pressed ? Qt.darker(fill, 1.15) : fill
    border.width: current || activeFocus ? 1 : 0
    border.color: textColor
    activeFocusOnTab: true

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: button.textColor
    }
    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -3
        onClicked: button.clicked()
    }
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
}
