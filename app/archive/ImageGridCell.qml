import QtQuick
import QtQuick.Controls.Basic
import Grubble.Archive
import Grubble.Palette

// One image of a day: its thumbnail (or a picture placeholder). A click previews it, the
// round button deletes it, and dragging hands the stored file to wherever it is dropped.
Item {
    id: cell
    property string name
    property string thumbnail  // the address of its thumbnail, or empty for the placeholder
    property bool highlighted: false
    readonly property bool hovering: hover.hovered || highlighted
    signal preview()
    signal remove()
    signal dragOut()

    height: 80
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: cell.preview()

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: name
    ToolTip.delay: 700

    Item {
        id: picture
        anchors.fill: parent
        scale: cell.hovering ? 1.03 : 1
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        // The shadow: offset down, stronger while hovered (the software renderer has no blur).
        Rectangle {
            x: 0; y: 2
            width: parent.width; height: parent.height
            radius: 8
            color: Qt.alpha(AppPalette.bodyMid, cell.hovering ? 0.35 : 0.15)
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Qt.alpha(AppPalette.bodyMid, 0.3)
            Canvas {
                // A small framed picture with a hill and a sun.
                anchors.centerIn: parent
                width: 22; height: 18
                visible: thumb.status !== Image.Ready
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = Qt.alpha(AppPalette.eyeNavy, 0.4)
                    ctx.fillStyle = Qt.alpha(AppPalette.eyeNavy, 0.4)
                    ctx.lineWidth = 1.5
                    ctx.strokeRect(1, 1, width - 2, height - 2)
                    ctx.beginPath()
                    ctx.moveTo(3, height - 3); ctx.lineTo(9, 8); ctx.lineTo(13, 12)
                    ctx.lineTo(15, 10); ctx.lineTo(width - 3, height - 3)
                    ctx.closePath(); ctx.fill()
                    ctx.beginPath(); ctx.arc(width - 6, 6, 2, 0, 2 * Math.PI); ctx.fill()
                }
            }
        }
        Image {
            id: thumb
            anchors.fill: parent
            source: cell.thumbnail
            sourceSize: Qt.size(Math.round(width * Screen.devicePixelRatio),
                                Math.round(height * Screen.devicePixelRatio))
            visible: status === Image.Ready
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: Qt.alpha(AppPalette.bodyMid, 0.25)
        }
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        property point pressedAt
        property bool dragging: false
        onPressed: (mouse) => { pressedAt = Qt.point(mouse.x, mouse.y); dragging = false }
        onPositionChanged: (mouse) => {
            if (!pressed || dragging)
                return
            if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y)
                    >= Qt.styleHints.startDragDistance) {
                dragging = true
                cell.dragOut()
            }
        }
        onClicked: if (!dragging) cell.preview()
    }

    Item {
        id: deleteButton
        anchors.right: parent.right
        anchors.top: parent.top
        width: 28; height: 28
        opacity: cell.hovering ? 1 : 0
        scale: cell.hovering ? 1 : 0.8
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        Rectangle {
            x: 5; y: 6
            width: 18; height: 18; radius: 9
            color: Qt.rgba(0, 0, 0, 0.25)
        }
        Rectangle {
            x: 5; y: 5
            width: 18; height: 18; radius: 9
            color: AppPalette.cheekPink
            Text {
                anchors.centerIn: parent
                text: "\u2715"
                font.pixelSize: 9
                font.bold: true
                color: "white"
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: cell.remove()
        }
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Delete %1").arg(cell.name)
        Accessible.onPressAction: cell.remove()
    }
}
