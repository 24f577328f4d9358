import QtQuick
import QtQuick.Controls.Basic
import Grubble.Archive
import Grubble.Palette

// The trash inside the archive: what was deleted, reopened or restored, the latest first,
// each with "Put Back"; "Empty Trash" asks first, right here in the panel; "Back" returns to
// the list.
Rectangle {
    id: view
    required property ArchivePanelModel panel
    readonly property TrashListModel trash: panel.trash
    property bool confirming: false

    color: AppPalette.panelBG
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Recently Deleted")
    function focusList() { items.forceActiveFocus() }
    onVisibleChanged: confirming = false

    // --- its own bar: back, title, empty
    Rectangle {
        id: top
        width: parent.width
        height: 40
        color: view.color

        PillButton {
            id: back
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Back")
            enabled: !view.confirming
            onClicked: view.panel.closeTrash()
        }
        Text {
            anchors.left: back.right
            anchors.leftMargin: 10
            anchors.right: empty.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Recently Deleted")
            elide: Text.ElideRight
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: AppPalette.eyeNavy
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PillButton {
            id: empty
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: view.trash.count > 0
            enabled: !view.confirming
            text: qsTr("Empty Trash")
            fill: Qt.alpha(AppPalette.cheekPink, 0.85)
            onClicked: view.confirming = true
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width; height: 1
            color: Qt.alpha(AppPalette.bodyMid, 0.2)
        }
    }

    Text {
        anchors.centerIn: items
        visible: view.trash.count === 0
        text: qsTr("Nothing in the trash")
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Qt.alpha(AppPalette.eyeNavy, 0.55)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ListView {
        id: items
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: view.trash
        enabled: !view.confirming
        // As in the list: no pooled rows lingering in the accessibility tree.
        reuseItems: false
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        activeFocusOnTab: true
        highlightFollowsCurrentItem: false
        footer: Item { height: 4 }
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Deleted tabs and images")
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Keys.onReturnPressed: view.trash.putBack(currentIndex)
        Keys.onEnterPressed: view.trash.putBack(currentIndex)

        delegate: Rectangle {
            id: item
            required property int index
            required property int kind
            required property string title
            required property string timeText
            readonly property bool current: ListView.isCurrentItem && items.activeFocus

            width: ListView.view.width
            height: 29
            color: hover.hovered || current ? Qt.alpha(AppPalette.bodyHighlight, 0.45)
                                            : "transparent"
            Accessible.role: Accessible.ListItem
            Accessible.name: title
            Accessible.description: timeText

            HoverHandler { id: hover }

            Rectangle {
                id: glyph
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16; radius: 3
                color: Qt.alpha(AppPalette.bodyMid, 0.28)
                Text {
                    anchors.centerIn: parent
                    // A tab shows its first letter, an image a small frame.
                    text: item.kind === TrashListModel.ImageItem ? "\u25A3" : item.title.charAt(0).toUpperCase()
                    font.pixelSize: 9
                    font.bold: true
                    color: Qt.alpha(AppPalette.eyeNavy, 0.6)
                }
            }
            Text {
                anchors.left: glyph.right
                anchors.leftMargin: 8
                anchors.right: when.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: item.title
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: AppPalette.eyeNavy
            }
            Text {
                id: when
                anchors.right: putBack.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: item.timeText
                font.pixelSize: 10
                color: Qt.alpha(AppPalette.bodyShadow, 0.7)
            }
            PillButton {
                id: putBack
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Put Back")
                current: item.current
                onClicked: view.trash.putBack(item.index)
            }
            Rectangle {
                x: 14
                y: 28
                width: parent.width - 28
                height: 1
                color: Qt.alpha(AppPalette.bodyMid, 0.15)
            }
        }
    }

    // --- the question before anything goes for good
    Rectangle {
        id: confirm
        anchors.fill: parent
        visible: view.confirming
        color: Qt.alpha(AppPalette.panelBG, 0.85)
        // Clicks around the question go nowhere.
        MouseArea { anchors.fill: parent }
        onVisibleChanged: if (visible) cancel.forceActiveFocus()

        Rectangle {
            anchors.centerIn: parent
            width: parent.width - 48
            height: question.implicitHeight + buttons.height + 44
            radius: 10
            color: AppPalette.panelBG
            border.color: Qt.alpha(AppPalette.bodyMid, 0.5)
            Accessible.role: Accessible.Dialog
            Accessible.name: view.trash.confirmText

            Text {
                id: question
                y: 16
                width: parent.width - 32
                x: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: view.trash.confirmText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: AppPalette.eyeNavy
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                id: buttons
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: question.bottom
                anchors.topMargin: 14
                spacing: 10
                PillButton {
                    id: cancel
                    text: qsTr("Cancel")
                    onClicked: view.confirming = false
                }
                PillButton {
                    text: qsTr("Delete Forever")
                    fill: AppPalette.cheekPink
                    onClicked: {
                        view.confirming = false
                        view.trash.emptyTrash()
                        items.forceActiveFocus()
                    }
                }
            }
        }
    }
}
