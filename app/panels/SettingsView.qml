import QtQuick
import QtQuick.Controls.Basic
import Grubble.Panels
import Grubble.Palette

// The settings window: start at login, anonymous usage analytics, the alien's corner, and
// where the backups are.
Rectangle {
    id: root
    required property SettingsModel settings

    width: 300
    height: 236
    color: AppPalette.window
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Grubble settings")
    // A switch that always shows what the model holds: a refused change snaps back. Screen
    // readers flip it through the same path as a click.
    component SettingSwitch: Switch {
        id: control
        property bool value
        signal flipped(bool on)
        checked: value
        padding: 0
        spacing: 10
        font.pixelSize: 13
        palette.text: AppPalette.text
        palette.windowText: AppPalette.text
        onToggled: {
            control.flipped(checked)
            checked = Qt.binding(function() { return control.value })
        }
        Accessible.onToggleAction: { toggle(); toggled() }
        Accessible.onPressAction: { toggle(); toggled() }

        indicator: Rectangle {
            x: control.width - width
            anchors.verticalCenter: parent.verticalCenter
            width: 34; height: 20; radius: 10
            color: control.checked ? AppPalette.accent : Qt.alpha(AppPalette.secondaryText, 0.35)
            Rectangle {
                x: control.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16; radius: 8
                color: "white"
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
        contentItem: Text {
            text: control.text
            font: control.font
            color: AppPalette.text
            verticalAlignment: Text.AlignVCenter
            rightPadding: control.indicator.width + control.spacing
            wrapMode: Text.WordWrap
        }
    }

    Column {
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 14

        SettingSwitch {
            objectName: "launchAtLogin"
            width: parent.width
            text: qsTr("Launch at login")
            value: root.settings.launchAtLogin
            onFlipped: on => root.settings.launchAtLogin = on
        }

        Rectangle { width: parent.width; height: 1; color: AppPalette.divider }

        Column {
            width: parent.width
            spacing: 4

            SettingSwitch {
                objectName: "analytics"
                width: parent.width
                text: qsTr("Help improve Grubble (anonymous usage)")
                value: root.settings.analyticsEnabled
                onFlipped: on => root.settings.analyticsEnabled = on
            }
            Text {
                text: qsTr("No URLs, no titles. Just feature counts.")
                font.pixelSize: 11
                color: AppPalette.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle { width: parent.width; height: 1; color: AppPalette.divider }

        component PanelButton: Button {
            id: button
            font.pixelSize: 13
            topPadding: 6
            bottomPadding: 6
            leftPadding: 14
            rightPadding: 14
            palette.buttonText: AppPalette.text
            background: Rectangle {
                radius: 6
                color: button.down ? Qt.alpha(AppPalette.accent, 0.25) : "white"
                border.color: Qt.alpha(AppPalette.secondaryText, 0.35)
            }
            Accessible.onPressAction: clicked()
        }

        PanelButton {
            id: reset
            objectName: "resetPosition"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Reset position")
            onClicked: root.settings.resetPosition()
        }

        PanelButton {
            objectName: "openBackups"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Open Backups Folder")
            onClicked: root.settings.openBackupsFolder()
        }
    }
}
