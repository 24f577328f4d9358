import QtQuick
import QtQuick.Controls.Basic
import Grubble.Panels
import Grubble.Palette

// One step of the walk-through: a big emoji, a title, what to do, and the button that moves on.
// Steps lie on top of each other; the one shown fades in and holds the keyboard.
FocusScope {
    id: card
    property bool shown
    property string emoji
    property string title
    property string description
    property string buttonLabel
    signal action()

    visible: opacity > 0
    opacity: shown ? 1 : 0
    focus: shown
    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

    Column {
        anchors.fill: parent
        anchors.margins: 30
        spacing: 16

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.emoji
            font.pixelSize: 52
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            text: card.title
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: AppPalette.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: card.description
            font.pixelSize: 13
            color: AppPalette.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeight: 1.1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Button {
        id: button
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        text: card.buttonLabel
        font.pixelSize: 14
        font.weight: Font.Medium
        leftPadding: 22
        rightPadding: 22
        topPadding: 9
        bottomPadding: 9
        focus: true
        palette.buttonText: "white"
        background: Rectangle {
            radius: 8
            color: button.down ? Qt.darker(AppPalette.accent, 1.2) : AppPalette.accent
        }
        onClicked: card.action()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.onPressAction: clicked()
    }
}
