import QtQuick
import QtQuick.Controls.Basic
import Grubble.Archive
import Grubble.Palette

// One line of the archive list: a session's header, a tab, or a day's images.
Item {
    id: row
    required property int index
    required property int kind
    required property string title
    required property string domain
    required property string timeText
    required property string faviconSource
    required property string letter
    required property bool inSession
    required property bool lastInSession
    required property string restoreText
    required property var images
    property ArchivePanelModel panel
    property bool current: false

    height: loader.item ? loader.item.height : 0

    Loader {
        id: loader
        width: parent.width
        sourceComponent: row.kind === ArchivePanelModel.SessionRow ? sessionHeader
                       : row.kind === ArchivePanelModel.ImagesRow ? imageGrid
                       : row.kind === ArchivePanelModel.TrashRow ? trashLink : tabRow
    }

    // A session block's own background and its bar down the left edge.
    component BlockBackground: Item {
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: Qt.alpha(AppPalette.bodyHighlight, 0.22) }
        Rectangle { width: 2; height: parent.height; color: Qt.alpha(AppPalette.bodyMid, 0.25) }
    }

    Component {
        id: sessionHeader
        Item {
            height: 2 + 8 + Math.max(label.implicitHeight, restore.height) + 4
            BlockBackground {}
            Text {
                id: label
                x: 14
                anchors.verticalCenter: restore.verticalCenter
                text: row.timeText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: AppPalette.bodyShadow
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                id: restore
                anchors.right: parent.right
                anchors.rightMargin: 14
                y: 10
                width: restoreLabel.implicitWidth + 16
                height: restoreLabel.implicitHeight + 6
                radius: height / 2
                color: restoreArea.pressed ? AppPalette.bodyMid : Qt.alpha(AppPalette.bodyMid, 0.7)
                border.width: row.current ? 1 : 0
                border.color: AppPalette.eyeNavy
                Text {
                    id: restoreLabel
                    anchors.centerIn: parent
                    text: row.restoreText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: AppPalette.eyeNavy
                }
                MouseArea {
                    id: restoreArea
                    anchors.fill: parent
                    onClicked: row.panel.restore(row.index)
                }
                Accessible.role: Accessible.Button
                Accessible.name: row.restoreText
                Accessible.onPressAction: row.panel.restore(row.index)
            }
        }
    }

    Component {
        id: tabRow
        Item {
            height: 29 + (row.lastInSession ? 2 : 0)
            BlockBackground { visible: row.inSession }

            Rectangle {
                id: body
                width: parent.width
                height: 28
                color: hover.hovered || row.current ? Qt.alpha(AppPalette.bodyHighlight, 0.45)
                                                    : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: row.title
                Accessible.description: row.domain
                Accessible.onPressAction: row.panel.reopen(row.index)

                HoverHandler { id: hover }
                MouseArea {
                    anchors.fill: parent
                    onClicked: row.panel.reopen(row.index)
                }
                ToolTip.visible: hover.hovered && row.domain.length > 0
                ToolTip.text: row.domain
                ToolTip.delay: 700

                Item {
                    id: favicon
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16
                    Rectangle {
                        anchors.fill: parent
                        radius: 3
                        visible: icon.status !== Image.Ready
                        color: Qt.alpha(AppPalette.bodyMid, 0.28)
                        Text {
                            anchors.centerIn: parent
                            text: row.letter
                            font.pixelSize: 9
                            font.bold: true
                            color: Qt.alpha(AppPalette.eyeNavy, 0.6)
                        }
                    }
                    Image {
                        id: icon
                        anchors.fill: parent
                        source: row.faviconSource
                        sourceSize: Qt.size(16 * Screen.devicePixelRatio, 16 * Screen.devicePixelRatio)
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        visible: status === Image.Ready
                    }
                }

                Text {
                    id: titleText
                    anchors.left: favicon.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, time.x - 22 - x)
                    text: row.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: AppPalette.eyeNavy
                }

                Text {
                    id: time
                    anchors.right: deleteMark.visible ? deleteMark.left : parent.right
                    anchors.rightMargin: deleteMark.visible ? 8 : 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.timeText
                    font.pixelSize: 10
                    color: Qt.alpha(AppPalette.bodyShadow, 0.7)
                }

                Item {
                    id: deleteMark
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 20
                    visible: hover.hovered || row.current
                    Text {
                        anchors.centerIn: parent
                        text: "\u2715"
                        font.pixelSize: 9
                        font.bold: true
                        color: AppPalette.cheekPink
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: row.panel.deleteTab(row.index)
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Delete %1").arg(row.title)
                    Accessible.onPressAction: row.panel.deleteTab(row.index)
                }
            }

            Rectangle {
                x: 14
                y: 28
                width: parent.width - 28
                height: 1
                color: Qt.alpha(AppPalette.bodyMid, row.inSession ? 0.12 : 0.15)
            }
        }
    }

    // The list's last row: the way into the trash.
    Component {
        id: trashLink
        Item {
            height: 44
            PillButton {
                anchors.centerIn: parent
                text: row.title
                current: row.current
                fill: Qt.alpha(AppPalette.bodyMid, 0.35)
                onClicked: row.panel.openTrash()
            }
        }
    }

    Component {
        id: imageGrid
        Item {
            id: gridArea
            readonly property real available: width - 20
            readonly property int columns: Math.max(1, Math.floor((available + 6) / 86))
            readonly property real cellWidth: Math.min(100, (available - 6 * (columns - 1)) / columns)
            height: grid.height + 16

            Grid {
                id: grid
                y: 8
                x: (gridArea.width - (gridArea.columns * gridArea.cellWidth + 6 * (gridArea.columns - 1))) / 2
                columns: gridArea.columns
                spacing: 6
                Repeater {
                    model: row.images
                    delegate: ImageGridCell {
                        required property var modelData
                        required property int index
                        width: gridArea.cellWidth
                        name: modelData.name
                        thumbnail: modelData.thumbnailId >= 0
                                   ? row.panel.thumbnailSource(modelData.thumbnailId,
                                                               8 * Screen.devicePixelRatio)
                                   : ""
                        highlighted: row.current && index === 0
                        onPreview: row.panel.previewImage(row.index, index)
                        onRemove: row.panel.deleteImage(row.index, index)
                        onDragOut: row.panel.dragImageOut(row.index, index)
                    }
                }
            }
        }
    }
}
