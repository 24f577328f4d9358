import QtQuick
import QtQuick.Controls.Basic
import Grubble.Archive
import Grubble.Palette

// The search field: filters as each key is typed. Escape clears it, and a second Escape
// leaves it.
Rectangle {
    id: bar
    property string text
    signal edited(string value)
    // Ctrl+Z with no typing left to undo: the archive's own undo.
    signal undoRequested()

    function focusField() { field.forceActiveFocus() }

    height: 30
    radius: 6
    color: Qt.rgba(1, 1, 1, 0.65)
    border.color: field.activeFocus ? AppPalette.bodyMid : Qt.alpha(AppPalette.bodyMid, 0.25)
    border.width: field.activeFocus ? 2 : 1
    Behavior on border.width { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }

    TextField {
        id: field
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        leftPadding: 2
        rightPadding: 2
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 13
        color: AppPalette.eyeNavy
        placeholderText: qsTr("search your memory")
        placeholderTextColor: Qt.alpha(AppPalette.eyeNavy, 0.4)
        selectByMouse: true
        background: null
        text: bar.text
        onTextEdited: bar.edited(text)
        Accessible.name: qsTr("search your memory")
        Accessible.role: Accessible.EditableText

        // The field takes Ctrl+Z before any shortcut. While it holds text it undoes the
        // typing, as text fields do; empty, the keys go on to the archive's last action.
        Keys.onPressed: (event) => {
            if (event.matches(StandardKey.Undo) && (!canUndo || text.length === 0)) {
                event.accepted = true
                bar.undoRequested()
            }
        }
        Keys.onEscapePressed: {
            if (text.length > 0) {
                text = ""
                bar.edited("")
            } else {
                focus = false
                bar.forceActiveFocus()
            }
        }
    }
}
