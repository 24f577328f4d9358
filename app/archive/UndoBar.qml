import QtQuick
import Grubble.Archive
import Grubble.Palette

// The bar under the list after a delete, reopen or restore: what happened, and "Undo" for a
// few seconds.
Rectangle {
    id: bar
    required property ArchivePanelModel panel

    height: 36
    radius: 8
    color: Qt.alpha(AppPalette.eyeNavy, 0.94)
    visible: panel.barVisible
    Accessible.role: Accessible.AlertMessage
    Accessible.name: panel.barText

    Text {
        id: message
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: (undo.visible ? undo.x - 10 : bar.width - 12) - x
        text: bar.panel.barText
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: AppPalette.panelBG
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    PillButton {
        id: undo
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.panel.barUndoable
        text: qsTr("Undo")
        fill: AppPalette.antennaYellow
        onClicked: bar.panel.undo()
    }
}
