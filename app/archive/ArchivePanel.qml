import QtQuick
import QtQuick.Controls.Basic
import Grubble.Archive
import Grubble.Palette

// The archive popover's content: a header, the search field, then the list of what was
// eaten (or why there is nothing to list). Everything it shows comes from `panel`; every
// gesture goes back to it.
Rectangle {
    id: root
    required property ArchivePanelModel panel
    // Raised by the popover when it comes on screen.
    signal appeared()

    width: 340
    height: 560
    color: AppPalette.panelBG
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Memory")
    onAppeared: {
        panel.appeared()
        list.positionViewAtBeginning()
    }

    Shortcut {
        sequence: "Ctrl+F"
        onActivated: {
            root.panel.closeTrash()
            search.focusField()
        }
    }
    // Undo of the archive's own actions; a search field that has typing to undo takes the
    // keys first (see SearchBar).
    Shortcut {
        sequences: [StandardKey.Undo]
        onActivated: root.panel.undo()
    }
    Connections {
        target: root.panel
        function onViewChanged() {
            if (root.panel.view === ArchivePanelModel.TrashShown)
                trashView.focusList()
            else
                list.forceActiveFocus()
        }
    }

    Column {
        anchors.fill: parent

        // --- header
        Rectangle {
            id: header
            width: parent.width
            height: headerRow.height + 24
            color: Qt.alpha(AppPalette.bodyHighlight, 0.55)

            Row {
                id: headerRow
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10; height: 10; radius: 5
                    color: AppPalette.bodyMid
                    Rectangle {
                        width: 4; height: 4; radius: 2
                        x: 3; y: 2
                        color: AppPalette.antennaYellow
                    }
                }
                Column {
                    spacing: 1
                    Text {
                        text: qsTr("Memory")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: AppPalette.eyeNavy
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        text: root.panel.countLine
                        font.pixelSize: 11
                        color: AppPalette.bodyShadow
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            // Taking files in and the archive out, through the desktop's file dialog.
            PillButton {
                id: more
                text: qsTr("More")
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                onClicked: moreMenu.open()
                Accessible.role: Accessible.ButtonMenu

                Menu {
                    id: moreMenu
                    y: more.height + 4
                    x: more.width - width
                    MenuItem {
                        text: qsTr("Import\u2026")
                        onTriggered: root.panel.importFiles()
                        Accessible.name: text
                        Accessible.onPressAction: {
                            moreMenu.close()
                            root.panel.importFiles()
                        }
                    }
                    MenuItem {
                        text: qsTr("Export\u2026")
                        onTriggered: root.panel.exportArchive()
                        Accessible.name: text
                        Accessible.onPressAction: {
                            moreMenu.close()
                            root.panel.exportArchive()
                        }
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width; height: 1
                color: Qt.alpha(AppPalette.bodyMid, 0.35)
            }
        }

        // --- search
        Rectangle {
            width: parent.width
            height: 24 + 6 + 16
            color: AppPalette.panelBG
            visible: root.panel.view === ArchivePanelModel.ListShown

            SearchBar {
                id: search
                x: 12; y: 8
                width: parent.width - 24
                text: root.panel.searchText
                onEdited: (value) => root.panel.searchText = value
                onUndoRequested: root.panel.undo()
                KeyNavigation.down: list
                KeyNavigation.tab: list
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width; height: 1
                color: Qt.alpha(AppPalette.bodyMid, 0.2)
            }
        }

        // --- content
        Item {
            width: parent.width
            height: root.height - y
            visible: root.panel.view === ArchivePanelModel.ListShown

            Column {
                visible: root.panel.contentState === ArchivePanelModel.Empty
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("No tabs eaten yet")
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Qt.alpha(AppPalette.eyeNavy, 0.75)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Feed one from Chrome to start")
                    font.pixelSize: 12
                    color: AppPalette.bodyShadow
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                // Everything deleted is still within reach.
                PillButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.panel.trashLabel.length > 0
                    text: root.panel.trashLabel
                    onClicked: root.panel.openTrash()
                }
            }

            Column {
                visible: root.panel.contentState === ArchivePanelModel.NoMatch
                anchors.centerIn: parent
                spacing: 12
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64; height: 64
                    fillMode: Image.PreserveAspectFit
                    source: parent.visible ? "image://alien/sleepy" : ""
                    sourceSize: Qt.size(64 * Screen.devicePixelRatio, 64 * Screen.devicePixelRatio)
                    opacity: 0.4
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("nothing like that yet.")
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Qt.alpha(AppPalette.eyeNavy, 0.55)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            ListView {
                id: list
                visible: root.panel.contentState === ArchivePanelModel.List
                anchors.fill: parent
                clip: true
                model: root.panel
                // No reuse: a pooled row stays in the accessibility tree as if shown, and a
                // screen reader would press a row that is gone. Only the rows near the view
                // have a delegate, however long the list has grown.
                reuseItems: false
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: true
                activeFocusOnTab: true
                highlightFollowsCurrentItem: false
                // Room at the end, so the undo bar never hides the last row.
                footer: Item { height: root.panel.barVisible ? 48 : 4 }
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Eaten tabs and images")
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                // The keyboard's way through the list: arrows move, Return or Space does what
                // a click would, Delete forgets a tab.
                Keys.onReturnPressed: root.panel.activate(currentIndex)
                Keys.onEnterPressed: root.panel.activate(currentIndex)
                Keys.onSpacePressed: root.panel.activate(currentIndex)
                Keys.onDeletePressed: root.panel.deleteTab(currentIndex)

                section.property: "section"
                section.criteria: ViewSection.FullString
                section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
                section.delegate: DaySeparator {
                    required property string section
                    width: ListView.view.width
                    label: section
                }

                delegate: ArchiveRowView {
                    width: ListView.view.width
                    panel: root.panel
                    current: ListView.isCurrentItem && list.activeFocus
                }
            }
        }
    }

    TrashView {
        id: trashView
        panel: root.panel
        visible: root.panel.view === ArchivePanelModel.TrashShown
        x: 0
        y: header.height
        width: root.width
        height: root.height - y
    }

    UndoBar {
        panel: root.panel
        x: 10
        width: root.width - 20
        y: root.height - height - 10
    }
}
