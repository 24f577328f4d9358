import QtQuick
import Grubble.Archive
import Grubble.Palette

// A day's header, pinned to the top while its day scrolls under it.
Rectangle {
    property string label

    height: dayText.implicitHeight + 10
    color: Qt.alpha(AppPalette.panelBG, 0.97)
    z: 2

    Text {
        id: dayText
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        text: parent.label
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: AppPalette.bodyShadow
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width; height: 1
        color: Qt.alpha(AppPalette.bodyMid, 0.2)
    }
}
